// Sends from several threads while the main thread reconnects the outputs: every message a port
// receives is whole, nothing is sent to a closed port, and ThreadSanitizer sees no race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Multimedia.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"

namespace {

// Runs on real time and real threads, so it checks what must hold under any interleaving instead
// of exact times or counts.
TEST(MidiStressTest, SendingWhileReconnectingDeliversOnlyWholeMessages) {
  ResetMultimediaState();
  SetMidiUserMessageProc([](const std::string&) {});
  auto backend = std::make_shared<VirtualMidiBackend>();
  backend->addOutput("One");
  backend->addOutput("Two");
  InstallMidiBackend(backend);
  ASSERT_EQ(ConnectMidiPort("One", true, kOutputA), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t) {
    // The thread number is captured by value because the loop variable changes while the thread
    // runs; the rest is shared by reference and outlives the join.
    senders.emplace_back([&, t] {
      const uint8_t note[4] = {static_cast<uint8_t>(0x90 | t), 60, 100, 0};
      const uint8_t sysex[6] = {0xF0, 0x7D, static_cast<uint8_t>(t), 1, 2, 0xF7};
      int i = 0;
      while (!stop.load()) {
        // Every third message is a SysEx to both outputs. The others are notes that alternate
        // between A and B, some 1 ms late: i = 5 goes to B with a delay.
        if (i % 3 == 0)
          SendMidiEvent(sysex, sizeof sysex, 0, -1);
        else
          SendMidiEvent(note, i % 5 == 0 ? 1 : 0, static_cast<int32_t>(i % 2));
        ++i;
        sent.fetch_add(1);
      }
    });
  }
  // Round 1 gives A "Two" and B "two", one shared device; round 2 leaves A unconnected.
  const char* choices[] = {"One", "Two", "<none>", "two", "One"};
  for (int round = 0; round < 200; ++round) {
    ConnectMidiPort(choices[round % 5], true, kOutputA);
    ConnectMidiPort(choices[(round + 2) % 5], true, kOutputB);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop.store(true);
  // Senders must end before the ports are closed and the records read.
  for (auto& thread : senders) thread.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // delayed sends still due
  DisconnectMidiPorts();

  // Counts calls, not deliveries, and guards against passing with hardly any traffic.
  EXPECT_GT(sent.load(), 1000);
  for (const char* name : {"One", "Two"}) {
    EXPECT_EQ(backend->openNow(name), 0) << name;
    for (const auto& message : backend->sent(name)) {
      if (message.bytes[0] == 0xF0) {
        ASSERT_EQ(message.bytes.size(), 6u);
        EXPECT_EQ(message.bytes.back(), 0xF7);
      } else {
        ASSERT_EQ(message.bytes.size(), 3u);
        EXPECT_EQ(message.bytes[1], 60);
      }
    }
  }
  ResetMultimediaState();
}

}  // namespace
