// The submitted score: notes grouped into chords, the chords' metrical classes, the pitch index, the
// beat list, and the wait-for and special-signal point lists.
#include <algorithm>
#include <new>

#include "app/Logging.h"
#include "follower/engine/KelvoLibState.h"

namespace kelvo {

// Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
// The wait-for and special-signal lists are not touched, so they outlive a new score.
void FreeScoreLists() {
  FollowerState& s = State();
  std::vector<ScoreNote>().swap(s.notes);
  std::vector<ScoreChord>().swap(s.chords);
  std::vector<std::array<uint64_t, 2>>().swap(s.chordPitches);
  std::vector<int32_t>().swap(s.pitchChords);
  std::vector<int32_t>().swap(s.beats);
  std::fill(std::begin(s.pitchCount), std::end(s.pitchCount), 0);
  std::fill(std::begin(s.pitchStart), std::end(s.pitchStart), 0);
  s.beatCursor = 0;
  s.nextChord = 0;
  s.lastMatchedChord = 0;
  ClearJumpSearch();
  s.historyReady = false;
}

// Needs chords in ascending time order. With chords at 0, 480 and 960, time 480 gives index 1, 481
// gives 2, and 961 gives 3, the chord count, so check the result before indexing with it.
int32_t FirstChordAtOrAfter(int32_t time) {
  const std::vector<ScoreChord>& chords = State().chords;
  auto it = std::lower_bound(chords.begin(), chords.end(), time,
                             [](const ScoreChord& c, int32_t t) { return c.time < t; });
  return static_cast<int32_t>(it - chords.begin());
}

// Differs from FirstChordAtOrAfter only on an exact hit: with chords at 0, 480 and 960, time 480
// gives 2. The result minus one is therefore the last chord at or before the time, or -1 when
// there is none.
int32_t FirstChordAfter(int32_t time) {
  const std::vector<ScoreChord>& chords = State().chords;
  auto it = std::upper_bound(chords.begin(), chords.end(), time,
                             [](int32_t t, const ScoreChord& c) { return t < c.time; });
  return static_cast<int32_t>(it - chords.begin());
}

// Is a solo chord within the note-nearby radius of the time? The chords are sorted, so a binary
// search gives the same answer as scanning from the first chord.
bool IsThereANoteHere(int32_t time) {
  const FollowerState& s = State();
  if (s.chords.empty()) return false;
  if (time < 0) {
    LOGf("IsThereANoteHere: noteTime = 0x%x has high bit on", static_cast<unsigned>(time));
    time &= 0x7FFFFFFF;
  }
  const int32_t radius = s.windows.noteNearby;
  // Both ends of the range count: time 1000 with radius 30 accepts chords from 970 to 1030. The
  // sums are done in 64 bits so that a time near the int32 maximum does not overflow.
  const int32_t from = std::max<int64_t>(0, int64_t{time} - radius);
  const int64_t to = int64_t{time} + radius;
  const int32_t k = FirstChordAtOrAfter(from);
  return k < static_cast<int32_t>(s.chords.size()) && s.chords[k].time <= to;
}

namespace {

// Walks the beat words alongside the chords. It moves forward only, so the times given to
// AdvanceTo must not decrease. Bars and beats count from 1, and word 0 opens bar 1 even without
// the bar bit.
struct BeatCursor {
  const uint32_t* words;
  int32_t count;
  int32_t index = 0;
  int32_t bar = 1;
  int32_t beatInBar = 1;

  int32_t Time(int32_t i) const { return static_cast<int32_t>(words[i] & ~kKvBarStartBit); }
  bool StartsBar(int32_t i) const { return i == 0 || (words[i] & kKvBarStartBit) != 0; }
  void AdvanceTo(int32_t time) {
    // Stops on the last beat at or before the time. A time before the first beat leaves the cursor
    // on beat 0, and a time after the last one leaves it on the last beat.
    while (index + 1 < count && Time(index + 1) <= time) {
      ++index;
      if (words[index] & kKvBarStartBit) {
        ++bar;
        beatInBar = 1;
      } else {
        ++beatInBar;
      }
    }
  }
};

// Beats 2, 3 and 4 give 20, 21 and 22, and any other beat gives 22. In flag terms that is a tempo
// and position point with weight 0, 1 or 2, without the anchor bit.
uint8_t BeatValue(int32_t beatInBar) {
  const int32_t v = beatInBar - 2;
  return static_cast<uint8_t>(v >= 0 && v <= 2 ? 20 + v : 22);
}

// Gives every chord its metrical class from the beat words; returns the number of classified chords.
int32_t ClassifyChords(std::vector<ScoreChord>& chords, const uint32_t* words, int32_t beatCount) {
  const TimeWindows& w = State().windows;
  int32_t classified = 0;
  if (chords.empty()) return 0;
  if (beatCount <= 0 || words == nullptr) {
    // Without a beat grid only the gap rule's first case applies: the opening chord.
    chords[0].flags = kSectionStart;
    return 1;
  }
  BeatCursor beat{words, beatCount};
  bool haveAccented = false;
  int32_t accentedBar = 0, accentedBeat = 0;
  bool haveDownbeat = false;
  int32_t downbeatBar = 0;
  bool lastWasHalfBeat = false;

  for (size_t i = 0; i < chords.size(); ++i) {
    ScoreChord& chord = chords[i];
    beat.AdvanceTo(chord.time);
    const int32_t b = beat.index;
    const bool startsBar = beat.StartsBar(b);
    uint8_t flags = 0;
    bool halfBeat = false;
    // A chord opens a section when the last accented chord lies more than one bar back, for
    // example accentedBar 3 and a chord in bar 5. The class has the anchor bit but no tempo bit,
    // so tempo is not measured across the gap and measuring starts afresh here.
    if (i == 0 || !haveAccented || beat.bar > accentedBar + 1) {
      flags = kSectionStart;
      haveAccented = true;
      accentedBar = beat.bar;
      accentedBeat = b;
      if (startsBar) {
        haveDownbeat = true;
        downbeatBar = beat.bar;
      }
    } else if (chord.time == beat.Time(b)) {
      if (startsBar) {
        // 31 sets all the flags: tempo point, anchor, position point and the top weight of 3.
        flags = 31;
        haveDownbeat = true;
        downbeatBar = beat.bar;
      } else {
        flags = BeatValue(beat.beatInBar);
      }
      accentedBar = beat.bar;
      accentedBeat = b;
    } else if (startsBar && (!haveDownbeat || beat.bar > downbeatBar + 1)) {
      // This chord comes after the first beat of its bar but before the second. It stands in for
      // the downbeat only when the last one lies two or more bars back, say downbeatBar 2 and a
      // chord in bar 4.
      flags = 31;
      haveDownbeat = true;
      downbeatBar = beat.bar;
    } else if (!startsBar && b - accentedBeat >= 2) {
      // An off-beat chord takes its beat's class once the last accent is two or more beats old,
      // for example accentedBeat 4 and b 6. Without this, syncopated passages would go long
      // without a tempo point.
      flags = BeatValue(beat.beatInBar);
      accentedBar = beat.bar;
      accentedBeat = b;
    } else if (b + 1 < beatCount && !lastWasHalfBeat) {
      // The length and middle come from the raw words, bar bit included (32-bit wrap-around), so
      // only beats that both start a bar or both do not can give a half-beat point.
      const uint32_t w0 = words[b], w1 = words[b + 1];
      const uint32_t length = w1 - w0;
      // Beats at 960 and 1920 give length 960 and middle 1440. With a tolerance of 20, chords from
      // 1421 to 1459 qualify, since both comparisons are strict.
      const uint32_t middle = (w0 + w1) / 2;
      const int64_t distance = int64_t{chord.time} - int64_t{middle};
      if (length > static_cast<uint32_t>(w.slowBeat) && distance > -w.halfBeatTolerance &&
          distance < w.halfBeatTolerance) {
        flags = 20;
        halfBeat = true;
      }
    }
    // Set anew for each chord, so two neighbouring chords cannot both become half-beat points.
    lastWasHalfBeat = halfBeat;
    chord.flags = flags;
    if (flags != 0) ++classified;
  }
  return classified;
}

// A counting sort by pitch. The chords holding pitch p are the pitchCount[p] entries of
// pitchChords from pitchStart[p] on, in ascending order. Chord 0 with pitches 60 and 64 and chord
// 1 with 60 give starts 0 and 2 and the list {0, 1, 0}. A pitch doubled within a chord is listed
// twice there but sets one bit in chordPitches.
void BuildPitchIndex(FollowerState& s) {
  std::fill(std::begin(s.pitchCount), std::end(s.pitchCount), 0);
  for (const ScoreNote& n : s.notes) ++s.pitchCount[n.pitch & 0x7F];
  int32_t offset = 0;
  for (int p = 0; p < 128; ++p) {
    s.pitchStart[p] = offset;
    offset += s.pitchCount[p];
  }
  s.pitchChords.assign(static_cast<size_t>(offset), 0);
  s.chordPitches.assign(s.chords.size(), {0, 0});
  // The write positions advance in a copy, because pitchStart must keep the beginning of each
  // group.
  int32_t fill[128];
  std::copy(std::begin(s.pitchStart), std::end(s.pitchStart), fill);
  for (size_t c = 0; c < s.chords.size(); ++c) {
    const ScoreChord& chord = s.chords[c];
    for (int32_t k = 0; k < chord.noteCount; ++k) {
      const int p = s.notes[static_cast<size_t>(chord.firstNote + k)].pitch & 0x7F;
      s.pitchChords[static_cast<size_t>(fill[p]++)] = static_cast<int32_t>(c);
      AddPitch(s.chordPitches[c], p);
    }
  }
}

// The times must be ascending, because the cursors stop at the first point not yet passed. The
// list cannot change while tracking or from inside a callback, when a cursor may be in use. Null
// times give an empty list and still count as success.
uint8_t SetPoints(const int32_t* times, uint16_t count, std::vector<int32_t>& list, int32_t& cursor) {
  Entry entry;
  if (State().tracking || entry.nested()) return 0;
  cursor = 0;
  try {
    std::vector<int32_t>(times, times + (times ? count : 0)).swap(list);
  } catch (const std::bad_alloc&) {
    std::vector<int32_t>().swap(list);  // without the list, as after any failed allocation
    return 0;
  }
  return 1;
}

}  // namespace

}  // namespace kelvo

using namespace kelvo;

namespace kelvo {
namespace {

// kvSubmitScore's work; throws std::bad_alloc when a list cannot be allocated.
void SubmitScore(const KvScoreEvent* firstPart, int32_t firstCount, const KvScoreEvent* secondPart,
                 int32_t secondCount, const uint32_t* beatWords, int32_t beatCount, int32_t transposition,
                 int32_t lowestPitch, int32_t highestPitch) {
  FollowerState& s = State();
  if (firstCount < 0) firstCount = 0;
  if (secondCount < 0 || secondPart == nullptr) secondCount = 0;
  if (beatCount < 0 || beatWords == nullptr) beatCount = 0;

  // Without a first part no chords are built, even if a second part is given. The budget below
  // then comes to 1 + 0 + 0 + 1 + 50 = 52.
  if (firstPart != nullptr) {
    int32_t lowest[2] = {255, 255}, highest[2] = {-1, -1};
    int32_t i = 0, j = 0;
    s.notes.reserve(256);
    s.chords.reserve(256);
    while (i < firstCount || j < secondCount) {
      // Merges the two parts by time, the first part winning ties. Each part must already be
      // sorted: the merged order puts simultaneous notes next to each other, so they join one
      // chord, and keeps the chords sorted for the binary searches.
      const bool takeFirst = j >= secondCount || (i < firstCount && firstPart[i].time <= secondPart[j].time);
      const KvScoreEvent& e = takeFirst ? firstPart[i++] : secondPart[j++];
      const uint8_t part = takeFirst ? 0 : 1;
      // In MIDI a note-on with velocity 0 is a note-off, so it is skipped like the other messages.
      // The mask ignores the channel.
      if ((e.status & 0xF0) != 0x90 || e.velocity == 0) continue;
      // The mask wraps pitches that fall below zero to high values: pitch 5 moved by -12 becomes
      // 249, which the test for more than 127 then drops.
      const int32_t pitch = (e.pitch + transposition) & 0xFF;
      if (pitch > highestPitch || pitch < lowestPitch || pitch > 127) continue;
      // A chord holds at most 127 notes (its count is a signed byte); a further note at the same
      // time starts another chord at that time.
      if (!s.chords.empty() && s.chords.back().time == e.time && s.chords.back().noteCount < 127) {
        ++s.chords.back().noteCount;
      } else {
        ScoreChord chord;
        chord.time = e.time;
        chord.firstNote = static_cast<int32_t>(s.notes.size());
        chord.noteCount = 1;
        s.chords.push_back(chord);
      }
      s.notes.push_back(ScoreNote{static_cast<uint8_t>(pitch), e.velocity, part});
      lowest[part] = std::min(lowest[part], pitch);
      highest[part] = std::max(highest[part], pitch);
    }
    s.partCount = secondCount > 0 ? 2 : 1;
    // The middle is halfway between a part's lowest and highest pitch, rounded down: 60 and 77
    // give 68. The fallbacks serve a part that kept no notes.
    const int32_t fallback[2] = {71, 50};
    for (int p = 0; p < 2; ++p)
      s.middlePitch[p] = highest[p] < 0 ? fallback[p] : (lowest[p] + highest[p]) / 2;
    s.notes.shrink_to_fit();
    s.chords.shrink_to_fit();
    s.nextChord = 0;
    // Reserving here makes a lack of memory fail the submission. historyReady is set only once all
    // four lists have their room.
    s.playedChords.reserve(kPlayedChordCapacity);
    s.playedNotes.reserve(kPlayedNoteCapacity);
    s.candidates.reserve(kCandidateCapacity);
    s.keptCandidates.reserve(kCandidateCapacity);
    s.historyReady = true;
    BuildPitchIndex(s);
  }

  s.performancePointBudget = 1 + ClassifyChords(s.chords, beatWords, beatCount);
  // Beats with no chord nearby are left out, so s.beats can be shorter than the submitted grid.
  // The stored times no longer carry the bar bit.
  for (int32_t b = 0; b < beatCount && !s.chords.empty(); ++b) {
    const int32_t t = static_cast<int32_t>(beatWords[b] & ~kKvBarStartBit);
    if (IsThereANoteHere(t)) s.beats.push_back(t);
  }
  s.beats.shrink_to_fit();
  // With 40 classified chords and 64 kept beats the budget is 41 + 64 + 51 = 156. StartTracking
  // reserves that many performance points outside learn mode.
  s.performancePointBudget += static_cast<int32_t>(s.beats.size()) + 1 + 50;
  s.beatCursor = 0;
  s.refMusicTime = 0;
}

}  // namespace
}  // namespace kelvo

uint8_t kvSubmitScore(const KvScoreEvent* firstPart, int32_t firstCount, const KvScoreEvent* secondPart,
                      int32_t secondCount, const uint32_t* beatWords, int32_t beatCount,
                      int32_t transposition, int32_t lowestPitch, int32_t highestPitch) {
  Entry entry;
  if (State().tracking || entry.nested()) return 0;
  // The old score goes before the new one is built, so the lists start empty, as SubmitScore's
  // appending needs, and a failed submission does not bring the old score back.
  FreeScoreLists();
  try {
    SubmitScore(firstPart, firstCount, secondPart, secondCount, beatWords, beatCount, transposition,
                lowestPitch, highestPitch);
  } catch (const std::bad_alloc&) {
    // Without any score list: starting is refused until a submission succeeds.
    FreeScoreLists();
    return 0;
  }
  return 1;
}

uint8_t kvSetWaitForPoints(const int32_t* times, uint16_t count) {
  return SetPoints(times, count, State().waitForPoints, State().waitForCursor);
}

uint8_t kvSetSpecialSignalPoints(const int32_t* times, uint16_t count) {
  return SetPoints(times, count, State().specialSignalPoints, State().specialSignalCursor);
}

// Tells whether the submitted score has any chord; the answer does not depend on tracking being
// under way.
uint8_t kvIsTrackingSoloist(int32_t) {
  Entry entry;
  return State().chords.empty() ? 0 : 1;
}

// Takes the later of the last kept beat and the last chord at or before musicTime, or -1 when
// there is neither. With beats at 0 and 480 and a chord at 600, time 700 gives 600 and time 500
// gives 480.
int32_t kvGetPreviousSoloTime(int32_t musicTime) {
  Entry entry;
  const FollowerState& s = State();
  int32_t result = -1;
  auto beat = std::upper_bound(s.beats.begin(), s.beats.end(), musicTime);
  if (beat != s.beats.begin()) result = *(beat - 1);
  const int32_t after = FirstChordAfter(musicTime);
  if (after > 0) result = std::max(result, s.chords[after - 1].time);
  return result;
}
