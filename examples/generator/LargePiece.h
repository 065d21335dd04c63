// A large generated piece for the speed and memory measurements: 16 tracks of sixteenth notes, about
// one million channel events in all, with a tempo change every 32 bars, running past 71 minutes (where
// microsecond sums leave 32 bits). Deterministic: a fixed linear congruential sequence picks the keys.
#pragma once

#include <cstdint>
#include <string>

#include "piece/WriteFile.h"

namespace examples {

inline SmfFile LargePiece(int trackCount = 16, int notesPerTrack = 31250) {
  constexpr int kDivision = 480;
  constexpr int kSixteenth = kDivision / 4;
  constexpr int64_t kBar = 4 * kDivision;
  SmfFile file;
  file.format = 1;
  file.division = kDivision;
  file.conductor.name = "Large generated piece";
  file.conductor.events = {SmfMeter(0, 4, 2), SmfKeySignature(0, 0, false)};
  const int64_t endTicks = int64_t{notesPerTrack} * kSixteenth;
  for (int64_t at = 0, i = 0; at < endTicks; at += 32 * kBar, ++i)
    file.conductor.events.push_back(SmfTempo(at, i % 2 == 0 ? 600000 : 560000));

  uint32_t state = 12345;
  for (int t = 0; t < trackCount; ++t) {
    SmfTrack track;
    track.name = "Track " + std::to_string(t + 1);
    const int channel = t % 16;
    track.events.reserve(2 * static_cast<size_t>(notesPerTrack) + 2);
    track.events.push_back(SmfProgram(0, channel, (t * 8) % 128));
    for (int n = 0; n < notesPerTrack; ++n) {
      state = state * 1664525u + 1013904223u;
      const int key = 36 + static_cast<int>((state >> 16) % 60);
      const int velocity = 40 + static_cast<int>((state >> 8) % 80);
      const int64_t start = int64_t{n} * kSixteenth;
      track.events.push_back(SmfNoteOn(start, channel, key, velocity));
      track.events.push_back(SmfNoteOn(start + kSixteenth - 10, channel, key, 0));
    }
    file.tracks.push_back(std::move(track));
  }
  return file;
}

}  // namespace examples
