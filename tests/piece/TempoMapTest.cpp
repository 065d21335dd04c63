// Clock time and the beat grid.
#include <gtest/gtest.h>

#include <climits>

#include "SmfFixture.h"
#include "piece/PieceGlobals.h"
#include "piece/TempoMap.h"

namespace {

std::vector<TempoEntry> Tempos(std::initializer_list<std::pair<int32_t, int32_t>> events, int32_t division) {
  std::vector<TempoEntry> tempos;
  for (auto [clicks, value] : events) AddTempoEvent(tempos, clicks, value, division);
  tempos.push_back({INT32_MAX, -1, 0});
  return tempos;
}

TEST(ClickCount, ConvertsThroughTheTempoList) {
  struct Row {
    std::vector<TempoEntry> tempos;
    int32_t division;
    int64_t clicks;
    int32_t ms;
  };
  const std::vector<Row> rows = {
      {{}, 480, 480, 500},
      {Tempos({}, 480), 480, 480, 500},
      {Tempos({{0, 600000}, {960, 300000}}, 480), 480, 960, 1200},
      {Tempos({{0, 600000}, {960, 300000}}, 480), 480, 1440, 1500},
      // The first tempo after click 0 gets 120 per minute in front of it.
      {Tempos({{960, 1000000}}, 480), 480, 960, 1000},
      {Tempos({{960, 1000000}}, 480), 480, 1440, 2000},
      // Two at the same click: the later governs.
      {Tempos({{0, 500000}, {480, 250000}, {480, 1000000}}, 480), 480, 960, 1500},
      // Past 71 minutes of microseconds (beyond 32 bits).
      {Tempos({{0, 500000}, {10000, 500000}}, 1), 1, 10001, 5000500},
      {Tempos({{0, 500000}}, 1), 1, int64_t{1} << 40, INT32_MAX},
  };
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(ClickCountToMilliseconds(rows[i].clicks, rows[i].tempos, rows[i].division), rows[i].ms)
        << "row " << i;
}

TEST(ClickCount, TempoEntriesAccumulateRoundedMicroseconds) {
  std::vector<TempoEntry> tempos = Tempos({{0, 500001}, {3, 400000}, {10, 400000}}, 480);
  ASSERT_EQ(tempos.size(), 4u);
  EXPECT_EQ(tempos[1].usecs, (3 * 500001 + 240) / 480);
  EXPECT_EQ(tempos[2].usecs, tempos[1].usecs + (7 * 400000 + 240) / 480);
}

TEST(ClickCount, CursorAgreesWithTheSearch) {
  std::vector<TempoEntry> tempos = Tempos({{0, 600000}, {100, 300000}, {100, 700000}, {5000, 123456}}, 96);
  MillisecondsCursor cursor(tempos, 96);
  for (int64_t c : {0, 1, 99, 100, 101, 4999, 5000, 5001, 100000, 50, 7000})
    EXPECT_EQ(cursor(c), ClickCountToMilliseconds(c, tempos, 96)) << c;
}

struct GridCase {
  const char* name;
  Bytes file;
  int32_t endTime;
  int16_t lastBar;
};

std::vector<GridCase> GridCases() {
  const Track conductor = Track().End();
  return {
      // A note ending exactly on the downbeat of bar 2 (1920 clicks = 2000 ms at 480).
      {"EndsOnDownbeat", File(1, 480, {conductor, Track().Note(0, 0, 60, 1920).End()}), 2000, 2},
      {"OneClickLaterRunsABar", File(1, 480, {conductor, Track().Note(0, 0, 60, 1921).End()}), 4000, 3},
      // A note-on on the closing downbeat gets a bar of its own.
      {"NoteOnOnClosingDownbeat",
       File(1, 480, {conductor, Track().Note(0, 0, 60, 480).On(1440, 0, 62).Off(0, 0, 62).End()}), 4000, 3},
      {"SixEight", File(1, 480, {Track().Meter(0, 6, 3).End(), Track().Note(0, 0, 60, 1441).End()}), 3000, 3},
      // The End-of-Track's own delta time does not lengthen the piece.
      {"EndOfTrackDoesNotLengthen", File(1, 480, {conductor, Track().Note(0, 0, 60, 10).End(3000)}), 2000, 2},
  };
}

class BeatGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(BeatGrid, EndsOnTheFirstDownbeatAfterTheLastEvent) {
  Loaded loaded = LoadBytes(GetParam().file);
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const Piece& piece = *loaded.piece;
  EXPECT_EQ(piece.endTime, GetParam().endTime);
  const ClickEntry& last = piece.clickTrackHandle.back();
  EXPECT_EQ(last.time, piece.endTime);
  EXPECT_EQ(last.beat, 1);
  EXPECT_EQ(last.bar, GetParam().lastBar);
  EXPECT_EQ(piece.loopEndPoint, piece.endTime);
}

INSTANTIATE_TEST_SUITE_P(Pieces, BeatGrid, ::testing::ValuesIn(GridCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BeatGridMeters, ChangeAtTheFirstBeatAtOrAfterThemAndCountOn) {
  // 3/4 from the start, 2/4 from bar 2 (click 1440 at 480), 12/8 from bar 3.
  Track conductor;
  conductor.Meter(0, 3, 2).Meter(1440, 2, 2).Meter(960, 12, 3).End();
  Loaded loaded = LoadBytes(File(1, 480, {conductor, Track().Note(0, 0, 60, 2400 + 240 * 12).End()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const auto& grid = loaded.piece->clickTrackHandle;
  std::vector<std::pair<int, int>> barBeat;
  for (const ClickEntry& e : grid) barBeat.emplace_back(e.bar, e.beat);
  ASSERT_GE(grid.size(), 18u);
  EXPECT_EQ(barBeat[0], std::make_pair(1, 1));
  EXPECT_EQ(barBeat[3], std::make_pair(2, 1));
  EXPECT_EQ(grid[3].sixteenths, 12);
  EXPECT_EQ(barBeat[5], std::make_pair(3, 1));
  EXPECT_EQ(grid[6].time - grid[5].time, 250);  // an eighth at 120 per minute
  EXPECT_EQ(barBeat[17], std::make_pair(4, 1));
  EXPECT_EQ(gBeatDigits, 2);
  EXPECT_EQ(gBarDigits, 1);
  ASSERT_EQ(loaded.piece->metersHandle.size(), 4u);
  EXPECT_EQ(loaded.piece->metersHandle[1].time, 1500);
  EXPECT_EQ(loaded.piece->metersHandle[3].clicks, INT32_MAX);
}

// Markers, key signatures and meters between and on tempo changes get the clock time of their own
// position: 120 per minute, then 240 from click 96, then 60 from click 192 (96 per quarter).
TEST(ConductorTimes, FollowEveryTempoChangeBeforeThem) {
  Track conductor;
  conductor.Tempo(0, 500000)
      .Key(48, 2, false)
      .Marker(0, "TextComment 0 -1 first")
      .Tempo(48, 250000)
      .Marker(48, "TextComment 0 -1 second")
      .Tempo(48, 1000000)
      .Meter(0, 3, 2)
      .Key(48, -1, false)
      .Meter(48, 2, 2)
      .Marker(0, "TextComment 0 -1 third")
      .End();
  Loaded loaded = LoadBytes(File(1, 96, {conductor, Track().Note(0, 0, 60, 400).End()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const Piece& piece = *loaded.piece;
  std::vector<int32_t> markerTimes;  // the comments (loading adds the display track's quantization)
  for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get())
    if (m->kind == MarkerKind::TextComment) markerTimes.push_back(m->unquantizedTime);
  EXPECT_EQ(markerTimes, (std::vector<int32_t>{250, 625, 1750}));
  ASSERT_EQ(piece.keySignatureHandle.size(), 2u);
  EXPECT_EQ(piece.keySignatureHandle[0].time, 250);
  EXPECT_EQ(piece.keySignatureHandle[1].time, 1250);
  EXPECT_EQ(piece.keySignatureHandle[1].clicks, 240);
  ASSERT_EQ(piece.metersHandle.size(), 3u);
  EXPECT_EQ(piece.metersHandle[0].time, 750);
  EXPECT_EQ(piece.metersHandle[1].time, 1750);
}

TEST(BeatGridMeters, FirstMeterAfterTheStartLeavesFourFourBeforeIt) {
  Loaded loaded =
      LoadBytes(File(1, 96, {Track().Meter(96 * 4, 3, 2).End(), Track().Note(0, 0, 60, 96 * 7).End()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const auto& grid = loaded.piece->clickTrackHandle;
  EXPECT_EQ(grid[4].bar, 2);
  EXPECT_EQ(grid[4].beat, 1);
  EXPECT_EQ(grid[7].bar, 3);
  EXPECT_EQ(grid[7].beat, 1);
  EXPECT_EQ(loaded.piece->endTime, grid[7].time);
}

// The digit counts describe the piece that is open: a file whose grid cannot be built leaves them
// as they were, and only a complete grid sets them.
TEST(BeatGridMeters, DigitCountsChangeOnlyWithACompleteGrid) {
  ResetPieceGlobals();
  gBeatDigits = 2;
  gBarDigits = 3;
  Track endless;
  for (int i = 0; i < 40; ++i) endless.Note(0x0FFFFFFF, 0, 60, 0x0FFFFFFF);
  Loaded failed = LoadBytes(File(1, 1, {Track().Tempo(0, 1).End(), endless.End()}));
  ASSERT_EQ(failed.result.code, kLoadOutOfMemory);
  EXPECT_EQ(gBeatDigits, 2);
  EXPECT_EQ(gBarDigits, 3);

  Loaded loaded = LoadBytes(File(1, 96, {Track().End(), SimpleNotes()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  EXPECT_EQ(gBeatDigits, 1);
  EXPECT_EQ(gBarDigits, 1);
}

}  // namespace
