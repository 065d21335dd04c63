#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "app/Logging.h"

namespace fs = std::filesystem;

// Counts the C++ allocations of the calling thread, so a test can show that a real-time thread's
// log call allocates nothing.
thread_local int tlAllocations = 0;
// Replacements of the global operators on malloc and free; GCC, seeing both once inlined, takes the
// pair for mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++tlAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The no-throw forms (std::stable_sort's buffer) come here too, so every pointer freed here came
// from the malloc above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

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
  // Two real-time threads queue 30 lines each (the ring holds 64, so none is dropped) while two
  // ordinary threads write theirs.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      const bool realTime = t >= 2;
      if (realTime) LogMarkRealTimeThread();
      for (int i = 0; i < (realTime ? 30 : 200); ++i)
        LOGf("thread %d line %03d %s", t, i, "payload-payload-payload");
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
  EXPECT_EQ(count, 460);
}

// The fault: the user-interface thread's lines were queued too, so lines still queued when the
// program crashed were lost. Now each is in the file when its call returns, after the lines a
// real-time thread queued before it.
TEST_F(LoggingTest, AnOrdinaryThreadsLineIsInTheFileWhenTheCallReturns) {
  const fs::path file = folder_ / "now.log";
  ASSERT_TRUE(LogToFile(file.string()));
  std::thread realTime([] {
    LogMarkRealTimeThread();
    LOG("queued 1");
    LOGf("queued %d", 2);
  });
  realTime.join();
  LOG("from the ui");
  EXPECT_EQ(Read(file), "queued 1\nqueued 2\nfrom the ui\n");  // no LogFlush
  LOGt("stamped");
  EXPECT_EQ(Read(file), "queued 1\nqueued 2\nfrom the ui\n13:05:09 stamped\n");
}

TEST_F(LoggingTest, ARealTimeThreadQueuesIntoAFixedRingWithoutAllocating) {
  const fs::path file = folder_ / "ring.log";
  ASSERT_TRUE(LogToFile(file.string()));
  int allocations = -1;
  std::thread realTime([&allocations] {
    LogMarkRealTimeThread();
    tlAllocations = 0;
    for (int i = 0; i < 100; ++i) LOGf("line %03d %s", i, std::string_view("with a long tail").data());
    LOGt("stamped");
    allocations = tlAllocations;
  });
  realTime.join();
  EXPECT_EQ(allocations, 0);
  LogFlush();
  // The writer thread may have emptied the ring while the lines came; what it could not take is
  // dropped and counted, never blocked for.
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 64u);
  EXPECT_EQ(lines.front(), "line 000 with a long tail");
  int written = 0;
  for (const std::string& line : lines) written += line.rfind("line ", 0) == 0;
  if (written < 100) {
    EXPECT_NE(lines.back().find("log lines from the real-time threads were lost"), std::string::npos);
  }
}

TEST_F(LoggingTest, AnExactFileInAMissingFolderIsRefusedAndNoFolderIsMade) {
  const fs::path file = folder_ / "missing" / "run.log";
  EXPECT_FALSE(LogToFile(file.string()));
  LOG("nowhere");
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  EXPECT_EQ(LogFileName(), "");
  EXPECT_TRUE(LogToFile((folder_ / "run.log").string()));
  EXPECT_TRUE(LogToFile("relative-name-in-this-folder.log"));
  EXPECT_TRUE(LogToFile(""));
}

// Only the program's own folder is made, in the state folder (and the state folder itself when it
// is missing), never folders named by the log's file name.
TEST_F(LoggingTest, TheDefaultFileMakesOnlyTheProgramsFolder) {
  ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
  LogInit(nullptr, "sub/Test", "log", false);
  LOG("not written");
  EXPECT_FALSE(fs::exists(folder_ / "state" / "sonaverde" / "sub"));
  LogInit(nullptr, "Test", "log", false);
  LOG("written");
  EXPECT_EQ(Read(folder_ / "state" / "sonaverde" / "Test.log"), "written\n");
}

}  // namespace
