// The program's MIDI input thread. Backends hand messages to it from their own threads through one
// single-producer queue per open input (fixed-size entries, no allocation, no lock); the thread
// drains the queues and runs the input slots' rules. With a simulated clock messages are dispatched
// at once on the delivering thread instead, so simulated runs stay exact.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/midi/MidiBackend.h"

class MidiInputDispatcher : public MidiInputReceiver {
 public:
  using DispatchProc = void (*)(uint32_t source, const uint8_t* bytes, size_t size, int32_t timeMs);

  explicit MidiInputDispatcher(DispatchProc dispatch);
  ~MidiInputDispatcher() override;

  // A source id for a newly opened input; its queue is free for it (main thread).
  uint32_t newSource();
  // The input of that source was closed; its queue may be reused.
  void releaseSource(uint32_t source);
  void receive(uint32_t source, const uint8_t* bytes, size_t size, int32_t timeMs) override;
  // Waits until everything received so far has been dispatched.
  void flush();
  // Messages dropped because a queue was full.
  uint64_t dropped() const { return dropped_.load(); }

  static constexpr size_t kQueues = 4;
  static constexpr size_t kQueueSize = 1024;

 private:
  struct Entry {
    uint32_t source;
    int32_t timeMs;
    uint32_t size;
    uint8_t bytes[4];
  };
  struct Queue {
    std::array<Entry, kQueueSize> entries;
    std::atomic<size_t> head{0};  // written by the consumer
    std::atomic<size_t> tail{0};  // written by the producer
  };
  void run();
  void drain();
  void ensureThread();

  DispatchProc dispatch_;
  std::array<Queue, kQueues> queues_;
  std::array<bool, kQueues> inUse_{};  // main thread only
  uint32_t generation_ = 0;            // main thread only
  std::atomic<uint32_t> signal_{0};
  std::atomic<uint64_t> received_{0};
  std::atomic<uint64_t> dispatched_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
