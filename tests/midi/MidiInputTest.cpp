#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MidiTestFixture.h"
#include "app/Logging.h"
#include "platform/midi/MidiInputDispatcher.h"

namespace {

struct Call {
  std::string routine;
  std::vector<uint8_t> bytes;
  int32_t time;
};
std::mutex gCallsMutex;
std::vector<Call> gCalls;
bool gProcessFirst = false;

void Add(const char* routine, const uint8_t* bytes, int32_t time) {
  std::lock_guard<std::mutex> lock(gCallsMutex);
  gCalls.push_back({routine, std::vector<uint8_t>(bytes, bytes + 4), time});
}

MidiInputHooks RecordingHooks() {
  MidiInputHooks hooks;
  hooks.midiInputRoutine = [](const uint8_t* b, int32_t t) { Add("input", b, t); };
  hooks.sendMidiEchoEvent = [](const uint8_t* b) { Add("echo", b, -1); };
  hooks.syncInputRoutine = [](const uint8_t* b, int32_t t) { Add("sync", b, t); };
  hooks.processFirst = [] { return gProcessFirst; };
  return hooks;
}

class MidiInputTest : public MidiLayerTest {
 protected:
  void SetUp() override {
    MidiLayerTest::SetUp();
    gCalls.clear();
    gProcessFirst = false;
    SetMidiInputHooks(RecordingHooks());
  }
};

TEST_F(MidiInputTest, SoloistInputIsEchoedThenProcessedOrTheOtherWayRound) {
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
  backend->inject("Keyboard", Msg({0x91, 64, 80}), 1020);
  clock->advanceTo(1030);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].routine, "echo");
  EXPECT_EQ(gCalls[1].routine, "input");
  EXPECT_EQ(gCalls[1].bytes, Msg({0x91, 64, 80, 0}));
  EXPECT_EQ(gCalls[1].time, 1020);

  gCalls.clear();
  gProcessFirst = true;
  backend->inject("Keyboard", Msg({0xC0, 3}), 1040);
  clock->advanceTo(1040);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].routine, "input");
  EXPECT_EQ(gCalls[1].routine, "echo");
  EXPECT_EQ(gCalls[1].bytes, Msg({0xC0, 3, 0, 0}));
}

TEST_F(MidiInputTest, OneDeviceOnBothInputsFeedsBothRulesFromOnePort) {
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
  ASSERT_EQ(ConnectMidiPort("keyboard", false, kSyncInput), 0);
  EXPECT_EQ(backend->opens("Keyboard"), 1);
  backend->inject("Keyboard", Msg({0x90, 60, 90}), 1001);
  backend->inject("Keyboard", Msg({0xFA}), 1002);
  clock->advanceTo(1002);
  std::vector<std::string> routines;
  for (const Call& c : gCalls) routines.push_back(c.routine);
  // Channel messages only to the soloist rule; system messages to both.
  EXPECT_EQ(routines, (std::vector<std::string>{"echo", "input", "echo", "input", "sync"}));
  EXPECT_EQ(gCalls.back().bytes, Msg({0xFA, 0, 0, 0}));
}

TEST_F(MidiInputTest, SyncInputTakesOnlySystemMessages) {
  ASSERT_EQ(ConnectMidiPort("Clock In", false, kSyncInput), 0);
  backend->inject("Clock In", Msg({0xF2, 0x10, 0x00}), 1005);
  backend->inject("Clock In", Msg({0x90, 60, 90}), 1006);
  backend->inject("Clock In", Msg({0xF8}), 1007);
  clock->advanceTo(1010);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].routine, "sync");
  EXPECT_EQ(gCalls[0].bytes, Msg({0xF2, 0x10, 0x00, 0}));
  EXPECT_EQ(gCalls[1].bytes, Msg({0xF8, 0, 0, 0}));
  EXPECT_EQ(gCalls[1].time, 1007);
}

TEST_F(MidiInputTest, ActiveSensingSysExAndMalformedInputAreNotDispatched) {
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
  backend->inject("Keyboard", Msg({0xFE}), 1001);
  backend->inject("Keyboard", Msg({0xF0, 0x7E, 0x01, 0xF7}), 1002);
  backend->inject("Keyboard", Msg({0x90, 200, 1}), 1003);  // data byte above 127
  backend->inject("Keyboard", Msg({0x90, 60}), 1004);      // cut short
  backend->inject("Keyboard", Msg({0x3C, 0x40}), 1005);    // no status
  clock->advanceTo(1010);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(MidiInputTest, ClosedInputDeliversNothingMore) {
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
  backend->inject("Keyboard", Msg({0x90, 60, 90}), 1050);
  ASSERT_EQ(ConnectMidiPort("<none>", false, kSoloistInput), 0);
  clock->advanceTo(1100);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(backend->openNow("Keyboard"), 0);
}

// With the real clock, messages go through the MIDI input thread: all of them, in order, stamped.
TEST(MidiInputThreadTest, DeliversEveryMessageInOrderOnTheInputThread) {
  ResetMultimediaState();
  auto backend = std::make_shared<VirtualMidiBackend>();
  backend->addInput("Keyboard");
  InstallMidiBackend(backend);
  gCalls.clear();
  gProcessFirst = false;
  static std::atomic<bool> onOtherThread{true};
  static std::thread::id testThread;
  testThread = std::this_thread::get_id();
  onOtherThread = true;
  MidiInputHooks hooks;
  hooks.midiInputRoutine = [](const uint8_t* b, int32_t t) {
    if (std::this_thread::get_id() == testThread) onOtherThread = false;
    Add("input", b, t);
  };
  SetMidiInputHooks(hooks);
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);

  // Two producers in turn (injections fire on the timer thread) and a burst larger than one wake.
  const int32_t start = winGetMilliseconds();
  for (int i = 0; i < 300; ++i) backend->inject("Keyboard", {0x90, static_cast<uint8_t>(i % 128), 64}, start);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    FlushMidiInput();
    {
      std::lock_guard<std::mutex> lock(gCallsMutex);
      if (gCalls.size() == 300 || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard<std::mutex> lock(gCallsMutex);
  ASSERT_EQ(gCalls.size(), 300u);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(gCalls[i].bytes[1], i % 128) << i;
    EXPECT_GE(gCalls[i].time, start);
  }
  EXPECT_TRUE(onOtherThread.load());
  ResetMultimediaState();
}

// A backend's thread never waits for the input thread: a full queue drops what does not fit, and
// what it took is dispatched whole and in order.
std::atomic<bool> gDispatchHeld{false};
std::atomic<bool> gDispatchReleased{false};
std::vector<std::vector<uint8_t>> gDispatched;  // written by the input thread, read after flush()

TEST(MidiInputThreadTest, AFullQueueDropsWhatDoesNotFitAndKeepsTheRestInOrder) {
  ResetMultimediaState();
  gDispatchHeld = false;
  gDispatchReleased = false;
  gDispatched.clear();
  MidiInputDispatcher dispatcher([](uint32_t, const uint8_t* bytes, size_t size, int32_t) {
    // The first message holds the input thread until the queue behind it has filled up.
    if (!gDispatchHeld.exchange(true))
      while (!gDispatchReleased.load()) std::this_thread::yield();
    gDispatched.emplace_back(bytes, bytes + size);
  });
  const uint32_t source = dispatcher.newSource();
  const uint8_t first[3] = {0x90, 0, 1};
  dispatcher.receive(source, first, sizeof first, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!gDispatchHeld.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(gDispatchHeld.load());

  // The ring keeps one entry free to tell full from empty.
  constexpr int kFits = MidiInputDispatcher::kQueueSize - 1;
  constexpr int kOffered = kFits + 100;
  for (int i = 1; i <= kOffered; ++i) {
    const uint8_t message[3] = {0x90, static_cast<uint8_t>(i % 128), static_cast<uint8_t>(1 + i / 128)};
    dispatcher.receive(source, message, sizeof message, i);
  }
  EXPECT_EQ(dispatcher.dropped(), static_cast<uint64_t>(kOffered - kFits));
  gDispatchReleased = true;
  dispatcher.flush();

  ASSERT_EQ(gDispatched.size(), static_cast<size_t>(1 + kFits));
  for (int i = 0; i <= kFits; ++i) {
    const std::vector<uint8_t> expected = {0x90, static_cast<uint8_t>(i % 128),
                                           static_cast<uint8_t>(1 + i / 128)};
    ASSERT_EQ(gDispatched[i], expected) << i;
  }
  ResetMultimediaState();
}

}  // namespace

// What the input thread's queue had no room for is counted by the port layer and written to the log
// by the idle pass, so a note lost to a flood is never silent.
std::atomic<bool> gRoutineReleased{false};

TEST(MidiInputThreadTest, DroppedInputIsCountedAndLogged) {
  ResetMultimediaState();
  char logPath[] = "/tmp/sonaverde-dropped-log-XXXXXX";
  const int logFd = ::mkstemp(logPath);
  ASSERT_GE(logFd, 0);
  ::close(logFd);
  LogToFile(logPath);
  auto backend = std::make_shared<VirtualMidiBackend>();
  backend->addInput("Keyboard");
  InstallMidiBackend(backend);
  gRoutineReleased = false;
  MidiInputHooks hooks;
  // The input routine is held, as by a slow follower, while the port delivers a flood.
  hooks.midiInputRoutine = [](const uint8_t*, int32_t) {
    while (!gRoutineReleased.load()) std::this_thread::yield();
  };
  SetMidiInputHooks(hooks);
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
  constexpr int kFlood = static_cast<int>(MidiInputDispatcher::kQueueSize) + 500;
  for (int i = 0; i < kFlood; ++i) backend->deliverNow("Keyboard", {0x90, static_cast<uint8_t>(i % 128), 64});
  // The routine holds at most one message and the queue the rest of what fits.
  EXPECT_GE(MidiInputDropped(),
            static_cast<uint64_t>(kFlood - static_cast<int>(MidiInputDispatcher::kQueueSize)));
  gRoutineReleased = true;
  FlushMidiInput();
  const uint64_t dropped = MidiInputDropped();
  CheckForLostMidiPorts();
  LogFlush();
  std::ifstream in(logPath);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("MidiInput: " + std::to_string(dropped) +
                     " messages dropped so far, the input queue was full"),
            std::string::npos)
      << log;
  LogToFile("");
  std::remove(logPath);
  ResetMultimediaState();
  EXPECT_EQ(MidiInputDropped(), 0u);
}
