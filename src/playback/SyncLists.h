// The generated sync streams for the Send Sync output: MIDI beat clock (24 clocks per quarter note,
// following the beat grid) and MIDI time code quarter frames at 24, 25, 30 drop-frame and 30 frames
// per second. Built on the user-interface thread when playing starts; pure functions of their inputs.
#pragma once

#include <cstdint>
#include <vector>

#include "piece/Piece.h"
#include "playback/PlayPackets.h"

// `syncType` setting values.
constexpr int32_t kSyncBeatClock = -1;
constexpr int32_t kSyncMtc24 = 0;
constexpr int32_t kSyncMtc25 = 1;
constexpr int32_t kSyncMtc30Drop = 2;
constexpr int32_t kSyncMtc30 = 3;

// A time-code position.
struct SmpteTime {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t frames = 0;
  bool operator==(const SmpteTime&) const = default;
};

// The last full-frame time-code position sent; the time-code list aligns to it. Written by the
// position module (SendManualPositionChangeMessage), read when the list is built. UI thread.
extern SmpteTime gLastSMPTE;

// The position `frame` frames into whole second `second` (not negative) at fps frames per second:
// a frame count of fps carries into the next second, and hours stop at 31 (their five bits).
SmpteTime SmpteAt(int32_t second, int32_t frame, int32_t fps);

// Frames per second of a time-code sync type (24, 25, 30, 30); 0 for beat clock or an unknown type.
int32_t FramesPerSecond(int32_t syncType);

// Lists are never built longer than this many entries (a damaged file's absurd length must not take
// all memory); a list cut here is logged and played as far as it goes.
constexpr int64_t kMaxSyncEntries = int64_t{1} << 24;

// Beat clock: clocks at 6 per sixteenth from the first click to the last, timed by linear
// interpolation between clicks. Returns the index of the first clock at or after musicTime, or -1
// when there is none (the list is then emptied).
int32_t BuildBeatClockList(const std::vector<ClickEntry>& clicks, int32_t musicTime,
                           std::vector<SyncEntry>& list);

// Time code quarter frames for the piece's whole length (endTime ms). For 24, 25 and 30 fps the
// frames are phased to lastSMPTE (the last full-frame position sent) and playing resumes at the
// quarter frame whose position equals it; otherwise at the first entry at or after musicTime. The
// start is always a piece-1 quarter frame (data 0x10..0x1F). Returns the start index or -1 (list
// emptied).
int32_t BuildTimeCodeList(int32_t syncType, int32_t endTime, SmpteTime lastSMPTE, int32_t musicTime,
                          std::vector<SyncEntry>& list);
