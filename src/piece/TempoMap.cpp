// The tempo list, click-to-millisecond conversion and the beat grid.
#include "piece/TempoMap.h"

#include <algorithm>
#include <climits>
#include <new>

#include "app/Logging.h"
#include "piece/LoadFile.h"
#include "piece/PieceGlobals.h"

namespace {

constexpr int32_t kDefaultMicrosecondsPerQuarter = 500000;

// A file can place its last event billions of clicks in; the grid stops growing long before memory
// does. Real music stays far below either limit (32767 bars is 18 hours of 4/4 at 120 per minute).
constexpr size_t kMaximumBeats = size_t{1} << 20;
constexpr int kMaximumBars = INT16_MAX;

int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int16_t DecimalDigits(int value) {
  int16_t digits = 1;
  while (value >= 10 && digits < 4) {
    value /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

namespace {

// Entries before the sentinel: the sentinel is never a base, so a click beyond every real entry
// counts from the last real one.
size_t RealTempoEntries(const std::vector<TempoEntry>& tempos) {
  size_t real = tempos.size();
  if (real > 0 && tempos[real - 1].clicks == INT32_MAX) --real;
  return real;
}

// ms of `clicks`, given the index of the first entry at or after it.
int32_t MillisecondsFrom(const std::vector<TempoEntry>& tempos, size_t index, int64_t clicks,
                         int32_t division) {
  double baseUsecs = 0;
  double baseClicks = 0;
  double perQuarter = kDefaultMicrosecondsPerQuarter;
  if (index > 0) {
    const TempoEntry& base = tempos[index - 1];
    baseUsecs = static_cast<double>(base.usecs);
    baseClicks = base.clicks;
    perQuarter = static_cast<uint32_t>(base.microsecondsPerQuarter);
  }
  double usecs = baseUsecs + (perQuarter / division) * (static_cast<double>(clicks) - baseClicks);
  double ms = usecs / 1000.0 + 0.5;
  if (!(ms > 0)) return 0;
  if (ms >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(ms);
}

}  // namespace

int32_t ClickCountToMilliseconds(int64_t clicks, const std::vector<TempoEntry>& tempos, int32_t division) {
  if (division <= 0) division = 1;
  const size_t real = RealTempoEntries(tempos);
  size_t i = 0;
  while (i < real && tempos[i].clicks < clicks) ++i;
  return MillisecondsFrom(tempos, i, clicks, division);
}

MillisecondsCursor::MillisecondsCursor(const std::vector<TempoEntry>& tempos, int32_t division)
    : tempos_(tempos), division_(division <= 0 ? 1 : division), real_(RealTempoEntries(tempos)) {}

int32_t MillisecondsCursor::operator()(int64_t clicks) {
  if (clicks < last_) index_ = 0;
  last_ = clicks;
  while (index_ < real_ && tempos_[index_].clicks < clicks) ++index_;
  return MillisecondsFrom(tempos_, index_, clicks, division_);
}

void AddTempoEvent(std::vector<TempoEntry>& tempos, int32_t clicks, int32_t microsecondsPerQuarter,
                   int32_t division) {
  if (division <= 0) division = 1;
  if (tempos.empty()) {
    if (clicks == 0) {
      tempos.push_back({0, 0, microsecondsPerQuarter});
      return;
    }
    tempos.push_back({0, 0, kDefaultMicrosecondsPerQuarter});
  }
  const TempoEntry& previous = tempos.back();
  int64_t span = static_cast<int64_t>(clicks) - previous.clicks;
  int64_t usecs = previous.usecs +
                  (span * static_cast<uint32_t>(previous.microsecondsPerQuarter) + division / 2) / division;
  tempos.push_back({clicks, usecs, microsecondsPerQuarter});
}

int BuildBeatGrid(Piece& piece, int32_t lastNoteOnTime) {
  const int32_t division = piece.division;
  std::vector<MeterEntry>& meters = piece.metersHandle;
  // The sentinel (last entry) is never current: its clicks stand for "no further meter".
  const size_t realMeters = meters.empty() ? 0 : meters.size() - 1;
  // A beat must be at least one click long, or the grid would never reach the end.
  for (size_t i = 0; i < realMeters; ++i) {
    const MeterEntry& meter = meters[i];
    if (meter.denominatorPower > 6 || ((division * 4) >> meter.denominatorPower) <= 0) {
      LOGf("Unusual meter %d/2^%d at %d", meter.numerator, meter.denominatorPower, meter.clicks);
      return kLoadUnusualMeter;
    }
  }

  std::vector<ClickEntry>& grid = piece.clickTrackHandle;
  try {
    grid.clear();
    grid.push_back({0, 1, 1, 0});
    int numerator = 4;
    int denominatorPower = 2;
    size_t next = 0;
    if (realMeters > 0 && meters[0].clicks == 0) {
      numerator = meters[0].numerator;
      denominatorPower = meters[0].denominatorPower;
      next = 1;
    }
    // The digit counts belong to the open piece until this one is complete: a grid that fails
    // leaves them alone.
    int16_t beatDigits = numerator > 9 ? 2 : 1;
    int64_t position = 0;
    MillisecondsCursor toMs(piece.temposHandle, division);
    int bar = 1;
    int beat = 1;
    bool extraBar = false;
    for (;;) {
      if (next < realMeters && position >= meters[next].clicks) {
        numerator = meters[next].numerator;
        denominatorPower = meters[next].denominatorPower;
        if (numerator > 9) beatDigits = 2;
        ++next;
        continue;
      }
      position += (division * 4) >> denominatorPower;
      if (++beat > numerator) {
        beat = 1;
        ++bar;
      }
      if (grid.size() >= kMaximumBeats || bar > kMaximumBars) {
        LOGf("Beat grid too long: %d bars", bar);
        grid.clear();
        return kLoadOutOfMemory;
      }
      int32_t time = toMs(position);
      grid.push_back({time, static_cast<int16_t>(bar), static_cast<int16_t>(beat),
                      SaturateToInt32(position * 4 / division)});
      if (beat == 1 && (time >= piece.endTime || extraBar)) {
        // A note-on on the closing downbeat would sit on the entry later steps take for the end;
        // give it one more bar.
        if (!extraBar && lastNoteOnTime >= 0 && time <= lastNoteOnTime) {
          extraBar = true;
          continue;
        }
        gBeatDigits = beatDigits;
        gBarDigits = DecimalDigits(bar);
        piece.endTime = time;
        break;
      }
    }
    grid.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    grid.clear();
    return kLoadOutOfMemory;
  }

  MillisecondsCursor keysToMs(piece.temposHandle, division);
  for (KeySignatureEntry& key : piece.keySignatureHandle) key.time = keysToMs(key.time);
  MillisecondsCursor metersToMs(piece.temposHandle, division);
  for (size_t i = 0; i < realMeters; ++i) meters[i].time = metersToMs(meters[i].clicks);
  return kLoadOk;
}
