/*
 * Keeps waiting commands in a small array, oldest first, under one mutex. Each entry is a single
 * integer: a plain command is its own number, while a song position is packed with a flag bit and
 * unpacked again by GetRemoteCommand.
 */
#include "shared/RemoteCommands.h"

#include <mutex>

std::atomic<bool> gRemoteCommandAvailable[kMaxRemoteCommands];

namespace {
constexpr int32_t kArgumentFlag = INT32_MIN;  // bit 31 marks a song-position entry
constexpr int32_t kArgumentMask = 0x07FFFFFF;

struct Queue {
  std::mutex lock;
  int16_t sgRemoteCommandCount = 0;
  int32_t sgRemoteCommandQueue[kMaxRemoteCommands] = {};
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}
}  // namespace

void PostRemoteCommand(int32_t command, int32_t argument) {
  // Availability is tested here for All Notes Off alone; other commands are queued whatever their
  // flag says.
  if (command == kRemoteAllNotesOff && !gRemoteCommandAvailable[kRemoteAllNotesOff].load()) return;
  int32_t entry = command;
  // Argument 5 becomes 0x80000005; the set top bit keeps it from equalling a plain command number.
  if (command == kRemoteSyncSongPosition) entry = (argument & kArgumentMask) | kArgumentFlag;

  Queue& q = TheQueue();
  std::lock_guard<std::mutex> hold(q.lock);
  // Song positions skip the duplicate test, so two equal ones in a row both stay queued.
  if (command != kRemoteSyncSongPosition) {
    // A command already waiting is not queued twice (posting Stop twice stops once).
    for (int i = 0; i < q.sgRemoteCommandCount; ++i) {
      if (q.sgRemoteCommandQueue[i] == entry) return;
    }
  }
  if (q.sgRemoteCommandCount == kMaxRemoteCommands) {
    for (int i = 1; i < kMaxRemoteCommands; ++i) q.sgRemoteCommandQueue[i - 1] = q.sgRemoteCommandQueue[i];
    --q.sgRemoteCommandCount;
  }
  q.sgRemoteCommandQueue[q.sgRemoteCommandCount++] = entry;
}

int32_t GetRemoteCommand(int32_t* argument) {
  Queue& q = TheQueue();
  int32_t entry;
  {
    std::lock_guard<std::mutex> hold(q.lock);
    // This return leaves *argument unwritten.
    if (q.sgRemoteCommandCount == 0) return -1;
    entry = q.sgRemoteCommandQueue[0];
    for (int i = 1; i < q.sgRemoteCommandCount; ++i)
      q.sgRemoteCommandQueue[i - 1] = q.sgRemoteCommandQueue[i];
    --q.sgRemoteCommandCount;
  }
  // The entry is a local copy by now, so decoding it needs no lock.
  if (entry & kArgumentFlag) {
    if (argument) *argument = entry & kArgumentMask;
    return kRemoteSyncSongPosition;
  }
  if (argument) *argument = 0;
  return entry;
}

int RemoteCommandCount() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> hold(q.lock);
  return q.sgRemoteCommandCount;
}

void ResetRemoteCommandState() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> hold(q.lock);
  q.sgRemoteCommandCount = 0;
  for (auto& available : gRemoteCommandAvailable) available.store(true);
}
