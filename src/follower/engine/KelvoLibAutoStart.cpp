// Finding where the soloist is from the chords just played (automatic start while stopped, jumps and
// resynchronisation while following), kvAutoStart, and the waits.
#include <algorithm>

#include "app/Logging.h"
#include "follower/engine/KelvoLibState.h"

namespace kelvo {

// Works out where the soloist is by comparing the last chords played with the score. Each note is
// first saved into a short history of chords; the check then extends the surviving candidate
// places, or seeds new ones from the pitch index, and weighs their tempo and span until one place
// stands out. That place either moves the reference point directly or is recorded as a pending
// start, which kvAutoStart turns into tracking. The candidates share one searchDepth, the number
// of played chords they match, so a note has to be saved before it is checked.
void ClearJumpSearch() {
  FollowerState& s = State();
  s.playedChords.clear();
  s.playedNotes.clear();
  s.candidates.clear();
  s.searchDepth = 0;
}

// The grouping time runs from the chord's first note, because realTime is not moved by later
// notes. With a grouping of 50, notes at 0, 30 and 60 make two chords: the third is 60 behind the
// first, although only 30 behind the second.
void SaveAutoStartChord(const InputQueueItem& item, int32_t now) {
  FollowerState& s = State();
  if (!s.historyReady) return;
  if (!s.playedChords.empty() && int64_t{now} - s.playedChords.back().realTime < s.windows.chordGrouping &&
      s.playedChords.back().noteCount < 255) {
    ++s.playedChords.back().noteCount;
  } else {
    s.playedChords.push_back(PlayedChord{now, static_cast<int32_t>(s.playedNotes.size()), 1, {0, 0}});
  }
  s.playedNotes.push_back(PlayedNote{item.data1, item.data2});

  // Trimming happens when a limit is reached, so both lists are below capacity again before the
  // next note is added.
  const int32_t chordCount = static_cast<int32_t>(s.playedChords.size());
  if (chordCount >= kPlayedChordCapacity ||
      static_cast<int32_t>(s.playedNotes.size()) >= kPlayedNoteCapacity) {
    // With big chords 200 notes come before 30 chords: drop at most all but the newest chord, which
    // may still be growing, and never let the search depth outgrow what is kept.
    const int32_t drop = std::min(kHistoryTrim, chordCount - 1);
    if (drop <= 0) {
      // One chord of 200 notes: start it again from this note.
      s.playedNotes.erase(s.playedNotes.begin(), s.playedNotes.end() - 1);
      s.playedChords.back().firstNote = 0;
      s.playedChords.back().noteCount = 1;
      s.playedChords.back().pitches = {0, 0};
    } else {
      // firstNote indexes playedNotes, so the notes of the dropped chords go too and the remaining
      // indexes shift by the same number. If the dropped chords held 14 notes, a chord that began
      // at note 14 now begins at 0.
      const int32_t notesDropped = s.playedChords[drop].firstNote;
      s.playedChords.erase(s.playedChords.begin(), s.playedChords.begin() + drop);
      s.playedNotes.erase(s.playedNotes.begin(), s.playedNotes.begin() + notesDropped);
      for (PlayedChord& c : s.playedChords) c.firstNote -= notesDropped;
    }
    // Candidates store score indexes and survive the trim, but the depth counts played chords and
    // is used to index back into the history.
    s.searchDepth = std::min<int32_t>(s.searchDepth, static_cast<int32_t>(s.playedChords.size()));
  }
  AddPitch(s.playedChords.back().pitches, item.data1);  // after the trim: a restarted chord holds it
}

namespace {

// Compares one played chord with one score chord, and with a nonzero tempo also the interval to
// the neighbouring pair: the previous chords when backward is set, the next ones otherwise. A
// tempo of 0 means pitches only. allowFewer is for a chord that may still be growing.
bool CheckForAutoStartMatch(int32_t played, int32_t scored, Fixed tempo, bool tight, bool backward,
                            bool allowFewer) {
  const FollowerState& s = State();
  const int32_t playedCount = static_cast<int32_t>(s.playedChords.size());
  const int32_t chordCount = static_cast<int32_t>(s.chords.size());
  if (played < 0 || played >= playedCount || scored < 0 || scored >= chordCount) return false;
  const PlayedChord& p = s.playedChords[played];
  const ScoreChord& c = s.chords[scored];
  if (p.noteCount > c.noteCount || (p.noteCount < c.noteCount && !allowFewer)) return false;
  // Every pitch of the played chord must be in the score chord (tested first: it is the cheap test).
  const std::array<uint64_t, 2>& held = s.chordPitches[scored];
  if ((p.pitches[0] & ~held[0]) != 0 || (p.pitches[1] & ~held[1]) != 0) return false;
  if (tempo != 0) {
    const int32_t otherPlayed = backward ? played - 1 : played + 1;
    const int32_t otherScored = backward ? scored - 1 : scored + 1;
    if (otherPlayed < 0 || otherPlayed >= playedCount || otherScored < 0 || otherScored >= chordCount)
      return false;
    const int64_t real = backward ? int64_t{p.realTime} - s.playedChords[otherPlayed].realTime
                                  : int64_t{s.playedChords[otherPlayed].realTime} - p.realTime;
    const int64_t music = backward ? int64_t{c.time} - s.chords[otherScored].time
                                   : int64_t{s.chords[otherScored].time} - c.time;
    // The real interval times the tempo gives the music interval to expect. With a time unit of
    // 1000, 1000 real units at tempo 1.0 expect 1000; the tight tolerance is 250, so 800 to 1250
    // passes. The loose tolerance is 4000, which leaves no effective lower bound and accepts up to
    // 5000.
    const int64_t expected = winFixMul(SaturatingAdd(real), tempo);
    int64_t tolerance =
        tight ? std::min<int64_t>(expected / 4, s.windows.intervalToleranceCap) : 4 * expected;
    // The floor keeps short intervals from demanding more precision than playing has: an expected
    // 200 would allow only 50 when tight, and gets 100 at a time unit of 1000.
    tolerance = std::max<int64_t>(tolerance, s.windows.intervalToleranceFloor);
    if (music < expected - (4 * tolerance) / 5 || music > expected + tolerance) return false;
  }
  return true;
}

// Tempo over a matched span: music span of the score chords / real span of the played chords.
Fixed SpanTempo(int32_t scoreFrom, int32_t scoreTo, int32_t playedFrom, int32_t playedTo) {
  const FollowerState& s = State();
  const int64_t real = int64_t{s.playedChords[playedTo].realTime} - s.playedChords[playedFrom].realTime;
  // A result of 0 means that no tempo can be derived; SeedCandidates stops there and TempoRatio
  // ranks it as the worst possible.
  if (real <= 0) return 0;
  return winFixDiv(SaturatingAdd(int64_t{s.chords[scoreTo].time} - s.chords[scoreFrom].time),
                   SaturatingAdd(real));
}

// The candidate's tempo against the reference, as a ratio of at least 1.0.
int64_t TempoRatio(Fixed tempo, Fixed reference) {
  // Too fast and too slow count alike: half the reference and twice the reference both give 2.0.
  // An unusable tempo gets a ratio so large that it cannot become a plausible candidate.
  if (tempo <= 0 || reference <= 0) return INT32_MAX;
  return tempo >= reference ? winFixDiv(tempo, reference) : winFixDiv(reference, tempo);
}

// Carries the candidates forward by the newest note. If it opened a chord, each place moves to the
// next score chord, provided the chord before was played as written. If it joined a chord, the
// place stays and only the pitches are tested again, now with the added one.
void ExtendCandidates(FollowerState& s, int32_t latest) {
  const bool newChord = s.playedChords[latest].noteCount == 1;
  const int32_t chordCount = static_cast<int32_t>(s.chords.size());
  size_t kept = 0;
  for (size_t i = 0; i < s.candidates.size(); ++i) {
    StartCandidate cand = s.candidates[i];
    if (newChord) {
      // A pianist's chord often misses a note or loses one to the next group: Adaptive following
      // keeps a place whose chord was played with fewer notes than written.
      const int32_t before = latest < 1 ? 0 : s.playedChords[latest - 1].noteCount;
      const int32_t written = s.chords[cand.chord].noteCount;
      if (latest < 1 || (s.adaptive ? before > written : before != written)) continue;
      ++cand.chord;
    }
    if (cand.chord >= chordCount) continue;
    if (!CheckForAutoStartMatch(latest, cand.chord, newChord ? cand.tempo : 0, s.searchDepth > 1, true, true))
      continue;
    // searchDepth still excludes the new chord here, so going back that far reaches the first
    // matched chord. With depth 2 and chords 10 and 11 matched, arriving at 12 measures the tempo
    // from 10 to 12.
    if (newChord && s.searchDepth > 0 && cand.chord - s.searchDepth >= 0 && latest - s.searchDepth >= 0)
      cand.tempo = SpanTempo(cand.chord - s.searchDepth, cand.chord, latest - s.searchDepth, latest);
    // Survivors are compacted in place and keep their ascending score order, which the choice
    // among several places relies on.
    s.candidates[kept++] = cand;
  }
  s.candidates.resize(kept);
  if (newChord) s.searchDepth = std::min<int32_t>(s.searchDepth + 1, latest + 1);
}

// Searches from scratch: for each score chord holding the pitch, it walks back through played and
// written chords together for as long as they agree. Only the places with the longest agreement
// are kept.
void SeedCandidates(FollowerState& s, int32_t latest, int32_t musicTime, uint8_t pitch, Fixed reference) {
  s.searchDepth = 0;
  const int32_t chordCount = static_cast<int32_t>(s.chords.size());
  int32_t from = 0, to = chordCount;
  if (s.tracking && s.jumpAFewBeatsOnly) {
    from = FirstChordAtOrAfter(SaturatingAdd(int64_t{musicTime} - s.windows.jumpSearchRadius));
    to = FirstChordAtOrAfter(SaturatingAdd(int64_t{musicTime} + s.windows.jumpSearchRadius)) - 1;
  }
  const int32_t playedCount = latest + 1;
  // The run of chords for one pitch has to be in ascending order, since the loop stops at the
  // first one past the range.
  const int32_t* run = s.pitchChords.data() + s.pitchStart[pitch];
  for (int32_t r = 0; r < s.pitchCount[pitch]; ++r) {
    if (static_cast<int32_t>(s.candidates.size()) >= kCandidateCapacity) break;
    const int32_t k = run[r];
    if (k < from) continue;
    if (k >= to) break;
    if (r > 0 && run[r - 1] == k) continue;  // a chord holding the pitch twice is one place
    int32_t matched = 0;
    Fixed tempo = reference;
    // Each step back is judged by what is already known. The newest chord is tested on pitches
    // alone, the one before it loosely against the reference tempo, and older ones tightly against
    // the tempo of the span matched so far. At i = 2 that span is k - 1 to k.
    for (int32_t i = 0; i < playedCount && i <= k; ++i) {
      Fixed t = 0;
      if (i == 1) t = reference;
      if (i >= 2) t = SpanTempo(k - (i - 1), k, latest - (i - 1), latest);
      if (i >= 2 && t == 0) break;
      if (!CheckForAutoStartMatch(latest - i, k - i, t, i >= 2, false, i == 0)) break;
      ++matched;
    }
    if (matched >= 2) tempo = SpanTempo(k - (matched - 1), k, latest - (matched - 1), latest);
    if (matched == 0) continue;
    // A deeper match discards all shallower ones, so that a single searchDepth is true for every
    // candidate.
    if (matched > s.searchDepth) {
      s.candidates.clear();
      s.candidates.push_back(StartCandidate{k, tempo});
      s.searchDepth = matched;
    } else if (matched == s.searchDepth) {
      s.candidates.push_back(StartCandidate{k, tempo});
    }
  }
}

bool Within(int64_t t, int64_t m, int32_t radius) { return t - m >= -radius && t - m < radius; }

}  // namespace

void CheckForAutoStart(int32_t musicTime, const InputQueueItem& item, int32_t now) {
  FollowerState& s = State();
  // The pitch indexes the per-pitch tables in SeedCandidates, so the signal's pseudo note must not
  // get past here.
  if (s.playedChords.empty() || s.chords.empty() || item.data1 >= 0x80) return;
  const Fixed reference = s.tracking ? s.steadyTempo : s.curTempo;
  const int32_t latest = static_cast<int32_t>(s.playedChords.size()) - 1;

  if (!s.candidates.empty()) ExtendCandidates(s, latest);
  if (s.candidates.empty()) SeedCandidates(s, latest, musicTime, item.data1, reference);
  // One matched chord gives a place but no tempo. The candidates stay for the next note to extend.
  if (s.candidates.empty() || s.searchDepth < 2) return;

  // Keep the candidates whose tempo is plausible and near the best one.
  int64_t smallest = INT64_MAX;
  for (const StartCandidate& c : s.candidates) smallest = std::min(smallest, TempoRatio(c.tempo, reference));
  // The MIDI thread allocates nothing here: the scratch list was reserved with the score.
  std::vector<StartCandidate>& kept = s.keptCandidates;
  kept.clear();
  const StartCandidate* best = nullptr;
  // Adaptive following starts a soloist far from the written tempo (a file's written tempo is often
  // arbitrary); while following, a jump still keeps near the tempo being followed.
  const int64_t ratioLimit = s.adaptive && !s.tracking ? kAdaptiveStartRatioLimit : 3 * kFixedOne / 2;
  for (const StartCandidate& c : s.candidates) {
    const int64_t ratio = TempoRatio(c.tempo, reference);
    // A place must lie within the limit and less than a quarter above the best ratio. If the best
    // is 1.04, one at 1.25 stays and one at 1.30 goes.
    if (ratio < ratioLimit && ratio * 4 < 5 * smallest) {
      kept.push_back(c);
      if (ratio == smallest && best == nullptr) best = &c;
    }
  }
  if (kept.empty() || best == nullptr) return;
  // The span covers the matched chords only: depth 3 ending at chord 12 runs from chord 10 to 12.
  const int32_t firstOfSpan = std::max(0, best->chord - (s.searchDepth - 1));
  const int64_t span = int64_t{s.chords[best->chord].time} - s.chords[firstOfSpan].time;
  const int64_t excess = smallest - kFixedOne;
  const TimeWindows& w = s.windows;
  if (span < w.autoStartMinimumSpan) return;
  if (s.tracking) {
    // Evidence for moving is a long span, many chords and many unmatched notes; each sixteenth of
    // tempo deviation costs a point. At a time unit of 1000, a span of 1000, depth 4, 3 unmatched
    // notes and a ratio of 1.125 give 4 + 4 + 3 - 2 = 9, which is too little for a far jump but
    // becomes 15 for a single place nearby.
    int64_t score = span / w.spanScoringStep + s.searchDepth + s.unmatchedCount - (excess >> 12);
    if (kept.size() == 1 && Within(s.chords[kept[0].chord].time, musicTime, w.resyncRadius)) score += 6;
    if (score < 12) return;
  } else {
    // While stopped there is no position to lose, so less is enough: a span of 500 over two chords
    // gives 2 + 2 = 4, and a deviation costs a point only per quarter.
    const int64_t score = span / w.spanScoringStep + s.searchDepth - (excess >> 14);
    if (score < 4) return;
  }

  size_t chosen = 0;
  if (kept.size() > 1) {
    // Several places that fit equally well are usually repeats, so a longer match is required
    // before one is picked.
    if (s.searchDepth < 4) return;
    // Takes the last place at or before the music time, or the next one if that is nearer. It then
    // steps back while the match overlaps the previous place: at depth 4, chord 12 gives way to
    // chord 9, because 12 - 4 is less than 9.
    for (size_t i = 0; i < kept.size(); ++i)
      if (s.chords[kept[i].chord].time <= musicTime) chosen = i;
    if (chosen + 1 < kept.size() && std::llabs(int64_t{s.chords[kept[chosen + 1].chord].time} - musicTime) <
                                        std::llabs(int64_t{s.chords[kept[chosen].chord].time} - musicTime))
      ++chosen;
    while (chosen > 0 && kept[chosen].chord - s.searchDepth < kept[chosen - 1].chord) --chosen;
  }
  const StartCandidate place = kept[chosen];
  // While following, only a chord marked as a position point may move the position; otherwise the
  // candidates are kept and a later chord can still qualify.
  if (s.tracking && !(s.chords[place.chord].flags & kPositionPoint)) return;
  // One unmatched note on a literal repeat can fit the repeat better than the place being played:
  // Adaptive following moves far only after several in a row.
  if (s.adaptive && s.tracking && s.unmatchedInRow < kFarJumpUnmatchedNotes &&
      !Within(s.chords[place.chord].time, GetMusicTime(), w.resyncRadius))
    return;
  DoAutoStart(place.chord, now, place.tempo);
}

// Acts on a found place in one of two ways. Close to the current position while tracking, the
// reference point is moved here and following goes on; in any other case the place is stored and
// announced, and tracking starts anew only through kvAutoStart. Until then MidiInput goes on
// saving chords but matches nothing.
void DoAutoStart(int32_t chordIndex, int32_t now, Fixed tempo) {
  FollowerState& s = State();
  const int32_t t = s.chords[chordIndex].time;
  const int32_t n = static_cast<int32_t>(s.chords.size());
  if (s.tracking && Within(t, GetMusicTime(), s.windows.resyncRadius)) {
    s.refMusicTime = t;
    s.refRealTime = now;
    const ScoreChord& q = s.chords[chordIndex];
    if (q.flags & kTempoPoint) {
      // The new tempo gets w eighths of the weight, and the sensitivity then scales the change.
      // With w = 3, a current tempo of 1.0 and a found 1.5, the blend is 1.1875; at sensitivity
      // 0.5 the tempo becomes 1.09375 before clamping.
      const int64_t w = (q.flags & kWeightBits) + 1;
      const uint64_t blend =
          static_cast<uint64_t>((8 - w) * int64_t{s.curTempo} + w * int64_t{tempo} + 4) >> 3;
      const int64_t change =
          winFixMul(SaturatingAdd(static_cast<int64_t>(blend) - s.curTempo), s.sensitivity);
      s.curTempo = ClampTempo(SaturatingAdd(s.curTempo + change));
    }
    // With no last match, the next search window is centred on the new reference point instead of
    // on a chord from the old place.
    s.anchorRealTime = -1;
    s.lastMatchRealTime = -1;
    s.unmatchedCount = 0;
    const int32_t expected = std::min(s.nextChord, n - 1);
    // Going back means that these chords will be played again. A pitch with its matched bit set
    // never equals a played one, so the bits and counts are cleared up to the expected chord.
    if (chordIndex <= expected) {
      for (int32_t c = chordIndex; c <= expected; ++c) {
        ScoreChord& chord = s.chords[c];
        for (int32_t k = 0; k < chord.noteCount; ++k) s.notes[chord.firstNote + k].pitch &= ~kMatchedBit;
        chord.matchedCount = 0;
        chord.complete = 0;
      }
    }
    s.nextChord = chordIndex;
    ScoreChord& chord = s.chords[chordIndex];
    // The notes that led here are already played, so the landing chord starts with the size of the
    // newest played group and counts as complete if that fills it.
    const int32_t played = s.playedChords.empty() ? 1 : s.playedChords.back().noteCount;
    chord.matchedCount = static_cast<uint8_t>(std::min<int32_t>(played, chord.noteCount));
    if (chord.matchedCount == chord.noteCount) {
      chord.complete = 1;
      s.nextChord = chordIndex + 1;
    }
    Callback(kKvReferencePoint, s.refMusicTime, s.refRealTime, s.curTempo);
    return;
  }
  // The limits must move before the start tempo is clamped in kvAutoStart. With factors 0.65 and
  // 1.5, a found tempo of 2.0 allows 1.3 to 3.0, while limits around 1.0 would cut it to 1.5.
  if (s.adaptive && !s.tracking) CentreLimitsOnStartTempo(s, tempo);
  // The whole pending start is stored before the callback, since the host may call kvAutoStart
  // from inside it.
  s.autoStarted = true;
  s.autoStartTempo = tempo;
  s.autoStartRealTime = now;
  s.autoStartMusicTime = t;
  Callback(kKvAutomaticStart, t, now, tempo);
}

void RemoveOrphanWaitForPoints() {
  FollowerState& s = State();
  // The cursor is an index into this list, so it goes back to the beginning only when something
  // was removed.
  if (std::erase_if(s.waitForPoints, [](int32_t p) { return !IsThereANoteHere(p); }) == 0) return;
  s.waitForPoints.shrink_to_fit();
  s.waitForCursor = 0;
}

}  // namespace kelvo

using namespace kelvo;

// Starts tracking at the place stored by DoAutoStart and returns 0 when none is pending. The
// sensitivity decides how far the given tempo moves towards the soloist's: 1.0 given, 1.2 found
// and sensitivity 0.5 start at 1.1.
uint8_t kvAutoStart(Fixed tempo, int32_t endMusicTime) {
  Entry entry;
  FollowerState& s = State();
  if (!s.autoStarted) return 0;
  s.startTempo = tempo;
  const Fixed t =
      ClampTempo(SaturatingAdd(int64_t{tempo} + winFixMul(s.autoStartTempo - tempo, s.sensitivity)));
  const int32_t now = Now();
  // The soloist has played on since the place was found, so the start is advanced at the soloist's
  // own tempo. Found at 4000 with tempo 1.2 and started 100 later, it begins at 4120.
  const int32_t start =
      SaturatingAdd(int64_t{s.autoStartMusicTime} +
                    winFixMul(SaturatingAdd(int64_t{now} - s.autoStartRealTime), s.autoStartTempo));
  return StartTracking(start, endMusicTime, t);
}

int32_t kvWaitForNextSoloNote(int32_t) {
  Entry entry;
  FollowerState& s = State();
  const int32_t musicTime = GetMusicTime();
  // Cleared first, so that after the last chord the result is kKvNoTime and no earlier wait
  // remains when SetDontGetToTime runs.
  s.nextSoloNoteWaitTime = kKvNoTime;
  const int32_t next = FirstChordAfter(musicTime);
  if (next < static_cast<int32_t>(s.chords.size())) {
    s.nextSoloNoteWaitTime = s.chords[next].time;
    LOGf("kvWaitForNextSoloNote: %d => %d", musicTime, s.nextSoloNoteWaitTime);
  }
  SetDontGetToTime();
  return s.nextSoloNoteWaitTime;
}
