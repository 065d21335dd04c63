/*
 * Tests a beat's onsets against each pattern in turn and returns the first that fits them all.
 * Onsets 0, 333, 667 fail the three duplet grids (333 is 42 from 375, tolerance 13) and match
 * EighthTriplets.
 */
#include "time/OnsetPatterns.h"

#include <cstdlib>

#include "time/Grid.h"

int OnsetPattern::Tolerance() const {
  // Finer grids get less slack: 500 gives 50, 333 gives 33, 125 gives 13.
  return positions.size() > 1 ? static_cast<int>(positions[1] * 0.1 + 0.5) : 0;
}

const OnsetPattern EighthDuplets{Eighth, Duplet, 2, {0, 500, 1000}};
const OnsetPattern EighthTriplets{Eighth, Triplet, 3, {0, 333, 667, 1000}};
const OnsetPattern SixteenthDuplets{Sixteenth, Duplet, 4, {0, 250, 500, 750, 1000}};
const OnsetPattern SixteenthTriplets{Sixteenth, Triplet, 6, {0, 167, 333, 500, 667, 833, 1000}};
const OnsetPattern ThirtysecondDuplets{Thirtysecond, Duplet, 8, {0, 125, 250, 375, 500, 625, 750, 875, 1000}};

// The closing null ends the loop in MatchOnsetPattern, so it must stay last.
const OnsetPattern* const sMatchSets[] = {&EighthDuplets,  &SixteenthDuplets,  &ThirtysecondDuplets,
                                          &EighthTriplets, &SixteenthTriplets, nullptr};

namespace {

bool Fits(const OnsetPattern& pattern, std::span<const int> onsets) {
  const int tolerance = pattern.Tolerance();
  for (int onset : onsets) {
    bool near = false;
    for (int16_t position : pattern.positions) {
      if (std::abs(onset - position) <= tolerance) {
        near = true;
        break;
      }
    }
    if (!near) return false;
  }
  return true;
}

}  // namespace

const OnsetPattern* MatchOnsetPattern(std::span<const int> onsets) {
  for (const OnsetPattern* const* set = sMatchSets; *set; ++set) {
    if (Fits(**set, onsets)) return *set;
  }
  return nullptr;
}
