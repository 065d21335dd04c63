#include "time/Grid.h"

#include <algorithm>
#include <cstdint>

int GridStepTicks(int beatExponent, int tuplet, int resolution) {
  // Marker arguments come from files: keep the arithmetic in range whatever they hold.
  const int shift = static_cast<int>(std::clamp<int64_t>(int64_t{resolution} + 2 - beatExponent, -1, 2));
  const int step24 = shift >= 0 ? kBeatTicks >> shift : kBeatTicks << 1;
  if (resolution > Sixteenth) tuplet = Duplet;
  return tuplet != Duplet ? step24 / 3 : step24 / 2;
}

int SnapBeatTicks(float rawTicks, int step) {
  if (step <= 0) return static_cast<int>(rawTicks);
  return static_cast<int>(rawTicks / static_cast<float>(step) + 0.5f) * step;
}
