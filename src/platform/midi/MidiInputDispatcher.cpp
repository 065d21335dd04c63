/*
 * Passes incoming MIDI messages from backend threads to one thread that calls dispatch_. receive()
 * fills a ring slot, publishes it through tail and bumps signal_; run() sleeps on signal_ and
 * drain() empties the rings. The low two bits of a source id pick its queue.
 */
#include "platform/midi/MidiInputDispatcher.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

#include "app/Logging.h"
#include "platform/midi/MidiClock.h"

MidiInputDispatcher::MidiInputDispatcher(DispatchProc dispatch) : dispatch_(dispatch) {}

MidiInputDispatcher::~MidiInputDispatcher() {
  stopping_.store(true);
  signal_.fetch_add(1, std::memory_order_release);
  signal_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MidiInputDispatcher::ensureThread() {
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

uint32_t MidiInputDispatcher::newSource() {
  ensureThread();
  size_t index = 0;
  while (index < kQueues && inUse_[index]) ++index;
  if (index == kQueues) index = 0;  // cannot happen with two input slots; share rather than fail
  inUse_[index] = true;
  ++generation_;
  // The generation tells a reused queue's new input from its old one. The first source is (1 << 2)
  // | 0 = 4; a second opened beside it is (2 << 2) | 1 = 9.
  return (generation_ << 2) | static_cast<uint32_t>(index);
}

void MidiInputDispatcher::releaseSource(uint32_t source) { inUse_[source & 3] = false; }

void MidiInputDispatcher::receive(uint32_t source, const uint8_t* bytes, size_t size, int32_t timeMs) {
  if (!bytes || size == 0) return;
  if (MultimediaClock().isSimulated()) {
    dispatch_(source, bytes, size, timeMs);
    return;
  }
  Queue& queue = queues_[source & 3];
  size_t tail = queue.tail.load(std::memory_order_relaxed);
  size_t next = (tail + 1) % kQueueSize;
  // One slot stays empty to tell full from empty, so a queue holds at most 1023 messages; a
  // further one is dropped rather than blocking the backend.
  if (next == queue.head.load(std::memory_order_acquire)) {
    dropped_.fetch_add(1);
    return;
  }
  Entry& entry = queue.entries[tail];
  entry.source = source;
  entry.timeMs = timeMs;
  // Keeps the true length although at most four bytes are copied, so the dispatch routine can
  // recognise a long message.
  entry.size = static_cast<uint32_t>(size);
  std::memset(entry.bytes, 0, sizeof entry.bytes);
  std::memcpy(entry.bytes, bytes, std::min<size_t>(size, sizeof entry.bytes));
  queue.tail.store(next, std::memory_order_release);
  received_.fetch_add(1);
  signal_.fetch_add(1, std::memory_order_release);
  signal_.notify_one();
}

void MidiInputDispatcher::drain() {
  bool any = true;
  while (any) {
    any = false;
    for (Queue& queue : queues_) {
      size_t head = queue.head.load(std::memory_order_relaxed);
      if (head == queue.tail.load(std::memory_order_acquire)) continue;
      // Copied out before head moves, since the producer may then overwrite the slot.
      Entry entry = queue.entries[head];
      queue.head.store((head + 1) % kQueueSize, std::memory_order_release);
      // A SysEx message arrives only as its length: nothing of it is used.
      dispatch_(entry.source, entry.bytes, entry.size, entry.timeMs);
      dispatched_.fetch_add(1);
      any = true;
    }
  }
}

void MidiInputDispatcher::run() {
  LogMarkRealTimeThread();  // its log lines are queued, never written here
  // Real-time scheduling when the system grants it; the ordinary policy otherwise, quietly.
  sched_param param{};
  param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO));
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  while (!stopping_.load()) {
    // Read before draining: a message arriving during drain() changes signal_, so the wait below
    // returns at once instead of missing it.
    uint32_t seen = signal_.load(std::memory_order_acquire);
    drain();
    if (stopping_.load()) break;
    signal_.wait(seen, std::memory_order_acquire);
  }
}

void MidiInputDispatcher::flush() {
  const uint64_t target = received_.load();
  while (dispatched_.load() < target && thread_.joinable()) std::this_thread::yield();
}
