// sonaverde-cli follow on the bundled example: probes answer at their times, the trace is one JSON
// object a line, the same input always gives the same output, and bad arguments are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "piece/WriteFile.h"

namespace {

const std::string kExamples = std::string(SONAVERDE_SOURCE_DIR) + "/examples/";

std::string TempPath(const std::string& name) { return ::testing::TempDir() + "follow-" + name; }

TEST(FollowCommand, ProbesTheFollowerAtEachTimeAndTracesEveryInput) {
  SONAVERDE_REQUIRE_CLI();
  const std::string probes = TempPath("probes.txt"), trace = TempPath("trace.jsonl");
  {
    std::ofstream p(probes);
    p << "0\n5000\n800\n30000\n";  // unsorted on purpose: answered in time order
  }
  const std::string args = kExamples + "ode-to-joy.mid --soloist " + kExamples +
                           "ode-to-joy-soloist.mid --follow upper --probe " + probes + " --trace " + trace;
  std::string first, second;
  ASSERT_EQ(RunCli("follow " + args, first), 0);
  ASSERT_EQ(RunCli("follow " + args, second), 0);
  EXPECT_EQ(first, second);

  std::istringstream lines(first);
  std::vector<std::pair<int, int>> answers;
  int real, music;
  while (lines >> real >> music) answers.emplace_back(real, music);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], std::make_pair(0, 0));
  EXPECT_EQ(answers[1].first, 800);
  EXPECT_EQ(answers[3].first, 30000);
  // Following the recorded soloist, the position stays within a second of the real time.
  for (const auto& [r, m] : answers) EXPECT_NEAR(m, r, 1000) << "at " << r;

  std::ifstream in(trace);
  std::string line;
  int inputs = 0, matches = 0;
  while (std::getline(in, line)) {
    const nlohmann::json j = nlohmann::json::parse(line);
    if (j["type"] == "input") {
      ++inputs;
      ASSERT_EQ(j["bytes"].size(), 3u);
      if (j["matched"].is_number() && j["matched"].get<int>() >= 0) ++matches;
    } else {
      ASSERT_EQ(j["type"], "callback");
      ASSERT_TRUE(j.contains("code"));
    }
  }
  EXPECT_GT(inputs, 100);
  EXPECT_GT(matches, 40);
}

// The fault: the trace fed the follower directly, so a key struck again 30 ms after its release,
// which the program's input routine takes for contact bounce, showed as matched.
TEST(FollowCommand, TheTraceGoesThroughTheInputRoutineAndMarksWhatItFilters) {
  SONAVERDE_REQUIRE_CLI();
  SmfFile soloist;
  soloist.division = 1000;
  soloist.conductor.events = {SmfTempo(0, 1000000)};
  SmfTrack track;
  // The melody's first notes, F#4 F#4 G4, the second F#4 a bounce 30 ms after the first's release.
  track.events = {SmfNoteOn(800, 0, 66, 80), SmfNoteOff(1000, 0, 66),    SmfNoteOn(1030, 0, 66, 80),
                  SmfNoteOff(1300, 0, 66),   SmfNoteOn(1400, 0, 67, 80), SmfNoteOff(1600, 0, 67)};
  soloist.tracks = {track};
  const std::string soloistPath = TempPath("bounce.mid"), trace = TempPath("bounce.jsonl");
  std::string error;
  ASSERT_TRUE(WriteStandardMidiFile(soloist, soloistPath, error)) << error;
  std::string out;
  ASSERT_EQ(
      RunCli("follow " + kExamples + "ode-to-joy.mid --soloist " + soloistPath + " --trace " + trace, out),
      0);
  std::ifstream in(trace);
  std::vector<nlohmann::json> inputs;
  for (std::string line; std::getline(in, line);) {
    nlohmann::json j = nlohmann::json::parse(line);
    if (j["type"] == "input") inputs.push_back(j);
  }
  ASSERT_EQ(inputs.size(), 6u);
  EXPECT_EQ(inputs[2]["time"], 1030);
  EXPECT_EQ(inputs[2]["filtered"], true);
  EXPECT_FALSE(inputs[2].contains("matched"));
  EXPECT_EQ(inputs[3]["filtered"], true);  // its release, of a note the routine never passed on
  EXPECT_FALSE(inputs[0].contains("filtered"));
  EXPECT_TRUE(inputs[0].contains("accepted"));  // it reached the follower
  EXPECT_TRUE(inputs[4].contains("accepted"));
  std::remove(soloistPath.c_str());
  std::remove(trace.c_str());
}

TEST(FollowCommand, RefusesBadArguments) {
  SONAVERDE_REQUIRE_CLI();
  std::string out;
  const std::string piece = kExamples + "ode-to-joy.mid";
  EXPECT_EQ(RunCli("follow " + piece, out), 1);  // no soloist
  EXPECT_EQ(RunCli("follow " + piece + " --soloist " + piece + " --mode fast", out), 1);
  EXPECT_EQ(RunCli("follow " + piece + " --soloist " + piece + " --jump sometimes", out), 1);
  EXPECT_EQ(RunCli("follow " + piece + " --soloist /nonexistent.mid", out), 2);
  EXPECT_EQ(RunCli("follow " + piece + " --soloist " + piece + " --probe /nonexistent.txt", out), 1);
}

}  // namespace
