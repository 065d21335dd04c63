#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/Logging.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own state folder and a clock it controls (UTC keeps the stamps predictable).
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sonaverde-log-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ::setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ResetLoggingState();
    LogSetClockForTesting([this] { return now_; });
  }
  void TearDown() override {
    ResetLoggingState();
    fs::remove_all(folder_);
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  std::time_t now_ = 1323043200 + 3600 * 13 + 60 * 5 + 9;  // 2011-12-05 13:05:09 UTC
};

TEST_F(LoggingTest, ConfiguredOffWritesNothingAndCreatesNoFile) {
  LogInit(nullptr, "----", nullptr, false);
  LOG("one");
  LOGtf("two %d", 2);
  LogFlush();
  EXPECT_TRUE(fs::is_empty(folder_));
  EXPECT_EQ(LogFileName(), "");
}

TEST_F(LoggingTest, UnconfiguredLogGoesToDefaultFileInStateFolder) {
  LOG("hello");
  LogFlush();
  EXPECT_EQ(Read(folder_ / "sonaverde" / "Logging.log"), "hello\n");
}

TEST_F(LoggingTest, FirstTimestampedLineOfADayFollowsADateLine) {
  LogInit(nullptr, "Test", "txt", false);
  LOGt("first");      // same day as LogInit: no date line
  now_ += 24 * 3600;  // next day
  LOGtf("n=%d", 7);
  LOGt("again");
  LOG("plain");
  LogFlush();
  EXPECT_EQ(Read(folder_ / "sonaverde" / "Test.txt"),
            "13:05:09 first\n12/06/11\n13:05:09 n=7\n13:05:09 again\nplain\n");
}

TEST_F(LoggingTest, MonthlyFilesStartANewFileWithItsDateLine) {
  now_ = 1325336400;  // 2011-12-31 13:00:00 UTC
  LogInit(nullptr, "Log", "log", true);
  LOGt("december");
  now_ += 24 * 3600;  // 2012-01-01
  LOGt("january");
  LogFlush();
  EXPECT_EQ(Read(folder_ / "sonaverde" / "Log_Dec11.log"), "13:00:00 december\n");
  EXPECT_EQ(Read(folder_ / "sonaverde" / "Log_Jan12.log"), "01/01/12\n13:00:00 january\n");
}

TEST_F(LoggingTest, LongLinesAreCutToTheLineBuffer) {
  LogToFile((folder_ / "exact.log").string());
  LOGf("%s", std::string(20000, 'x').c_str());
  LogFlush();
  EXPECT_EQ(Read(folder_ / "exact.log").size(), 10239u + 1u);
}

TEST_F(LoggingTest, LinesFromManyThreadsNeverInterleave) {
  LogToFile((folder_ / "threads.log").string());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) LOGf("thread %d line %03d %s", t, i, "payload-payload-payload");
    });
  }
  for (auto& thread : threads) thread.join();
  LogFlush();
  std::ifstream in(folder_ / "threads.log");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    EXPECT_NE(line.find(" payload-payload-payload"), std::string::npos) << line;
    EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
  }
  EXPECT_EQ(count, 800);
}

}  // namespace
