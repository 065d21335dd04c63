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
