#include <gtest/gtest.h>

#include <random>

#include "PieceBuilder.h"
#include "piece/PieceGlobals.h"
#include "time/BarBeatTick.h"
#include "time/Grid.h"

namespace {

// 4/4 at 500 ms a beat; the last event at 3900 closes the grid on bar 3, beat 1 (4000 ms).
std::unique_ptr<Piece> FourFour() { return PieceBuilder::AsLoaded().note(0, 0, 3900, 60).build(); }

// A one-beat pickup (1/4), then 4/4, then 6/8 from bar 3 (eighth-note beats of 250 ms).
std::unique_ptr<Piece> PickupAndMeterChanges() {
  return PieceBuilder::AsLoaded()
      .meter(0, 1, 2)
      .meter(480, 4, 2)
      .meter(480 + 1920, 6, 3)
      .note(0, 0, 4000, 60)
      .build();
}

TEST(BeatGridFixture, PickupBarAndSixEightHaveTheExpectedBeats) {
  auto piece = PickupAndMeterChanges();
  const auto& c = piece->clickTrackHandle;
  ASSERT_GE(c.size(), 12u);
  EXPECT_EQ(c[1].bar, 2);  // the pickup bar holds one beat
  EXPECT_EQ(c[1].time, 500);
  EXPECT_EQ(c[5].bar, 3);
  EXPECT_EQ(c[5].time, 2500);
  EXPECT_EQ(c[6].time, 2750);  // eighth-note beats from here
}

TEST(TimeToBeat, FindsTheLastClickAtOrBeforeTheTime) {
  auto piece = FourFour();
  ASSERT_EQ(piece->endTime, 4000);
  const int32_t last = static_cast<int32_t>(piece->clickTrackHandle.size()) - 1;
  struct Case {
    int32_t time;
    int32_t index;
  } cases[] = {{0, 0}, {499, 0}, {500, 1}, {750, 1}, {4000, last}, {4001, -1}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(TimeToBeat(piece.get(), c.time), c.index) << c.time;
  EXPECT_EQ(TimeToBeat(nullptr, 0), -1);
}

TEST(TimeToBeat, ExactOnALongGrid) {
  // 4,500 beats, past the sizes where a proportional first guess goes through floating point.
  auto piece = PieceBuilder::AsLoaded().note(0, 0, 2'250'000, 60).build();
  ASSERT_GT(piece->clickTrackHandle.size(), 3000u);
  EXPECT_EQ(TimeToBeat(piece.get(), 2'000'000), 4000);
  EXPECT_EQ(TimeToBeat(piece.get(), 1'999'999), 3999);
}

TEST(BarBeatToTime, ConvertsAcrossPickupsAndMeterChanges) {
  auto piece = PickupAndMeterChanges();
  struct Case {
    int32_t bar, beat, time;
  } cases[] = {
      {1, 1, 0},    {1, 2, -1},                // the pickup bar has one beat
      {2, 1, 500},  {2, 4, 2000}, {2, 5, -1},  // beat 5 falls into the next bar
      {3, 1, 2500}, {3, 6, 3750}, {0, 1, -1}, {1, 0, -1}, {-3, 1, -1}, {999, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BarBeatToTime(piece.get(), c.bar, c.beat), c.time) << c.bar << "/" << c.beat;
}

TEST(BarBeatToTime, NullPieceMeansTheOpenPiece) {
  ResetPieceGlobals();
  EXPECT_EQ(BarBeatToTime(nullptr, 1, 1), -1);
  gPiece = FourFour();
  EXPECT_EQ(BarBeatToTime(nullptr, 2, 2), 2500);
  ResetPieceGlobals();
}

TEST(BeatTicksToTime, InterpolatesWithinTheBeat) {
  auto piece = FourFour();
  const auto& clicks = piece->clickTrackHandle;
  EXPECT_EQ(BeatTicksToTime(clicks, 0, 12), 250);
  EXPECT_EQ(BeatTicksToTime(clicks, 0, 1), 21);  // (500 + 12) / 24
  EXPECT_EQ(BeatTicksToTime(clicks, 2, 0), 1000);
  EXPECT_EQ(BeatTicksToTime(clicks, 1, -1), 480);  // (-500 + 12) / 24 truncates toward zero
}

TEST(BeatTicksToTime, LastEntryHasNoFollowingBeatAndGivesItsOwnTime) {
  auto piece = FourFour();
  const auto& clicks = piece->clickTrackHandle;
  const int32_t last = static_cast<int32_t>(clicks.size()) - 1;
  EXPECT_EQ(BeatTicksToTime(clicks, last, 0), 4000);
  EXPECT_EQ(BeatTicksToTime(clicks, last, 12), 4000);
  EXPECT_EQ(BeatTicksToTime(clicks, last + 1, 0), -1);
  EXPECT_EQ(BeatTicksToTime(clicks, -1, 0), -1);
}

TEST(TimeToBeatsTicks, SnapsToTheGridInForce) {
  auto plain = FourFour();
  auto fiveLet = PieceBuilder::AsLoaded()
                     .note(0, 0, 3900, 60)
                     .marker(0, 2000, MarkerKind::Quantization, {0, -1, Tuplet5, Sixteenth})
                     .marker(2000, -1, MarkerKind::Quantization, {0, -1, Tuplet5, Sixteenth})
                     .build();
  auto sixEight = PickupAndMeterChanges();
  struct Case {
    const Piece* piece;
    int32_t time;
    int32_t beat, ticks;
  } cases[] = {
      {plain.get(), 500, 1, 0},           // exactly on a click
      {plain.get(), 250, 0, 12},          // thirty-second grid, step 3
      {plain.get(), 150, 0, 6},           // 7.2 ticks -> 6
      {plain.get(), 480, 1, 0},           // 96 % of the beat rounds to the next beat
      {fiveLet.get(), 150, 0, 8},         // every tuplet gives the triplet grid: sixteenth triplets, step 4
      {fiveLet.get(), 2150, 4, 6},        // past the region's end the default grid again
      {sixEight.get(), 2750 + 60, 6, 6},  // eighth-note beat: thirty-seconds are 6 ticks
  };
  for (const Case& c : cases) {
    const BeatPosition p = TimeToBeatsTicks(*c.piece, 0, c.time, 0);
    EXPECT_EQ(p.beat, c.beat) << c.time;
    EXPECT_EQ(p.ticks, c.ticks) << c.time;
  }
  // The start index is only a hint; times outside the grid are clamped into it.
  EXPECT_EQ(TimeToBeatsTicks(*plain, 0, 750, 7).beat, 1);
  EXPECT_EQ(TimeToBeatsTicks(*plain, 0, 99999, 0).beat, 8);
  EXPECT_EQ(TimeToBeatsTicks(*plain, 0, -5, 0).beat, 0);
}

TEST(TimeToBeatsTicks, IgnoredOrUnpairedQuantizationMarkersCoverNothing) {
  auto piece = PieceBuilder::AsLoaded()
                   .note(0, 0, 3900, 60)
                   .marker(0, 0, MarkerKind::Quantization, {0, -1, Triplet, Eighth})     // end not set
                   .marker(0, 2000, MarkerKind::Quantization, {1, -1, Triplet, Eighth})  // other track
                   .build();
  EXPECT_EQ(TimeToBeatsTicks(*piece, 0, 150, 0).ticks, 6);
  EXPECT_EQ(TimeToBeatsTicks(*piece, 1, 150, 0).ticks, 8);
  piece->markerList->next->flags = 1;
  EXPECT_EQ(TimeToBeatsTicks(*piece, 1, 150, 0).ticks, 6);
}

TEST(GridStepTicks, MatchesTheGridTable) {
  // Rows: beat-note exponent; columns: Eighth, Sixteenth, Thirtysecond, Sixtyfourth.
  const int duplets[3][4] = {{6, 3, 3, 3}, {12, 6, 3, 3}, {24, 12, 6, 3}};
  const int triplets[3][4] = {{4, 2, 3, 3}, {8, 4, 3, 3}, {16, 8, 6, 3}};
  for (int exponent = 1; exponent <= 3; ++exponent) {
    for (int resolution = 0; resolution < 4; ++resolution) {
      EXPECT_EQ(GridStepTicks(exponent, Duplet, resolution), duplets[exponent - 1][resolution]);
      for (int tuplet = Triplet; tuplet <= Tuplet11; ++tuplet) {
        EXPECT_EQ(GridStepTicks(exponent, tuplet, resolution), triplets[exponent - 1][resolution]);
      }
    }
  }
}

TEST(BarNumbering, DisplayedBarsFollowBarNumbering) {
  auto piece = FourFour();
  piece->barNumbering = 0;  // a pickup bar displays as 0
  EXPECT_EQ(DisplayBarNumber(*piece, 2), 1);
  EXPECT_EQ(InternalBarNumber(*piece, 1), 2);
  // The end of the piece shows as a beat of the last bar of music.
  EXPECT_EQ(DisplayClickIndex(*piece, 4000), 7);
  EXPECT_EQ(DisplayClickIndex(*piece, 5000), 7);
  EXPECT_EQ(DisplayClickIndex(*piece, 1200), 2);
  ASSERT_TRUE(SetMeasureOneAt(*piece, 2600));  // bar 2
  EXPECT_EQ(piece->barNumbering, 0);
  EXPECT_TRUE(piece->settingsChanged);
  ASSERT_TRUE(SetMeasureOneAt(*piece, 4000));  // clamped into bar 2
  EXPECT_EQ(DisplayBarNumber(*piece, 2), 1);
  EXPECT_EQ(DisplayBarNumber(*piece, 1), 0);
}

}  // namespace

namespace {

// The indexed look-up answers exactly as the walk over the marker list, overlapping, ignored and
// unpaired regions included.
TEST(QuantizationLookupScope, AnswersAsTheMarkerWalk) {
  std::mt19937 rng(7);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 50; ++round) {
    auto f = PieceBuilder::AsLoaded(3);
    f.note(0, 0, 3900, 60);
    int32_t time = 0;
    for (int k = pick(0, 25); k > 0; --k) {
      time += pick(0, 300);
      const int32_t kind = pick(0, 5) ? MarkerKind::Quantization : MarkerKind::Octave;
      const int32_t endTime = pick(0, 4) == 0 ? -1 : (pick(0, 5) == 0 ? 0 : time + pick(0, 1500));
      std::vector<int32_t> args{pick(-1, 2), -1, pick(0, 5), pick(0, 3)};
      if (pick(0, 8) == 0) args.resize(3);
      f.marker(time, endTime, kind, args);
    }
    auto piece = f.build();
    for (SVRMarker* m = piece->markerList.get(); m; m = m->next.get()) m->flags = pick(0, 6) == 0 ? 1 : 0;
    std::vector<GridChoice> walked;
    for (int32_t t = -10; t < 4000; t += 7) {
      for (int32_t track = -1; track < 3; ++track) walked.push_back(QuantizationInEffect(*piece, track, t));
    }
    const QuantizationLookupScope scope(*piece);
    size_t i = 0;
    for (int32_t t = -10; t < 4000; t += 7) {
      for (int32_t track = -1; track < 3; ++track, ++i) {
        const GridChoice indexed = QuantizationInEffect(*piece, track, t);
        ASSERT_EQ(indexed.tuplet, walked[i].tuplet) << "round " << round << " t " << t << " track " << track;
        ASSERT_EQ(indexed.resolution, walked[i].resolution) << "round " << round << " t " << t;
      }
    }
  }
}

}  // namespace
