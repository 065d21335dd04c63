// Note matching: sorting the soloist's input, the window around the expected position, the outward
// search for a chord holding the played pitch, the special signal, and the part of unmatched notes.
#include <algorithm>
#include <cstdlib>

#include "app/Logging.h"
#include "follower/engine/KelvoLibState.h"

namespace kelvo {

// Special-signal points hold the follower only where they are honoured: when markers are observed
// or in learn mode (the same condition under which they set `dontGetToTime`).
bool SpecialSignalPointsActive() {
  const FollowerState& s = State();
  return (s.observeMarkers || s.learnMode) &&
         s.specialSignalCursor < static_cast<int32_t>(s.specialSignalPoints.size());
}

namespace {

bool IsSignalNote(const FollowerState& s, const InputQueueItem& item) {
  return item.data1 == kSignalPseudoPitch || (s.specialSignal >= 0 && s.specialSignal < 128 &&
                                              item.status == 0x90 && item.data1 == s.specialSignal);
}

int32_t CheckChordForMatch(int32_t chordIndex, const InputQueueItem& item, int32_t now) {
  FollowerState& s = State();
  ScoreChord& chord = s.chords[chordIndex];
  if (chord.complete) return 0;
  if (SpecialSignalPointsActive() && chord.time >= s.specialSignalPoints[s.specialSignalCursor]) return 0;
  if (s.learnMode && chord.matchedCount > 0 && chord.matchedCount < chord.noteCount &&
      (s.lastMatchRealTime == -1 || int64_t{now} - s.lastMatchRealTime > 100)) {
    for (int32_t k = 0; k < chord.noteCount; ++k) s.notes[chord.firstNote + k].pitch &= ~kMatchedBit;
    chord.matchedCount = 0;
  }
  // The signal's pseudo note (0xFF) must never pass for a matched pitch 127 (0x7F | 0x80).
  if (item.data1 >= 0x80) return 0;
  // A pitch counts once per chord: a chord that lists it in both staves (or twice in one) is played
  // with one key, so every entry of that pitch is matched together. Otherwise one keyboard could
  // never complete the chord and Learn mode would wait at it for good.
  int32_t found = -1;
  int32_t entries = 0;
  for (int32_t k = 0; k < chord.noteCount; ++k) {
    ScoreNote& candidate = s.notes[chord.firstNote + k];
    if (candidate.pitch != item.data1) continue;
    if (found < 0) found = chord.firstNote + k;
    candidate.pitch |= kMatchedBit;
    ++entries;
  }
  if (found < 0) return 0;
  const ScoreNote& note = s.notes[found];
  const int32_t part = note.part + 1;
  const bool firstOfChord = chord.matchedCount == 0;
  s.nextChord = chordIndex;
  chord.matchedCount = static_cast<uint8_t>(std::min<int32_t>(chord.matchedCount + entries, chord.noteCount));
  if (chord.matchedCount >= chord.noteCount) {
    chord.complete = 1;
    s.nextChord = chordIndex + 1;
  }
  const Fixed ratio = winFixDiv(item.data2, note.velocity);
  s.volumeRatio = static_cast<Fixed>((3 * int64_t{s.volumeRatio} + ratio) >> 2);
  Callback(kKvVolumeRatio, s.volumeRatio, 0, 0);

  const bool moves = s.learnMode ? chord.matchedCount == chord.noteCount : firstOfChord;
  const bool skipUnclassified = chord.flags == 0 && chord.time != s.dontGetToTime && s.anchorRealTime != -1;
  if (moves && !s.jumpMatch && !skipUnclassified) ApplyMatchUpdate(chordIndex, now);
  s.lastMatchedChord = chordIndex;
  s.lastMatchRealTime = now;
  return part;
}

int32_t CheckForMatch(const InputQueueItem& item, int32_t now) {
  FollowerState& s = State();
  s.blocked = s.chords.empty();
  if (s.blocked) return 0;
  const TimeWindows& w = s.windows;
  const int32_t n = static_cast<int32_t>(s.chords.size());
  const bool matchedBefore = s.lastMatchRealTime != -1;  // -1 is "none": real times may be negative
  int64_t centre, windowStart, windowEnd;
  int32_t start;
  bool waitsForSignal = false;
  int32_t signalPoint = 0;

  if (matchedBefore && int64_t{now} - s.lastMatchRealTime < w.chordGrouping && s.lastMatchedChord >= 0 &&
      s.lastMatchedChord < n) {
    // A note close behind an accepted one belongs to that chord or its immediate neighbours.
    const int32_t t = s.chords[s.lastMatchedChord].time;
    centre = t;
    windowStart = int64_t{t} - w.chordGrouping;
    windowEnd = int64_t{t} + w.chordGrouping;
    start = s.lastMatchedChord;
    s.jumpMatch = false;
  } else {
    if (matchedBefore && s.lastMatchedChord >= 0 && s.lastMatchedChord < n)
      centre = MusicTimeFrom(s.chords[s.lastMatchedChord].time, s.lastMatchRealTime, now);
    else
      centre = MusicTimeFrom(s.refMusicTime, s.refRealTime, now);
    if (s.adaptive) centre = std::min(centre, SoftHoldLimit(s, now));
    if (centre < 0) centre = 0;
    int64_t width = w.firstWindow;
    if (matchedBefore) {
      const int64_t elapsed = int64_t{now} - s.lastMatchRealTime;
      const int32_t scaled = SaturatingAdd(((8 - s.maxWeight) * elapsed) >> 3);
      width = std::clamp<int64_t>(winFixMul(scaled, EffectiveTempo()), w.windowMinimum, w.windowMaximum);
    }
    windowStart = std::max<int64_t>(0, centre - width / 2);
    windowEnd = centre + width;
    // A soloist who slows down plays behind the window's quarter of the elapsed time: Adaptive
    // following keeps it open back to the last matched chord.
    if (s.adaptive && matchedBefore && s.lastMatchedChord >= 0 && s.lastMatchedChord < n)
      windowStart = std::min<int64_t>(windowStart, s.chords[s.lastMatchedChord].time);

    start = std::clamp(s.nextChord, 0, n - 1);
    if (s.chords[start].time > centre) {
      while (start > 0 && s.chords[start].time > centre) --start;
      if (start + 1 < n && s.chords[start + 1].time - centre < 2 * (centre - s.chords[start].time)) ++start;
    } else {
      while (start < n - 1 && s.chords[start].time < centre) ++start;
      if (start > 0 && s.chords[start].time - centre > 2 * (centre - s.chords[start - 1].time)) --start;
    }

    if (SpecialSignalPointsActive()) {
      signalPoint = s.specialSignalPoints[s.specialSignalCursor];
      const int32_t st = s.chords[start].time;
      waitsForSignal = (st >= centre && signalPoint <= st) ||
                       (st <= centre && (start == n - 1 || signalPoint <= s.chords[start + 1].time));
    }
    if (s.jump != 0) {
      // The first chord of a new section may be matched far outside the window: a jump.
      s.jumpMatch = true;
      if (s.chords[start].time > windowEnd && s.chords[start].flags == kSectionStart) {
        windowEnd = s.chords[start].time;
      } else if (s.chords[start].time < windowStart && start + 1 < n &&
                 s.chords[start + 1].flags == kSectionStart) {
        ++start;
        windowEnd = s.chords[start].time;
      } else {
        s.jumpMatch = false;
      }
    } else {
      s.jumpMatch = false;
    }
  }

  if (windowEnd > s.dontGetToTime) {
    windowEnd = s.dontGetToTime;
    if (windowStart > windowEnd) windowStart = windowEnd;
    while (start > 0 && s.chords[start].time > windowEnd) --start;
  }

  if (s.chords[start].time >= windowStart && s.chords[start].time <= windowEnd) {
    int32_t lower = start, upper = start + 1;
    auto lowerDone = [&] { return lower < 0 || s.chords[lower].time < windowStart; };
    auto upperDone = [&] { return upper >= n || s.chords[upper].time > windowEnd; };
    while (!(lowerDone() && upperDone())) {
      const bool tryUpper = lowerDone() || (!upperDone() && 2 * (centre - s.chords[lower].time) >=
                                                                s.chords[upper].time - centre);
      const int32_t chord = tryUpper ? upper++ : lower--;
      const int32_t part = CheckChordForMatch(chord, item, now);
      if (part > 0) {
        if (s.jumpMatch)
          DoAutoStart(chord, now, s.curTempo);
        else if (s.unmatchedCount > 0)
          --s.unmatchedCount;
        s.unmatchedInRow = 0;
        s.candidates.clear();
        return part;
      }
    }
  }

  if (waitsForSignal && IsSignalNote(s, item)) {
    s.refMusicTime = signalPoint;
    s.refRealTime = Now();
    ++s.specialSignalCursor;
    SetDontGetToTime();
    // Restart the window from the released point, not from the match before the hold, and do not
    // count the wait as playing time.
    s.lastMatchRealTime = -1;
    s.anchorRealTime = -1;
    SavePerformancePoint();
    Callback(kKvReferencePoint, s.refMusicTime, s.refRealTime, s.curTempo);
    return 0;
  }
  if (waitsForSignal || windowEnd == s.dontGetToTime) {
    s.blocked = true;
    s.candidates.clear();
    s.unmatchedCount = 0;
  } else {
    ++s.unmatchedCount;
    ++s.unmatchedInRow;
  }
  return 0;
}

// The best note of one part near the music time, as a pitch distance; -1 when none within 2 s.
int32_t NearestPartDistance(int32_t part, int32_t pitch, int32_t musicTime, int32_t after) {
  const FollowerState& s = State();
  const int32_t n = static_cast<int32_t>(s.chords.size());
  int32_t before = after - 1;
  for (;;) {
    const bool beforeOk = before >= 0 && int64_t{musicTime} - s.chords[before].time <= 2000;
    const bool afterOk = after < n && int64_t{s.chords[after].time} - musicTime <= 2000;
    if (!beforeOk && !afterOk) return -1;
    int32_t c;
    if (beforeOk &&
        (!afterOk || int64_t{musicTime} - s.chords[before].time <= int64_t{s.chords[after].time} - musicTime))
      c = before--;
    else
      c = after++;
    const ScoreChord& chord = s.chords[c];
    int32_t best = -1;
    for (int32_t k = 0; k < chord.noteCount; ++k) {
      const ScoreNote& note = s.notes[chord.firstNote + k];
      if (note.part != part) continue;
      const int32_t d = std::abs((note.pitch & 0x7F) - pitch);
      if (best < 0 || d < best) best = d;
    }
    if (best >= 0) return best;
  }
}

int32_t FindNearbyNote(int32_t pitch, int32_t musicTime) {
  const FollowerState& s = State();
  if (s.partCount < 2) return 1;
  const int32_t after = FirstChordAfter(musicTime);
  const int32_t d0 = NearestPartDistance(0, pitch, musicTime, after);
  const int32_t d1 = NearestPartDistance(1, pitch, musicTime, after);
  if (d0 >= 0 && d1 >= 0) return d0 < d1 ? 1 : 2;
  if (d0 >= 0) return 1;
  if (d1 >= 0) return 2;
  const int32_t m = (s.middlePitch[0] + s.middlePitch[1]) / 2;
  if (s.middlePitch[0] >= s.middlePitch[1]) return pitch >= m ? 1 : 2;
  return pitch >= m ? 2 : 1;
}

void MidiInput(const InputQueueItem& item) {
  FollowerState& s = State();
  const int32_t now = Now();
  const bool signal = item.data1 == kSignalPseudoPitch;
  if (!signal) SaveAutoStartChord(item, now);
  if (s.autoStarted) return;
  const int32_t musicNow = GetMusicTime();
  const int32_t packed = PackMessage(item.status, item.data1, item.data2);
  if (s.tracking) {
    int32_t part = CheckForMatch(item, now);
    if (part > 0) {
      Callback(kKvNoteHandled, now, s.chords[s.lastMatchedChord].time, packed);
    } else {
      Callback(kKvNoteHandled, now, -1, packed);
      if (!signal && s.jump != 0 && !s.blocked && s.followSoloist) CheckForAutoStart(musicNow, item, now);
    }
    if (item.status == 0x90 && item.data1 <= 127 && item.data2 != 0) {
      if (part == 0) part = FindNearbyNote(item.data1, musicNow);
      Callback(kKvSoloistEvent, item.timeStamp, packed, part);
      s.partOfNote[item.data1] = static_cast<uint8_t>(part);
    } else {
      LOGf("Not saving event in performance: %x/%d/%d", item.status, item.data1, item.data2);
    }
  } else if (!signal && s.autoStartAllowed && !s.chords.empty()) {
    CheckForAutoStart(musicNow, item, now);
  }
}

}  // namespace

// One raw input from the queue: sorted here, under the engine's guard, because sorting reads the
// score and the model.
void ProcessQueuedInput(const InputQueueItem& raw) {
  FollowerState& s = State();
  if (!s.tracking) {
    s.refMusicTime = raw.hostMusicTime;
    if (!s.autoStartAllowed) return;
  }
  InputQueueItem item = raw;
  item.status &= 0xF0;
  const bool isController = item.status == 0xB0;
  const bool isNoteOn = item.status == 0x90 && item.data2 != 0;
  const bool signal =
      (s.specialSignal >= 256 && isController && item.data1 == s.specialSignal - 256) ||
      (s.specialSignal >= 0 && s.specialSignal < 128 && isNoteOn && item.data1 == s.specialSignal);
  if (s.tracking && !signal && !IsThereANoteHere(SaturatingAdd(int64_t{GetMusicTime()} + 1))) {
    item.kind = 1;
  } else if (isNoteOn) {
    item.kind = 0;
  } else if (signal) {
    item.kind = 0;
    item.data1 = kSignalPseudoPitch;
    item.status = 0x90;
  } else {
    item.kind = 1;
  }

  if (item.kind == 0) {
    MidiInput(item);
    return;
  }
  const int32_t packed = PackMessage(item.status, item.data1, item.data2);
  if ((item.status == 0x80 || item.status == 0xA0) && item.data1 <= 127)
    Callback(kKvSoloistEvent, item.timeStamp, packed, s.partOfNote[item.data1]);
  else if (item.status == 0xB0 || item.status == 0xE0 || item.status == 0xD0 || item.status == 0xC0)
    Callback(kKvSoloistEvent, item.timeStamp, packed, 1);
}

}  // namespace kelvo

using namespace kelvo;

uint64_t kvDroppedInputCount() { return QueueDropped(); }

uint8_t kvMidiInput(const uint8_t message[3], int32_t timeStamp, int32_t hostMusicTime) {
  if (message == nullptr || !SignedInFlag().load(std::memory_order_relaxed)) return 0;
  // Only channel messages with 7-bit data: a data byte of 0x80 or more could pass for a matched
  // note, for the signal's pseudo note, or index past the 128-entry tables.
  if (message[0] < 0x80 || message[0] >= 0xF0 || message[1] >= 0x80 || message[2] >= 0x80) return 1;
  InputQueueItem item;
  item.status = message[0];
  item.data1 = message[1];
  item.data2 = message[2];
  item.hostMusicTime = hostMusicTime;
  item.timeStamp = timeStamp;
  if (!QueueAppend(item)) return 0;
  TryEnterAndDrain();
  return 1;
}
