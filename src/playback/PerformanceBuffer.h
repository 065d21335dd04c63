// The buffer of one recording track: a chunked list of MidiEvents that threads append to while the
// idle loop adds room.
//
// Appends come from more than one thread (the thread inside the follower, the MIDI input routine's
// volume tracking, Play and Follow's opening releases on the user-interface thread) and must never
// allocate or wait. Room is added in whole chunks by the user-interface thread: a chunk, once
// published, never moves, so growth cannot race with an append. An append claims its index with a
// compare-and-swap against the published capacity, so two appenders never share a slot and none
// writes past the room. Closing waits for appends already running; after it the contents are stable.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "piece/Piece.h"

class RecordingBuffer {
 public:
  static constexpr int32_t kChunkEvents = 1024;
  static constexpr int32_t kMaxChunks = 8192;  // about 8 million events per track

  enum class AppendResult { kOk, kFull, kClosed };

  RecordingBuffer() = default;
  ~RecordingBuffer();
  RecordingBuffer(const RecordingBuffer&) = delete;
  RecordingBuffer& operator=(const RecordingBuffer&) = delete;

  // UI thread, while closed: releases everything, then allocates the first chunk. False (and no
  // room) when that fails; the buffer is then open but full.
  bool start();
  // Any thread. kFull when there is no room (or no chunk at all), kClosed when not recording.
  AppendResult append(const MidiEvent& event, int32_t realTime);
  // UI thread: adds one chunk. False when the allocation fails or the table of chunks is full.
  bool grow();
  // No more appends; returns after every append already running has finished. UI thread.
  void close();
  // UI thread, after close(): the events and their wall-clock times in the order they were claimed.
  void copyOut(std::vector<MidiEvent>& events, std::vector<int32_t>& realTimes) const;
  // UI thread, after close(): frees the chunks.
  void release();

  int32_t count() const;     // events appended (claimed) so far
  int32_t capacity() const;  // room published so far
  bool hasRoomAllocated() const { return capacity() > 0; }

 private:
  struct Slot {
    MidiEvent event;
    int32_t realTime;
  };
  std::array<std::atomic<Slot*>, kMaxChunks> chunks_{};
  std::atomic<int32_t> capacity_{0};
  std::atomic<int32_t> reserved_{0};
  std::atomic<int32_t> writers_{0};
  std::atomic<bool> open_{false};
  int32_t chunkCount_ = 0;  // UI thread only
};

// Tests: make chunk allocation fail while set.
void SetRecordingAllocationFailure(bool fail);
