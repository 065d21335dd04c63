#include <gtest/gtest.h>

#include "PieceBuilder.h"
#include "time/AutoQuantize.h"
#include "time/Grid.h"
#include "time/OnsetPatterns.h"

namespace {

struct Region {
  int32_t start, end, tuplet, resolution;
  bool operator==(const Region&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Region& r) {
  return os << "[" << r.start << "," << r.end << ") tuplet " << r.tuplet << " resolution " << r.resolution;
}

// The Quantization regions of track 0: begin nodes with their end nodes right after the begin.
std::vector<Region> Regions(const Piece& piece) {
  std::vector<Region> regions;
  const auto nodes = MarkerNodes(piece);
  for (const SVRMarker* m : nodes) {
    if (m->kind != MarkerKind::Quantization || m->endTime < 0) continue;
    EXPECT_EQ(m->args[0], 0);
    EXPECT_EQ(m->args[1], -1);
    regions.push_back({m->time, m->endTime, m->args[2], m->args[3]});
  }
  // Every begin has its end node at its end time.
  for (const Region& r : regions) {
    bool found = false;
    for (const SVRMarker* m : nodes) {
      found |= m->kind == MarkerKind::Quantization && m->endTime == -1 && m->time == r.end &&
               m->args[2] == r.tuplet && m->args[3] == r.resolution;
    }
    EXPECT_TRUE(found) << r;
  }
  return regions;
}

TEST(OnsetPatterns, TolerancesAndOrder) {
  EXPECT_EQ(EighthDuplets.Tolerance(), 50);
  EXPECT_EQ(SixteenthDuplets.Tolerance(), 25);
  EXPECT_EQ(ThirtysecondDuplets.Tolerance(), 13);
  EXPECT_EQ(EighthTriplets.Tolerance(), 33);
  EXPECT_EQ(SixteenthTriplets.Tolerance(), 17);
  struct Case {
    std::vector<int> onsets;
    const OnsetPattern* match;
  } cases[] = {
      {{0, 500}, &EighthDuplets},
      {{0, 334, 666}, &EighthTriplets},
      {{0, 250, 750}, &SixteenthDuplets},
      {{0, 130}, &ThirtysecondDuplets},  // 13 from 125; too far for eighths and sixteenths
      {{0, 167, 500}, &SixteenthTriplets},
      {{0, 60}, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchOnsetPattern(c.onsets), c.match);
}

TEST(AutoQuantize, WritesRegionsForTheCoarsestFittingGrid) {
  struct Case {
    const char* name;
    std::vector<int32_t> onsets;
    std::vector<Region> regions;
  } cases[] = {
      {"eighths all through", {0, 250, 500, 750, 1000, 1250, 1500, 1750}, {{0, 2000, Duplet, Eighth}}},
      {"thirty-seconds need no marker", {0, 65, 500, 565}, {}},
      // Triplets end at an empty beat; duplets start again at the next note.
      {"triplets, rest, eighths",
       {0, 167, 333, 1000, 1250},
       {{0, 500, Triplet, Eighth}, {1000, 2000, Duplet, Eighth}}},
      // Duplet regions run on through empty beats.
      {"eighths, rest, eighths", {0, 250, 1000, 1250}, {{0, 2000, Duplet, Eighth}}},
      {"eighths then sixteenths",
       {0, 250, 500, 625, 750},
       {{0, 500, Duplet, Eighth}, {500, 2000, Duplet, Sixteenth}}},
      // A note in the last twentieth of an empty beat belongs to the next beat.
      {"early note", {490, 750}, {{500, 2000, Duplet, Eighth}}},
  };
  for (const Case& c : cases) {
    auto f = PieceBuilder::AsLoaded();
    for (int32_t t : c.onsets) f.note(0, t, t + 20, 60);
    auto piece = f.end(1900).build();
    ASSERT_EQ(piece->clickTrackHandle.back().time, 2000) << c.name;
    ASSERT_TRUE(AutoQuantize(*piece, 0));
    EXPECT_EQ(Regions(*piece), c.regions) << c.name;
    EXPECT_TRUE(piece->trackDataHandle[0].autoQuantized);
    EXPECT_TRUE(piece->settingsChanged);
  }
}

TEST(AutoQuantize, ResolutionFollowsTheBeatNote) {
  // 6/8: eighth-note beats of 250 ms; eighths against them are sixteenths of a quarter-note beat.
  auto f = PieceBuilder::AsLoaded();
  f.meter(0, 6, 3).end(1400);
  for (int32_t t = 0; t < 1500; t += 125) f.note(0, t, t + 20, 60);
  auto piece = f.build();
  ASSERT_TRUE(AutoQuantize(*piece, 0));
  EXPECT_EQ(Regions(*piece), (std::vector<Region>{{0, 1500, Duplet, Sixteenth}}));
}

TEST(AutoQuantize, ChordsCountOnceAndTracksWithMarkersAreOnlyFlagged) {
  auto f = PieceBuilder::AsLoaded();
  f.note(0, 0, 100, 60).note(0, 0, 100, 64).note(0, 250, 300, 60).end(1900);
  auto piece = f.build();
  ASSERT_TRUE(AutoQuantize(*piece, 0));
  EXPECT_EQ(Regions(*piece), (std::vector<Region>{{0, 2000, Duplet, Eighth}}));

  auto marked = PieceBuilder::AsLoaded()
                    .note(0, 0, 100, 60)
                    .note(0, 167, 200, 60)
                    .marker(0, 2000, MarkerKind::Quantization, {0, -1, Duplet, Sixteenth})
                    .end(1900)
                    .build();
  ASSERT_TRUE(AutoQuantize(*marked, 0));
  EXPECT_EQ(MarkerNodes(*marked).size(), 1u);
  EXPECT_TRUE(marked->trackDataHandle[0].autoQuantized);
  EXPECT_TRUE(marked->settingsChanged);
}

TEST(AutoQuantize, RefusesTracksThatDoNotExist) {
  auto piece = PieceBuilder::AsLoaded(2).note(0, 0, 100, 60).build();
  EXPECT_FALSE(AutoQuantize(*piece, -1));
  EXPECT_FALSE(AutoQuantize(*piece, 2));  // the spare record is not a track
  EXPECT_FALSE(piece->settingsChanged);
}

}  // namespace
