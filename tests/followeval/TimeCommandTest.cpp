// sonaverde-cli time and the musical-time fields of inspect on a real score (the Bach fugue: 4/4,
// 500 ms beats, the subject entering on the second eighth).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "CliRun.h"

namespace {

// Runs the command line tool on one shared score and compares its exit codes, its plain text and
// its parsed JSON with fixed values. Both tests pass the shared data and CLI guards first, then
// build each command line from the path returned here. The expected numbers belong to this score
// alone: a 4/4 bar of 500 ms beats lasts 2000 ms and a beat has 24 ticks, so the half beat at 250
// ms is tick 12.
std::string Bach() { return SharedDataDir() + "/follow-eval/bach_fugue_bwv846_Shi05M/score.mid"; }

TEST(TimeCommand, ConvertsBothWays) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  SONAVERDE_REQUIRE_CLI();
  // Code 2 answers a well-formed place the piece does not have, code 1 a command line that cannot
  // be used, such as a tick outside 0 to 23. One tick lasts about 20.8 ms, so 1990 is less than
  // half a tick before 2000 and becomes bar 2. Going back, bar 3 starts at 4000 and beat 4 adds
  // 1500, giving 5500.
  struct Case {
    std::string arguments;
    int exitCode;
    std::string out;
  } cases[] = {
      {"2250", 0, "2 1 12\n"},
      {"0", 0, "1 1 0\n"},
      {"1990", 0, "2 1 0\n"},  // rounds onto the downbeat of bar 2
      {"--bar 2 --beat 1 --tick 12", 0, "2250\n"},
      {"--bar 3 --beat 4", 0, "5500\n"},
      {"--bar 2 --beat 5", 2, ""},  // a 4/4 bar has no fifth beat
      {"--bar 0 --beat 1", 2, ""},
      {"-1", 2, ""},
      {"99999999", 2, ""},
      {"--bar 2 --beat 1 --tick 24", 1, ""},
      {"--bar 2", 1, ""},
      {"12 13", 1, ""},
      {"twelve", 1, ""},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli("time " + Bach() + " " + c.arguments, CliErrors::Dropped);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(run.output, c.out) << c.arguments;
  }
  EXPECT_EQ(RunCli("time /nonexistent.mid 0", CliErrors::Dropped).exitCode, 2);
}

TEST(InspectMusicTime, BeatsStaffNotesAndTrackChoices) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  SONAVERDE_REQUIRE_CLI();
  CliRun run = RunCli("inspect " + Bach() + " --beats --staff-notes", CliErrors::Dropped);
  ASSERT_EQ(run.exitCode, 0);
  nlohmann::json j = nlohmann::json::parse(run.output);
  ASSERT_GE(j["beats"].size(), 100u);
  // Index 4 is the fifth beat, 4 * 500 = 2000 ms, which opens bar 2.
  EXPECT_EQ(j["beats"][4], (nlohmann::json{{"time", 2000}, {"bar", 2}, {"displayBar", 2}, {"beat", 1}}));
  EXPECT_EQ(j["beats"].back()["time"], j["endTime"]);
  const auto& upper = j["staffNotes"]["upper"];
  ASSERT_FALSE(upper.empty());
  EXPECT_EQ(upper[0]["start"], 250);
  EXPECT_EQ(upper[0]["tick"], 12);
  EXPECT_FALSE(j["staffNotes"]["lower"].empty());
  EXPECT_TRUE(j.contains("workingPoints"));
  EXPECT_EQ(j["tracks"][0]["autoQuantized"], true);

  // One hand alone: its notes are the ones submitted, all on the upper staff.
  run = RunCli("inspect " + Bach() + " --staff-notes --follow lower", CliErrors::Dropped);
  ASSERT_EQ(run.exitCode, 0);
  j = nlohmann::json::parse(run.output);
  // A choice of one track still gives two entries, with -1 in the unused one.
  EXPECT_EQ(j["followTracks"], (nlohmann::json{1, -1}));
  EXPECT_TRUE(j["staffNotes"]["lower"].empty());
  EXPECT_FALSE(j.contains("beats"));

  run = RunCli("inspect " + Bach() + " --staff-notes --display 1", CliErrors::Dropped);
  ASSERT_EQ(run.exitCode, 0);
  j = nlohmann::json::parse(run.output);
  EXPECT_EQ(j["displayTracks"], (nlohmann::json{1, -1}));

  // Each of these is refused as a usage error: a track out of range, a repeated track, a word for
  // a number, an unknown hand, and both options at once.
  for (const char* refused :
       {"--display 7", "--display 0,0", "--display x", "--follow sideways", "--display 1 --follow lower"}) {
    EXPECT_EQ(RunCli("inspect " + Bach() + " " + refused, CliErrors::Dropped).exitCode, 1) << refused;
  }
}

}  // namespace
