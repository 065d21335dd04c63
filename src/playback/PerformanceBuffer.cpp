#include "playback/PerformanceBuffer.h"

#include <new>
#include <thread>

namespace {
std::atomic<bool> sgFailAllocation{false};
}  // namespace

void SetRecordingAllocationFailure(bool fail) { sgFailAllocation = fail; }

RecordingBuffer::~RecordingBuffer() {
  close();
  release();
}

bool RecordingBuffer::start() {
  close();
  release();
  reserved_.store(0);
  open_.store(true);
  return grow();
}

RecordingBuffer::AppendResult RecordingBuffer::append(const MidiEvent& event, int32_t realTime) {
  // The increment comes before the check of open_, and close() clears open_ before it reads
  // writers_ (all sequentially consistent): either close() sees this append and waits for it, or
  // this append sees the buffer closed. Either way no append runs once close() has returned.
  writers_.fetch_add(1);
  if (!open_.load()) {
    writers_.fetch_sub(1);
    return AppendResult::kClosed;
  }
  int32_t index = reserved_.load(std::memory_order_relaxed);
  do {
    if (index >= capacity_.load(std::memory_order_acquire)) {
      writers_.fetch_sub(1);
      return AppendResult::kFull;
    }
  } while (!reserved_.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel));
  Slot* chunk = chunks_[index / kChunkEvents].load(std::memory_order_acquire);
  chunk[index % kChunkEvents] = Slot{event, realTime};
  writers_.fetch_sub(1);
  return AppendResult::kOk;
}

bool RecordingBuffer::grow() {
  if (chunkCount_ >= kMaxChunks || sgFailAllocation.load()) return false;
  Slot* chunk = new (std::nothrow) Slot[kChunkEvents];
  if (chunk == nullptr) return false;
  chunks_[chunkCount_].store(chunk, std::memory_order_release);
  ++chunkCount_;
  // Published after the chunk pointer, so an appender that sees the room also sees the chunk.
  capacity_.store(chunkCount_ * kChunkEvents, std::memory_order_release);
  return true;
}

void RecordingBuffer::close() {
  open_.store(false);
  while (writers_.load() != 0) std::this_thread::yield();
}

void RecordingBuffer::copyOut(std::vector<MidiEvent>& events, std::vector<int32_t>& realTimes) const {
  const int32_t n = count();
  events.clear();
  realTimes.clear();
  events.reserve(static_cast<size_t>(n));
  realTimes.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const Slot& slot = chunks_[i / kChunkEvents].load(std::memory_order_acquire)[i % kChunkEvents];
    events.push_back(slot.event);
    realTimes.push_back(slot.realTime);
  }
}

void RecordingBuffer::release() {
  for (int32_t i = 0; i < chunkCount_; ++i) delete[] chunks_[i].exchange(nullptr);
  chunkCount_ = 0;
  capacity_.store(0);
  reserved_.store(0);
}

int32_t RecordingBuffer::count() const {
  const int32_t n = reserved_.load(std::memory_order_acquire);
  const int32_t room = capacity_.load(std::memory_order_acquire);
  return n < room ? n : room;
}

int32_t RecordingBuffer::capacity() const { return capacity_.load(std::memory_order_acquire); }
