/*
 * Checks the RtMidi JACK backend from both ends: the multimedia layer on one side and a
 * JackTestClient on a real JACK server on the other. In the output test a play routine sends
 * numbered messages and reschedules itself, and the client's arrival records are then compared
 * with the send stamps left in globals. In the input test the client queues messages, and repeated
 * FlushMidiInput calls go with a hook that collects them in a list guarded by a mutex. Both first
 * send probes until one arrives, then count from that point on. The last test needs no server, as
 * it points JACK at a name nobody serves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "DeviceTestSupport.h"
#include "JackTestClient.h"
#include "platform/Multimedia.h"
#include "platform/midi/rtmidi/RtMidiBackend.h"

namespace {

bool HasPort(const std::vector<MidiPortDescription>& ports, const std::string& name) {
  return std::any_of(ports.begin(), ports.end(), [&](const auto& p) { return p.name == name; });
}

class JackBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMultimediaState();
    SetMidiUserMessageProc([](const std::string&) {});
  }
  void TearDown() override { ResetMultimediaState(); }
};

// What the timed sender sends, one message per play-routine run 3 ms apart, each stamped with
// the JACK clock just before it is handed to the port.
constexpr int kTimedMessages = 150;
// Index of the message due next. It advances only after the send, so a stamp is in gSentUs before
// its index counts as done.
std::atomic<int> gNextMessage{0};
// Set before the first run is scheduled. Every due time is computed from it, not from the previous
// run, so one late run does not push back the rest.
int32_t gSendStart = 0;
jack_time_t gSentUs[kTimedMessages];

void TimedSender() {
  int i = gNextMessage.load();
  if (i >= kTimedMessages) return;
  // The key carries the message number modulo 128, which exposes a swap or a loss. Note-on
  // velocity stays within 1 to 127, since a note-on with velocity 0 means note-off: i = 126 gives
  // 90 126 127, i = 127 gives 80 127 0 and i = 128 gives 90 0 2.
  const uint8_t message[4] = {static_cast<uint8_t>(i % 2 ? 0x80 : 0x90), static_cast<uint8_t>(i % 128),
                              static_cast<uint8_t>(i % 2 ? 0 : 1 + i % 127), 0};
  gSentUs[i] = jack_get_time();
  SendMidiEvent(message, 0, kOutputA);
  gNextMessage.store(i + 1);
  if (i + 1 < kTimedMessages) SchedulePlayRoutine(gSendStart + 3 * (i + 1));
}

TEST_F(JackBackendTest, OutputDeliversEveryMessageInOrderWithinTwoPeriods) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  JackTestClient reader("svtest-reader");
  ASSERT_TRUE(reader.ok());
  auto jack = MakeRtMidiBackend(RtMidiSystem::Jack);
  ASSERT_EQ(jack->unavailableReason(), "");
  InstallMidiBackend(jack);
  const std::string target = reader.fullName() + ":in";
  ASSERT_TRUE(HasPort(MidiDeviceList(true), target));
  ASSERT_TRUE(HasPort(MidiDeviceList(false), reader.fullName() + ":out"));
  ASSERT_EQ(ConnectMidiPort(target.c_str(), true, kOutputA), 0);
  // Our own ports are not offered as devices.
  for (const auto& port : MidiDeviceList(false))
    EXPECT_NE(port.name.rfind(kMidiClientName, 0), 0u) << port.name;

  // RtMidi connects the port asynchronously to the graph: wait until a probe gets through.
  const uint8_t probe[4] = {0xB0, 123, 0, 0};
  ASSERT_TRUE(WaitFor([&] {
    SendMidiEvent(probe, 0, kOutputA);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return reader.receivedCount() > 0;
  }));
  // Several probes may have been sent before the first was seen; the pause lets stragglers land
  // before they are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const size_t before = reader.receivedCount();

  const std::vector<uint8_t> sysex = {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7};
  // Six bytes, so it fits the client's 8-byte record uncut. It takes slot `before`, and timed
  // message i takes before + 1 + i.
  SendMidiEvent(sysex.data(), sysex.size(), 0, kOutputA);
  gNextMessage = 0;
  SetPlayRoutineProc(&TimedSender);
  gSendStart = winGetMilliseconds() + 20;
  SchedulePlayRoutine(gSendStart);
  ASSERT_TRUE(WaitFor([&] { return reader.receivedCount() >= before + 1 + kTimedMessages; }));
  CancelPlayRoutineAndWait();

  auto received = reader.received();
  ASSERT_EQ(received.size(), before + 1 + kTimedMessages);
  const auto& first = received[before];
  EXPECT_EQ(std::vector<uint8_t>(first.bytes, first.bytes + first.size), sysex);
  const double periodUs = 1e6 * reader.periodFrames() / reader.sampleRate();
  double worstUs = 0;
  for (int i = 0; i < kTimedMessages; ++i) {
    const auto& r = received[before + 1 + i];
    ASSERT_EQ(r.size, 3u) << i;
    EXPECT_EQ(r.bytes[0], i % 2 ? 0x80 : 0x90) << i;
    EXPECT_EQ(r.bytes[1], i % 128) << i;
    // Both times are unsigned, so they are converted before subtracting; an arrival stamped
    // slightly before its send would otherwise wrap to a huge number.
    double lateness = static_cast<double>(r.timeUs) - static_cast<double>(gSentUs[i]);
    worstUs = std::max(worstUs, std::abs(lateness));
  }
  std::printf("worst distance from send to arrival: %.0f us (period %.0f us)\n", worstUs, periodUs);
  if (kJackTimingChecked) {
    // Two periods, plus 2 ms for the dummy driver's own late wake-ups on a loaded machine (seen:
    // 0.3 ms past two periods on a busy 2-core machine). A message held back a whole extra period
    // still fails.
    const double wakeUpSlackUs = 2000;
    EXPECT_LE(worstUs, 2 * periodUs + wakeUpSlackUs)
        << "a message arrived more than two periods from its send";
  }
}

struct InputCall {
  uint8_t bytes[4];
  int32_t time;
};
std::mutex gInputMutex;
std::vector<InputCall> gInputCalls;

TEST_F(JackBackendTest, InputDeliversEveryMessageInOrderToTheSoloistRoutine) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  JackTestClient writer("svtest-writer");
  ASSERT_TRUE(writer.ok());
  InstallMidiBackend(MakeRtMidiBackend(RtMidiSystem::Jack));
  gInputCalls.clear();
  MidiInputHooks hooks;
  hooks.midiInputRoutine = [](const uint8_t* b, int32_t t) {
    std::lock_guard<std::mutex> lock(gInputMutex);
    gInputCalls.push_back({{b[0], b[1], b[2], b[3]}, t});
  };
  SetMidiInputHooks(hooks);
  const std::string source = writer.fullName() + ":out";
  ASSERT_EQ(ConnectMidiPort(source.c_str(), false, kSoloistInput), 0);
  auto count = [] {
    std::lock_guard<std::mutex> lock(gInputMutex);
    return gInputCalls.size();
  };
  ASSERT_TRUE(WaitFor([&] {
    writer.send({0xB0, 64, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    FlushMidiInput();
    return count() > 0;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  FlushMidiInput();
  const size_t before = count();
  const int32_t start = winGetMilliseconds();
  for (int i = 0; i < 200; ++i) {
    writer.send({0x90, static_cast<uint8_t>(i % 128), 100});
    // Sent at i = 0, 50, 100 and 150; any that got through would break the exact count of 200
    // below.
    if (i % 50 == 0) writer.send({0xFE});  // active sensing is dropped
    if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  ASSERT_TRUE(WaitFor([&] {
    FlushMidiInput();
    return count() >= before + 200;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  FlushMidiInput();
  // Taken only after the last count(), which locks this same non-recursive mutex.
  std::lock_guard<std::mutex> lock(gInputMutex);
  ASSERT_EQ(gInputCalls.size(), before + 200);
  for (int i = 0; i < 200; ++i) {
    const auto& call = gInputCalls[before + i];
    EXPECT_EQ(call.bytes[0], 0x90);
    EXPECT_EQ(call.bytes[1], i % 128) << i;
    EXPECT_GE(call.time, start);
  }
}

TEST(JackServerTest, MissingServerIsReportedAndNeverStarted) {
  const char* saved = std::getenv("JACK_DEFAULT_SERVER");
  // Copied because setenv may invalidate the pointer from getenv; afterwards `saved` is only
  // tested for null. The checks below are all EXPECT, so a failure still reaches the restore at
  // the end.
  std::string restore = saved ? saved : "";
  setenv("JACK_DEFAULT_SERVER", "sonaverde-no-such-server", 1);
  auto jack = MakeRtMidiBackend(RtMidiSystem::Jack);
  EXPECT_EQ(jack->unavailableReason(), "JACK server not running");
  EXPECT_TRUE(jack->listPorts(true).empty());
  std::unique_ptr<MidiOutputPort> port;
  EXPECT_EQ(jack->openOutput("system:midi_playback_1", port), kMidiErrorBadDevice);
  std::string why;
  EXPECT_FALSE(JackServerRunning(&why));  // still none: nothing started one
  EXPECT_EQ(why, "JACK server not running");
  EXPECT_STREQ(std::getenv("JACK_NO_START_SERVER"), "1");
  if (saved)
    setenv("JACK_DEFAULT_SERVER", restore.c_str(), 1);
  else
    unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace
