// sonaverde-cli time and the musical-time fields of inspect on a real score (the Bach fugue: 4/4,
// 500 ms beats, the subject entering on the second eighth).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "TestData.h"

namespace {

struct CliRun {
  int exitCode;
  std::string out;
};

CliRun RunCli(const std::string& arguments) {
  const std::string command = std::string(SONAVERDE_CLI) + " " + arguments + " 2>/dev/null";
  CliRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// This folder's tests do not make CMake build the CLI first: a build of this target alone skips.
#define REQUIRE_CLI()                                                               \
  do {                                                                              \
    if (access(SONAVERDE_CLI, X_OK) != 0) {                                         \
      if (RunningUnderCi()) FAIL() << "sonaverde-cli not built: " << SONAVERDE_CLI; \
      GTEST_SKIP() << "sonaverde-cli not built at " << SONAVERDE_CLI;               \
    }                                                                               \
  } while (0)

std::string Bach() { return SharedDataDir() + "/follow-eval/bach_fugue_bwv846_Shi05M/score.mid"; }

TEST(TimeCommand, ConvertsBothWays) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  REQUIRE_CLI();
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
    const CliRun run = RunCli("time " + Bach() + " " + c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(run.out, c.out) << c.arguments;
  }
  EXPECT_EQ(RunCli("time /nonexistent.mid 0").exitCode, 2);
}

TEST(InspectMusicTime, BeatsStaffNotesAndTrackChoices) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  REQUIRE_CLI();
  CliRun run = RunCli("inspect " + Bach() + " --beats --staff-notes");
  ASSERT_EQ(run.exitCode, 0);
  nlohmann::json j = nlohmann::json::parse(run.out);
  ASSERT_GE(j["beats"].size(), 100u);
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
  run = RunCli("inspect " + Bach() + " --staff-notes --follow lower");
  ASSERT_EQ(run.exitCode, 0);
  j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["followTracks"], (nlohmann::json{1, -1}));
  EXPECT_TRUE(j["staffNotes"]["lower"].empty());
  EXPECT_FALSE(j.contains("beats"));

  run = RunCli("inspect " + Bach() + " --staff-notes --display 1");
  ASSERT_EQ(run.exitCode, 0);
  j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["displayTracks"], (nlohmann::json{1, -1}));

  for (const char* refused :
       {"--display 7", "--display 0,0", "--display x", "--follow sideways", "--display 1 --follow lower"}) {
    EXPECT_EQ(RunCli("inspect " + Bach() + " " + refused).exitCode, 1) << refused;
  }
}

}  // namespace
