// Serialising the engine's entry points and the soloist's input queue.
//
// `busy` is an atomic flag: the thread that sets it is inside the engine and owns every field of
// the state. Ordinary entry points wait for it; kvMidiInput only tries to take it. Input goes into a
// bounded ring under a short lock (pushes and pops only, never held while the engine works), so the
// MIDI thread waits at most for one push or pop. The owner drains the ring before leaving, clears
// `busy`, and looks once more: an item pushed by a thread whose attempt to enter failed is then seen
// and drained (by this thread or the one that entered meanwhile), so no item waits for a later entry
// point and none is processed twice.
#include <mutex>
#include <thread>

#include "follower/engine/KelvoLibState.h"

namespace kelvo {
namespace {

struct EntryControl {
  std::atomic<bool> busy{false};
  std::atomic<std::thread::id> owner{};
  std::atomic<bool> signedIn{false};
  std::mutex queueLock;
  std::vector<InputQueueItem> ring;  // guarded by queueLock
  size_t head = 0;
  size_t count = 0;
  std::atomic<uint64_t> dropped{0};  // inputs refused because the queue was full
};

EntryControl& Control() {
  static EntryControl control;
  return control;
}

bool PopItem(InputQueueItem* item) {
  EntryControl& c = Control();
  std::lock_guard<std::mutex> lock(c.queueLock);
  if (c.count == 0) return false;
  *item = c.ring[c.head];
  c.head = (c.head + 1) % c.ring.size();
  --c.count;
  return true;
}

bool QueueEmpty() {
  EntryControl& c = Control();
  std::lock_guard<std::mutex> lock(c.queueLock);
  return c.count == 0;
}

int FlushInputQueue() {
  int processed = 0;
  InputQueueItem item;
  while (PopItem(&item)) {
    ProcessQueuedInput(item);
    ++processed;
  }
  return processed;
}

void Enter() {
  EntryControl& c = Control();
  while (c.busy.exchange(true, std::memory_order_seq_cst)) c.busy.wait(true, std::memory_order_seq_cst);
  c.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void DrainAndLeave() {
  EntryControl& c = Control();
  for (;;) {
    FlushInputQueue();
    c.owner.store(std::thread::id(), std::memory_order_relaxed);
    c.busy.store(false, std::memory_order_seq_cst);
    c.busy.notify_all();
    if (QueueEmpty()) return;
    if (c.busy.exchange(true, std::memory_order_seq_cst)) return;  // the new owner drains
    c.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
}

}  // namespace

bool InsideEngineOnThisThread() {
  return Control().owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

Entry::Entry() {
  if (InsideEngineOnThisThread()) {
    nested_ = true;
    return;
  }
  Enter();
}

Entry::~Entry() {
  if (!nested_) DrainAndLeave();
}

bool QueueAppend(const InputQueueItem& item) {
  EntryControl& c = Control();
  std::lock_guard<std::mutex> lock(c.queueLock);
  if (c.ring.empty()) return false;
  if (c.count >= c.ring.size()) {
    c.dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  c.ring[(c.head + c.count) % c.ring.size()] = item;
  ++c.count;
  return true;
}

void TryEnterAndDrain() {
  EntryControl& c = Control();
  if (InsideEngineOnThisThread()) return;  // a callback's input: the running entry drains it
  if (c.busy.exchange(true, std::memory_order_seq_cst)) return;
  c.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  DrainAndLeave();
}

void ResetQueue(int32_t capacity) {
  EntryControl& c = Control();
  std::lock_guard<std::mutex> lock(c.queueLock);
  std::vector<InputQueueItem> ring(capacity > 0 ? static_cast<size_t>(capacity) : 0);
  c.ring.swap(ring);
  c.head = 0;
  c.count = 0;
}

std::atomic<bool>& SignedInFlag() { return Control().signedIn; }

uint64_t QueueDropped() { return Control().dropped.load(std::memory_order_relaxed); }

}  // namespace kelvo
