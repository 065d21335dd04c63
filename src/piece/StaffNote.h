// One note of a staff note array: the solo part as the follower, the notation, the piano roll and
// the keyboard all see it. Score submission fills the piece's two arrays (upper and lower staff).
#pragma once

#include <cstdint>

struct StaffNote {
  int32_t start = 0;          // quantized start, music time (ms)
  int32_t end = 0;            // quantized end, music time (ms)
  int16_t beat = 0;           // beat index of the start (index into the piece's click track)
  int8_t tick = 0;            // beat ticks of the start, 0..23
  uint8_t pitch = 0;          // note number plus the piece's transposeKeyboardPlays, kept in 8 bits
  int16_t durationBeats = 0;  // whole beats of the notated duration
  int8_t durationTicks = 0;   // remaining beat ticks of the duration, 0..23
  uint8_t velocity = 0;       // note-on velocity, or 0 when velocities were not asked for
};
