// The beat grid of real scores against their annotated beats: every beat ("b") and downbeat ("db")
// of the score falls on a grid beat, and every downbeat on the first beat of a bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "TestData.h"
#include "piece/LoadFile.h"
#include "shared/StaffNotes.h"
#include "time/BarBeatTick.h"

namespace {

struct Score {
  std::unique_ptr<Piece> piece;
  nlohmann::json beats;
};

Score LoadScore(const std::string& folder) {
  Score score;
  const std::string dir = SharedDataDir() + "/follow-eval/" + folder;
  const LoadResult result = LoadStandardMidiFile(FileSpec::ForPath(dir + "/score.mid"), score.piece,
                                                 [](const std::string&) { return true; });
  EXPECT_EQ(result.code, kLoadOk) << folder;
  std::ifstream in(dir + "/beats.json");
  score.beats = nlohmann::json::parse(in, nullptr, false);
  EXPECT_FALSE(score.beats.is_discarded()) << folder;
  if (score.piece) score.piece->sendConcludingMidi = false;
  return score;
}

// The grid entry nearest to `ms`.
const ClickEntry& NearestClick(const std::vector<ClickEntry>& clicks, double ms) {
  auto at = std::lower_bound(clicks.begin(), clicks.end(), ms,
                             [](const ClickEntry& c, double t) { return c.time < t; });
  if (at == clicks.end()) return clicks.back();
  if (at != clicks.begin() && ms - std::prev(at)->time < at->time - ms) return *std::prev(at);
  return *at;
}

void ExpectSensibleGrid(Piece& piece, const std::string& folder) {
  const auto& clicks = piece.clickTrackHandle;
  ASSERT_GE(clicks.size(), 2u) << folder;
  EXPECT_EQ(clicks.front().time, 0);
  EXPECT_EQ(clicks.front().bar, 1);
  EXPECT_EQ(clicks.front().beat, 1);
  EXPECT_EQ(clicks.back().time, piece.endTime);
  EXPECT_EQ(clicks.back().beat, 1);
  for (size_t i = 1; i < clicks.size(); ++i) {
    ASSERT_GT(clicks[i].time, clicks[i - 1].time) << folder << " click " << i;
    if (clicks[i].bar != clicks[i - 1].bar) {
      EXPECT_EQ(clicks[i].bar, clicks[i - 1].bar + 1) << folder << " click " << i;
      EXPECT_EQ(clicks[i].beat, 1) << folder << " click " << i;
    } else {
      EXPECT_EQ(clicks[i].beat, clicks[i - 1].beat + 1) << folder << " click " << i;
    }
  }
  // The solo part (both staves of the score) comes out as staff notes in start order.
  ASSERT_TRUE(BuildScoreStaffNotes(piece));
  EXPECT_FALSE(piece.staffHandle[0].empty()) << folder;
  for (const auto& staff : piece.staffHandle) {
    for (size_t i = 1; i < staff.size(); ++i) EXPECT_LE(staff[i - 1].start, staff[i].start) << folder;
  }
}

class FollowEvalBeats : public testing::TestWithParam<const char*> {};

TEST_P(FollowEvalBeats, ScoreBeatsLieOnTheGridAndDownbeatsStartBars) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  const std::string folder = GetParam();
  Score score = LoadScore(folder);
  ASSERT_TRUE(score.piece);
  ExpectSensibleGrid(*score.piece, folder);
  const auto& times = score.beats["score_beats"];
  const auto& types = score.beats["score_beat_types"];
  ASSERT_EQ(times.size(), types.size());
  int checked = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    const std::string type = types[i];
    if (type != "b" && type != "db") continue;
    const double ms = times[i].get<double>() * 1000.0;
    const ClickEntry& click = NearestClick(score.piece->clickTrackHandle, ms);
    EXPECT_LE(std::abs(click.time - ms), 2.0) << folder << " beat " << i << " at " << ms << " ms";
    if (type == "db") {
      EXPECT_EQ(click.beat, 1) << folder << " downbeat " << i << " at " << ms << " ms";
    }
    ++checked;
  }
  EXPECT_GT(checked, 50) << folder;
}

INSTANTIATE_TEST_SUITE_P(Scores, FollowEvalBeats,
                         testing::Values("bach_fugue_bwv846_Shi05M", "beethoven_sonata24-2_Lisiecki05M",
                                         "chopin_etude10-4_Knoll03M",
                                         "schubert_moment_musical3_Tetzloff09M"));

// An unmeasured opening (a 65/4 bar, meters that start between beats) still loads with a grid that
// counts bars and beats in order and covers every annotated beat.
TEST(FollowEvalBeats, LisztOpeningLoadsWithASensibleGrid) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  const std::string folder = "liszt_transcendental1_LuoJ05M";
  Score score = LoadScore(folder);
  ASSERT_TRUE(score.piece);
  ExpectSensibleGrid(*score.piece, folder);
  const double lastBeat = score.beats["score_beats"].back().get<double>() * 1000.0;
  EXPECT_GE(score.piece->endTime, lastBeat);
  // One grid beat for about every annotated beat, each of a playable length.
  const auto& clicks = score.piece->clickTrackHandle;
  const double annotated = static_cast<double>(score.beats["score_beats"].size());
  EXPECT_GE(static_cast<double>(clicks.size()), 0.8 * annotated);
  EXPECT_LE(static_cast<double>(clicks.size()), 1.3 * annotated);
  for (size_t i = 1; i < clicks.size(); ++i) {
    EXPECT_GE(clicks[i].time - clicks[i - 1].time, 150) << "beat " << i;
    EXPECT_LE(clicks[i].time - clicks[i - 1].time, 1500) << "beat " << i;
  }
}

}  // namespace
