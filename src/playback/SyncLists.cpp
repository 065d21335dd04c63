/*
 * Precomputes a whole run of timed MIDI sync messages and finds the entry at which playing joins
 * it. Beat clock walks the click grid and interpolates between clicks; time code spreads each
 * position over eight quarter-frame messages, with a running counter for drop-frame and second by
 * second for the other rates. Each builder reserves its estimated length first, fills the list in
 * time order and leaves the choice of start to FindStart. A result of -1 always comes with an
 * empty list, so no partial stream is left behind.
 */
#include "playback/SyncLists.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "app/Logging.h"

SmpteTime gLastSMPTE;

namespace {
// Packs both numbers low byte first, bar in bytes 0 and 1, beat in bytes 2 and 3. Bar 300 (0x012C)
// is stored as 0x2C, 0x01.
void SetWord(SyncEntry& entry, int16_t bar, int16_t beat) {
  entry.message[0] = static_cast<uint8_t>(bar & 0xFF);
  entry.message[1] = static_cast<uint8_t>((bar >> 8) & 0xFF);
  entry.message[2] = static_cast<uint8_t>(beat & 0xFF);
  entry.message[3] = static_cast<uint8_t>((beat >> 8) & 0xFF);
}

// The data byte holds the piece number in its high half and the value in its low half: piece 3
// with value 2 gives 0x32. FindStart relies on this layout to recognise piece 1.
SyncEntry QuarterFrame(int32_t time, int piece, int nibble) {
  SyncEntry entry;
  entry.time = time;
  entry.message[0] = 0xF1;
  entry.message[1] = static_cast<uint8_t>((piece << 4) | (nibble & 0x0F));
  return entry;
}

// Even pieces carry the low four bits of a field and odd pieces the rest. For 45 seconds (0x2D),
// piece 2 carries 13 and piece 3 carries 2.
int Nibble(int piece, const SmpteTime& at, int rateBits) {
  switch (piece) {
    case 0:
      return at.frames & 0x0F;
    case 1:
      return at.frames >> 4;
    case 2:
      return at.seconds & 0x0F;
    case 3:
      return at.seconds >> 4;
    case 4:
      return at.minutes & 0x0F;
    case 5:
      return at.minutes >> 4;
    case 6:
      return at.hours & 0x0F;
    default:
      // One bit of the hour is enough because SmpteAt stops at 31. The rate sits above it: hour 17
      // with rateBits 6 gives 1 + 6 = 7.
      return ((at.hours >> 4) & 1) + rateBits;
  }
}

// The first entry at or after `from` that is due at or after musicTime, then the first piece-1
// quarter frame from there (or, for beat clock, that entry itself).
int32_t FindStart(const std::vector<SyncEntry>& list, int32_t from, int32_t musicTime, bool timeCode) {
  // An index of 0 or more is already a chosen place and musicTime is then ignored; only a negative
  // one starts the search by time.
  size_t i = from >= 0 ? static_cast<size_t>(from) : 0;
  if (from < 0) {
    while (i < list.size() && list[i].time < musicTime) ++i;
  }
  if (timeCode) {
    while (i < list.size() && (list[i].message[1] & 0xF0) != 0x10) ++i;
  }
  return i < list.size() ? static_cast<int32_t>(i) : -1;
}

// Turns a failed allocation into false, so that an overlong list means playing without sync
// instead of an exception leaving the builder.
bool Reserve(std::vector<SyncEntry>& list, int64_t n) {
  list.clear();
  try {
    list.reserve(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Music time to the position a quarter-frame run reports: the frame is rounded up only when more
// than half of it has passed.
SmpteTime PositionOf(int32_t t, int32_t fps) {
  // At 30 fps, 510 ms is 15.3 frames and stays 15, while 525 ms is 15.75 and becomes 16. At 990 ms
  // the result is 30, which SmpteAt carries into the next second.
  double frames = (t % 1000) / 1000.0 * fps;
  int32_t f = static_cast<int32_t>(frames);
  if (frames - f > 0.5) ++f;
  return SmpteAt(t / 1000, f, fps);
}

int32_t BuildDropFrameList(int32_t endTime, int32_t musicTime, std::vector<SyncEntry>& list) {
  const double period = 1000.0 / 119.88;  // one quarter frame at 29.97 frames per second
  // An upper estimate: 1000 ms gives 121, while the loop makes 120 entries, the last at 993 ms.
  // Reaching the limit before endTime therefore means the list was cut.
  int64_t n = static_cast<int64_t>(endTime / period + 2.0);
  bool cut = n > kMaxSyncEntries;
  if (cut) n = kMaxSyncEntries;
  if (n <= 0 || !Reserve(list, n)) return -1;
  int hours = 0, minutes = 0, seconds = 0, frames = 0;
  for (int64_t i = 0;; ++i) {
    // Computed from the index each time instead of by adding rounded steps, so the rounding error
    // stays within half a millisecond over any length.
    int32_t t = static_cast<int32_t>(i * period + 0.5);
    if (t >= endTime) break;
    if (i >= n) {
      LOGf("Ran out of buffer space at %d/%d", t, endTime);
      break;
    }
    int piece = static_cast<int>(i % 8);
    SmpteTime at{static_cast<uint8_t>(hours), static_cast<uint8_t>(minutes), static_cast<uint8_t>(seconds),
                 static_cast<uint8_t>(frames)};
    list.push_back(QuarterFrame(t, piece, Nibble(piece, at, 4)));
    // Eight quarter frames last two frames, so the position moves on by two after piece 7 and
    // stays fixed for all eight pieces before that.
    if (piece == 7) {
      auto advance = [&] {
        frames += 2;
        if (frames >= 30) {
          frames -= 30;
          if (++seconds == 60) {
            seconds = 0;
            if (++minutes == 60) {
              minutes = 0;
              ++hours;
            }
          }
        }
      };
      // From 0:59 frame 28 this gives 1:00 frame 0, and the loop below moves on to frame 2. From
      // 9:59 frame 28 it gives 10:00 frame 0, which stands.
      advance();
      // Frames 0 and 1 are skipped at the start of every minute except each tenth.
      while (frames <= 1 && seconds == 0 && minutes % 10 != 0) advance();
    }
  }
  return FindStart(list, -1, musicTime, true);
}
}  // namespace

SmpteTime SmpteAt(int32_t second, int32_t frame, int32_t fps) {
  // Only a frame count of exactly fps carries. PositionOf cannot exceed it, since it passes less
  // than a second of frames, rounded.
  if (frame == fps) {
    frame = 0;
    ++second;
  }
  int32_t minutes = second / 60;
  int32_t hours = std::min(minutes / 60, 31);
  return SmpteTime{static_cast<uint8_t>(hours), static_cast<uint8_t>(minutes % 60),
                   static_cast<uint8_t>(second % 60), static_cast<uint8_t>(frame)};
}

int32_t FramesPerSecond(int32_t syncType) {
  switch (syncType) {
    case kSyncMtc24:
      return 24;
    case kSyncMtc25:
      return 25;
    case kSyncMtc30Drop:
    case kSyncMtc30:
      return 30;
    default:
      return 0;
  }
}

int32_t BuildBeatClockList(const std::vector<ClickEntry>& clicks, int32_t musicTime,
                           std::vector<SyncEntry>& list) {
  list.clear();
  if (clicks.empty()) return -1;
  // The extra one is the clock on the last click itself: a grid ending at sixteenth 16 gives 97
  // clocks, numbered 0 to 96.
  int64_t n = int64_t{clicks.back().sixteenths} * 6 + 1;
  bool cut = n > kMaxSyncEntries;
  if (cut) n = kMaxSyncEntries;
  if (n <= 0 || !Reserve(list, n)) return -1;
  // Only moves forward, as k does, so the grid is walked once. Clicks that share a sixteenth are
  // passed over together.
  size_t segment = 0;
  for (int64_t k = 0; k < n; ++k) {
    while (segment + 1 < clicks.size() && int64_t{clicks[segment + 1].sixteenths} * 6 <= k) ++segment;
    const ClickEntry& c = clicks[segment];
    SyncEntry entry;
    if (segment + 1 < clicks.size()) {
      const ClickEntry& d = clicks[segment + 1];
      // Both values count clocks. Between a click at sixteenth 0, 0 ms and one at sixteenth 4, 500
      // ms, the span is 24 and clock 6 falls at 125 ms.
      double span = 6.0 * (double(d.sixteenths) - double(c.sixteenths));
      double offset = double(k) - 6.0 * double(c.sixteenths);
      // A damaged grid (clicks out of order) must not divide by zero or leave the int32 range.
      double t = span > 0 ? (double(d.time) - double(c.time)) * offset / span + double(c.time) + 0.5 : c.time;
      entry.time = static_cast<int32_t>(std::clamp(t, double(INT32_MIN), double(INT32_MAX)));
    } else {
      entry.time = c.time;
    }
    SetWord(entry, c.bar, c.beat);
    list.push_back(entry);
  }
  if (cut) LOGf("Ran out of buffer space at %d/%d", list.back().time, clicks.back().time);
  int32_t start = FindStart(list, -1, musicTime, false);
  if (start < 0) list.clear();
  return start;
}

int32_t BuildTimeCodeList(int32_t syncType, int32_t endTime, SmpteTime lastSMPTE, int32_t musicTime,
                          std::vector<SyncEntry>& list) {
  list.clear();
  int32_t fps = FramesPerSecond(syncType);
  if (fps == 0 || endTime <= 0) return -1;
  if (syncType == kSyncMtc30Drop) {
    int32_t start = BuildDropFrameList(endTime, musicTime, list);
    if (start < 0) list.clear();
    return start;
  }
  const int rateBits = 2 * syncType;  // rate code 0, 1 or 3 in the two bits above the hour's bit 4
  // A group of eight covers two frames, so all groups begin on frames of one parity. At 25 fps
  // that parity flips every second, hence the seconds in the test. When lastSMPTE has the other
  // parity, the run is shifted by one frame; otherwise no group could match it.
  bool oddPhase = fps == 25 ? ((lastSMPTE.seconds ^ lastSMPTE.frames) & 1) != 0 : (lastSMPTE.frames & 1) != 0;
  double phase = oddPhase ? 1000.0 / fps : 0.0;
  // One second of quarter frames per started second of the piece, so that a piece of 1.4 s gets
  // two seconds' worth and one under half a second still gets its own.
  int64_t seconds = (int64_t{endTime} + 999) / 1000;
  int64_t n = seconds * fps * 4;
  if (n > kMaxSyncEntries) n = kMaxSyncEntries;
  if (!Reserve(list, n)) return -1;

  int32_t resync = -1;
  SmpteTime at;
  int32_t t = 0;
  for (int64_t s = 0; s * 1000 < endTime && static_cast<int64_t>(list.size()) < n; ++s) {
    for (int b = 0; b < 4 * fps && static_cast<int64_t>(list.size()) < n; ++b) {
      int32_t c = static_cast<int32_t>(double(b) / (4.0 * fps) * 1000.0 + phase + 0.5);
      if (c < 0) c = 0;
      // The shift can push the last entries of a second past its end. Holding them at 999 keeps
      // the times from running backwards when the next second begins.
      if (c > 999) c = 999;
      t = static_cast<int32_t>(s * 1000 + c);
      if (t > endTime) break;
      // Counted over the whole list, not from b, because a second need not hold whole groups: at
      // 25 fps it has 100 entries, so the next second begins with piece 4.
      int piece = static_cast<int>(list.size() % 8);
      if (piece == 0) {
        at = PositionOf(t, fps);
        // Only the first match counts. It is the index of a piece 0, from which FindStart steps on
        // to the piece 1 after it.
        if (resync < 0 && at == lastSMPTE) resync = static_cast<int32_t>(list.size());
      }
      list.push_back(QuarterFrame(t, piece, Nibble(piece, at, rateBits)));
    }
  }
  if (static_cast<int64_t>(list.size()) >= n && t < endTime)
    LOGf("Ran out of buffer space at %d/%d", t, endTime);
  int32_t start = FindStart(list, resync, musicTime, true);
  if (start < 0) list.clear();
  return start;
}
