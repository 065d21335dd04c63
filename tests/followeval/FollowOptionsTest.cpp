// The options that say how sonaverde-cli follow follows (--display, --follow, --mode, --jump,
// --tempo; the evaluation scripts rely on them) mean the same to both forms of the command, the
// follower alone (--probe, --trace) and the whole Play and Follow: both take good values and refuse
// bad ones, the whole Play and Follow saying why.
#include <gtest/gtest.h>

#include <string>

#include "CliRun.h"

namespace {

const std::string kExamples = std::string(SONAVERDE_SOURCE_DIR) + "/examples/";

// The follow command on the bundled example; --trace (to a scratch file) asks for the follower alone.
std::string Follow(bool followerAlone, const std::string& options) {
  const std::string trace = ::testing::TempDir() + "follow-options-trace.jsonl";
  return "follow '" + kExamples + "ode-to-joy.mid' --soloist '" + kExamples + "ode-to-joy-soloist.mid'" +
         (followerAlone ? " --trace '" + trace + "' " : " ") + options;
}

TEST(FollowOptions, BothFormsRefuseTheSameBadValues) {
  SONAVERDE_REQUIRE_CLI();
  struct Case {
    const char* options;  // last on the command line, so a missing value is missing
    const char* why;
  } cases[] = {
      {"--mode fast", "--mode takes learn, jam or perform"},
      {"--mode", "--mode takes learn, jam or perform"},
      {"--jump sometimes", "--jump takes off, few or anywhere"},
      {"--jump", "--jump takes off, few or anywhere"},
      {"--tempo 0", "--tempo takes a percentage from 1 to 1000"},
      {"--tempo 1001", "--tempo takes a percentage from 1 to 1000"},
      {"--tempo 80x", "--tempo takes a percentage from 1 to 1000"},
      {"--tempo", "--tempo takes a percentage from 1 to 1000"},
      {"--follow sideways", "bad --display or --follow"},
      {"--follow", "bad --display or --follow"},
      {"--display", "bad --display or --follow"},
      {"--beats", "bad --display or --follow"},  // the beat grid and staff notes are inspect's
      {"--staff-notes", "bad --display or --follow"},
      {"--start soon", "--start takes auto, wait or press"},
      {"--start", "--start takes auto, wait or press"},
  };
  for (const Case& c : cases) {
    const CliRun whole = RunCli(Follow(false, c.options));
    EXPECT_EQ(whole.exitCode, 1) << c.options;
    EXPECT_EQ(whole.output.rfind(
                  std::string("sonaverde-cli follow: ") + c.why + "\nusage: sonaverde-cli follow ", 0),
              0u)
        << c.options << "\n"
        << whole.output;

    const CliRun alone = RunCli(Follow(true, c.options));
    EXPECT_EQ(alone.exitCode, 1) << c.options;
    EXPECT_EQ(alone.output.rfind("usage: sonaverde-cli follow FILE --soloist PERF.mid ", 0), 0u)
        << c.options << "\n"
        << alone.output;
  }
}

TEST(FollowOptions, BothFormsTakeTheEvaluationsOptionsAndRefuseATrackThePieceLacks) {
  SONAVERDE_REQUIRE_CLI();
  for (bool followerAlone : {false, true}) {
    const CliRun taken = RunCli(Follow(followerAlone, "--follow both --mode perform --jump few --tempo 90"),
                                CliErrors::Dropped);
    EXPECT_EQ(taken.exitCode, 0) << followerAlone;
    if (!followerAlone) {
      EXPECT_EQ(taken.output.rfind("followed ", 0), 0u) << taken.output;
    }

    for (const char* start : {"auto", "wait", "press"}) {
      const CliRun started =
          RunCli(Follow(followerAlone, std::string("--follow upper --start ") + start), CliErrors::Dropped);
      EXPECT_EQ(started.exitCode, 0) << followerAlone << " " << start << "\n" << started.output;
    }
    const CliRun notPerform = RunCli(Follow(followerAlone, "--mode jam --start auto"));
    EXPECT_EQ(notPerform.exitCode, 1) << followerAlone;
    EXPECT_EQ(
        notPerform.output,
        "sonaverde-cli follow: --start auto needs Perform mode: only Perform mode starts automatically\n")
        << followerAlone;

    const CliRun refused = RunCli(Follow(followerAlone, "--display 9"));
    EXPECT_EQ(refused.exitCode, 1) << followerAlone;
    EXPECT_EQ(refused.output, "sonaverde-cli follow: --display: there is no display track 9\n")
        << followerAlone;
  }
}

}  // namespace
