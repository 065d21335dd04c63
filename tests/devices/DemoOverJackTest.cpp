// The README's demo, exactly as a user types it in the checkout, in real time against the private
// JACK server: the recorded soloist with its accompaniment through the built-in synthesizer, whose
// audio goes to JACK. It runs the whole example piece (about 40 s), so only the plain build runs it;
// the sanitizer builds cover the same paths with the shorter JACK tests.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "CliRun.h"
#include "DeviceTestSupport.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPlainBuild = false;
#else
constexpr bool kPlainBuild = true;
#endif

TEST(DemoOverJackTest, TheReadmeDemoPlaysToTheEndWithoutComplaint) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  if (!kPlainBuild) GTEST_SKIP() << "the 40 s demo runs in the plain build only";
  const std::string source = SONAVERDE_SOURCE_DIR;
  // Where the machine has no audio output the demo writes this file instead; with JACK running it
  // must not.
  const std::string fallbackWav = source + "/sonaverde-follow.wav";
  std::remove(fallbackWav.c_str());
  std::string output;
  int status = -1;
  {
    const std::string command = "cd '" + source + "' && '" + SONAVERDE_CLI +
                                "' follow examples/ode-to-joy.mid --soloist examples/ode-to-joy-soloist.mid "
                                "--realtime 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    status = pclose(pipe);
  }
  const bool wroteFallback = std::remove(fallbackWav.c_str()) == 0;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << output;
  EXPECT_FALSE(wroteFallback) << output;
  // Its only output is the closing line: the piece followed to (near) its end, nothing else.
  const std::string prefix = "followed examples/ode-to-joy.mid to ";
  ASSERT_EQ(output.rfind(prefix, 0), 0u) << output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  const int reached = std::atoi(output.c_str() + prefix.size());
  EXPECT_GT(reached, 38793 * 9 / 10) << output;  // the piece ends at 38,793 ms
}

}  // namespace
