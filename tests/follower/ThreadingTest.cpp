// The input queue and the serialised entry points: overflow, re-entry from callbacks, and input from
// one thread while another starts, stops and queries (run under ThreadSanitizer in CI).
#include <atomic>
#include <chrono>
#include <thread>

#include "FollowerFixture.h"

namespace {

TEST_F(FollowerTest, InputDuringALongEntryPointIsQueuedUpToTheCapacityAndAllOfItProcessed) {
  Options();
  Submit(Scale(8, 500, 60));
  const uint64_t droppedBefore = kvDroppedInputCount();
  int accepted = 0, dropped = 0;
  bool fed = false;
  // The hook captures locals by reference, so it is cleared before they go out of scope; the host
  // belongs to the fixture and outlives them.
  host.hook = [&](int32_t code, int32_t, int32_t, int32_t) {
    // Only the first code-0 callback feeds. Setting the flag before the loop keeps a callback
    // raised by the sends from starting a second batch of 300.
    if (code != 0 || fed) return;
    fed = true;  // inside kvStartTracking: every message waits for its drain
    for (int i = 0; i < 300; ++i) (NoteOff(60 + i % 8) ? accepted : dropped)++;
  };
  Start();
  host.hook = nullptr;
  EXPECT_EQ(accepted, 256);
  EXPECT_EQ(dropped, 44);
  EXPECT_EQ(kvDroppedInputCount() - droppedBefore, 44u);  // what the host reports as lost input
  int offs = 0;
  for (const CallbackRecord& r : Calls(5)) offs += (r.b & 0xFF) == 0x80;
  EXPECT_EQ(offs, 256);
}

TEST_F(FollowerTest, CallbacksMayCallBackIntoTheEngine) {
  Options();
  Submit(Scale(8, 500, 60));
  Start();
  const int32_t t0 = host.now;
  // None of the starting values here and below is an expected result, so a hook that never ran
  // fails the checks. -1 would not do for the wait, as it is the answer when not tracking.
  int32_t musicInCallback = -1, waitInCallback = -2;
  uint8_t resubmit = 9, queued = 9;
  host.hook = [&](int32_t code, int32_t, int32_t, int32_t) {
    if (code != 3) return;
    musicInCallback = kvGetMusicTime();
    waitInCallback = kvGetTimeToNextOutput(1000);
    kvManuallyChangeTempo(0);
    resubmit = kvSubmitScore(nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, 127);
    queued = NoteOff(60);
  };
  ASSERT_EQ(PlayAt(t0 + 500, 61), 500);
  host.hook = nullptr;
  EXPECT_EQ(musicInCallback, 500);
  // At tempo 1.0, music time 500 leaves 500 ms until the output at 1000.
  EXPECT_EQ(waitInCallback, 500);
  EXPECT_EQ(resubmit, 0);  // the score cannot change under the running match
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(Calls(5).back().b & 0xFF, 0x80);  // the queued note-off was drained on the way out
  EXPECT_EQ(kvIsTrackingSoloist(0), 1);
}

TEST_F(FollowerTest, StopTrackingWaitsForAnEntryPointAlreadyInside) {
  Options();
  Submit(Scale(8, 500, 60));
  Start();
  std::atomic<bool> inside{false}, release{false}, stopped{false};
  host.hook = [&](int32_t code, int32_t, int32_t, int32_t) {
    // The flag also makes this a one-time stop: later tempo callbacks pass straight through.
    if (code != 3 || inside) return;
    inside = true;
    while (!release) std::this_thread::yield();
  };
  const int32_t t0 = host.now;
  std::thread match([&] {
    // Pitch 60 is the chord at the start position, so it matches and raises the code-3 callback;
    // without a match the wait for inside below would spin forever.
    const uint8_t note[3] = {0x90, 60, 64};
    kvMidiInput(note, t0, 0);
  });
  while (!inside) std::this_thread::yield();
  std::thread stopper([&] {
    kvStopTracking();
    stopped = true;
  });
  // Gives the stopper time to reach the engine. If it is scheduled late the check still passes, so
  // a slow machine cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(stopped);  // the match's callback is still running inside the engine
  // Must precede the joins: the match spins until this is set, and the stopper waits for the
  // match.
  release = true;
  match.join();
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(kvGetTimeToNextOutput(0), -1);
  host.hook = nullptr;
}

std::atomic<int32_t> gClock{0};
std::atomic<int> gNoteOffsReported{0};

int32_t ThreadedCallback(int32_t code, int32_t, int32_t b, int32_t) {
  // Each request moves the clock on by one, so time passes without sleeping.
  if (code == kKvAskRealTime) return gClock.fetch_add(1, std::memory_order_relaxed);
  if (code == kKvSoloistEvent && (b & 0xFF) == 0x80)
    gNoteOffsReported.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

TEST(FollowerThreads, InputFromOneThreadWhileAnotherStartsStopsAndQueries) {
  ResetKelvoLibForTesting();
  gClock = 0;
  gNoteOffsReported = 0;
  ASSERT_EQ(kvSignIn(&ThreadedCallback, 256, 1000), 1);
  ASSERT_EQ(kvSetTrackingOptions(1.0f, 1.0f, 0.65f, 1.5f, kFixedOne, 1, 1, 0, 0, 1, 0, 0), 1);
  const std::vector<KvScoreEvent> events = Events(Scale(64, 250, 40));
  const std::vector<uint32_t> beats = BeatGrid(64, 250, 4);
  ASSERT_EQ(kvSubmitScore(events.data(), 64, nullptr, 0, beats.data(), 64, 0, 0, 127), 1);

  std::atomic<bool> done{false};
  // A plain int is enough: only the feeder writes it, and it is read after the join.
  int acceptedOffs = 0;
  std::thread feeder([&] {
    for (int i = 0; i < 20000; ++i) {
      // Cycles through pitches 40 to 103, the same 64 the score holds.
      const uint8_t pitch = static_cast<uint8_t>(40 + i % 64);
      const uint8_t on[3] = {0x90, pitch, 80}, off[3] = {0x80, pitch, 0};
      const int32_t now = gClock.load(std::memory_order_relaxed);
      kvMidiInput(on, now, 0);
      if (kvMidiInput(off, now, 0)) ++acceptedOffs;
    }
    done = true;
  });
  std::thread controller([&] {
    while (!done) {
      // The start stays below 10000, inside the score, whose last chord is at 63 * 250 = 15750.
      kvStartTracking(static_cast<int32_t>(gClock.load() % 10000), -1, kFixedOne);
      kvGetTimeToNextOutput(500);
      kvGetMusicTime();
      kvGetDontGetToTime();
      kvManuallyChangeTempo(0);
      kvStopTracking();
      int32_t count = 0;
      // Comes after the stop, because the tempo list is empty and options are refused while
      // tracking.
      kvGetPerformanceTempos(&count);
      kvSetTrackingOptions(1.0f, 1.0f, 0.65f, 1.5f, kFixedOne, 1, 1, 0, 0, 1, 0, 0);
    }
  });
  feeder.join();
  controller.join();
  // One more entry after both threads have ended lets input still queued be drained before the
  // counts are compared.
  kvGetMusicTime();
  // Every accepted message was processed exactly once: each note-off is reported once.
  EXPECT_EQ(gNoteOffsReported.load(), acceptedOffs);
  // Rules out a pass with zero on both sides.
  EXPECT_GT(acceptedOffs, 0);
  ResetKelvoLibForTesting();
}

}  // namespace
