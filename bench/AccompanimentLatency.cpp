// How long the accompaniment takes to answer the soloist: from a soloist's note-on arriving on the
// input port to the accompaniment note it releases leaving on the output. Play and Follow runs in
// this process on the real clock with virtual ports: the input routine on the MIDI input thread,
// the follower's match, the callback that moves the play routine, the timer thread that sends. The
// accompaniment waits at the solo part's first note until it is played (Wait for First Note), so
// each start of Play and Follow followed by the soloist's first note is one release; the run is
// started and stopped over and over. Busy threads (one per core) compete for the machine.
//
// The note arrives the way a real port delivers it: a driver thread of its own (like a JACK
// process thread, real-time when the system allows) hands it to the input and stamps that moment.
//
//   build/release/bench/bench_AccompanimentLatency                 (400 releases, about a minute)
//   SONAVERDE_LATENCY_NOTES=100 build/release/bench/bench_AccompanimentLatency
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BusyMachine.h"
#include "Percentiles.h"
#include "app/Settings.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLib.h"
#include "piece/Piece.h"
#include "piece/PieceGlobals.h"
#include "platform/Multimedia.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingDuties.h"
#include "playback/IdleLoop.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/Session.h"
#include "playback/TransportCommands.h"
#include "shared/RemoteCommands.h"

namespace {
using Steady = std::chrono::steady_clock;

constexpr int kSoloChannel = 0, kAccompanimentChannel = 1;
constexpr uint8_t kFirstSoloKey = 64;

int Notes() {
  const char* env = std::getenv("SONAVERDE_LATENCY_NOTES");
  const int value = env ? std::atoi(env) : 400;
  return value > 0 ? value : 400;
}

// A bar of solo and accompaniment notes in unison, a note a beat, the first at the start: the
// accompaniment waits there from the moment Play and Follow starts.
std::unique_ptr<Piece> UnisonPiece() {
  auto piece = NewEmptyPiece(2);
  for (int t = 0; t < 2; ++t) {
    TrackData& track = piece->trackDataHandle[t];
    track.channel = static_cast<int16_t>(t == 0 ? kSoloChannel : kAccompanimentChannel);
    track.hasNoNotes = false;
    for (int i = 0; i < 4; ++i) {
      const int32_t on = i * 500;
      const uint8_t key = static_cast<uint8_t>(t == 0 ? kFirstSoloKey + 2 * i : 48 + i);
      track.midiDataHandle.push_back(MidiEvent{on, 0x90, key, 80, 0});
      track.midiDataHandle.push_back(MidiEvent{on + 400, 0x80, key, 64, 0});
    }
  }
  piece->endTime = 2500;
  for (int32_t t = 0, beat = 0; t <= piece->endTime; t += 500, ++beat)
    piece->clickTrackHandle.push_back(
        ClickEntry{t, static_cast<int16_t>(beat / 4 + 1), static_cast<int16_t>(beat % 4 + 1), beat * 4});
  piece->followTrack = {0, -1};
  piece->displayTrack = {0, -1};
  return piece;
}

// The keyboard's driver thread: play() hands it a message, which it delivers to the input at once
// on its own thread, stamping the moment the port hands it over.
class KeyboardDriver {
 public:
  explicit KeyboardDriver(VirtualMidiBackend& backend, std::string port)
      : backend_(backend), port_(std::move(port)), thread_([this] { run(); }) {}
  ~KeyboardDriver() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  KeyboardDriver(const KeyboardDriver&) = delete;
  KeyboardDriver& operator=(const KeyboardDriver&) = delete;

  void play(std::vector<uint8_t> message) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      pending_ = std::move(message);
      delivered_ = false;
    }
    wake_.notify_one();
  }
  // Waits until the message given to play() has been delivered; returns when that began.
  Steady::time_point waitDelivered() {
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [this] { return delivered_; });
    return deliveredAt_;
  }

 private:
  void run() {
    sched_param param{};
    param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return stopping_ || pending_.has_value(); });
      if (stopping_) return;
      std::vector<uint8_t> message = std::move(*pending_);
      pending_.reset();
      hold.unlock();
      const Steady::time_point at = Steady::now();
      backend_.deliverNow(port_, message);
      hold.lock();
      deliveredAt_ = at;
      delivered_ = true;
      done_.notify_all();
    }
  }

  VirtualMidiBackend& backend_;
  const std::string port_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::optional<std::vector<uint8_t>> pending_;
  bool delivered_ = false, stopping_ = false;
  Steady::time_point deliveredAt_{};
  std::thread thread_;
};

struct Result {
  std::vector<double> latencyUs;
  int notes = 0;
  int unreleased = 0;  // accompaniment notes that left before their solo note (none expected)
  std::string error;
};

// One release: the program set up afresh, Play and Follow started, the soloist's first note
// played once the accompaniment waits for it. Adds the latency (or counts the note as early or
// missing) to `result`.
void ReleaseOnce(Result& result) {
  ResetAllState();
  SetMidiUserMessageProc([](const std::string&) {});
  auto backend = std::make_shared<VirtualMidiBackend>();
  backend->addOutput("Bench Out");
  backend->addInput("Bench Keyboard");
  InstallMidiBackend(backend);
  KeyboardDriver keyboard(*backend, "Bench Keyboard");
  ConnectMidiPort("Bench Out", true, kOutputA);
  ConnectMidiPort("<none>", true, kOutputB);
  ConnectMidiPort("Bench Keyboard", false, kSoloistInput);
  gGlobalSettings.followingMode = 2;  // Perform
  gGlobalSettings.performWaitForFirstNote = true;
  gGlobalSettings.stopAutomatically = false;
  if (!StartProgram() || OpenPiece(UnisonPiece()) != kLoadOk) {
    result.error = "the follower refused the piece";
    StopProgram();
    ResetAllState();
    return;
  }

  // The first accompaniment note-on, stamped as it is handed to the output port.
  std::mutex lock;
  bool waiting = true;
  Steady::time_point sentAt{};
  SetMidiSendObserver([&](int slot, const uint8_t* bytes, size_t size, int32_t) {
    const auto now = Steady::now();
    if (slot != kOutputA || size < 3 || bytes[0] != (0x90 | kAccompanimentChannel) || bytes[2] == 0) return;
    std::lock_guard<std::mutex> hold(lock);
    if (waiting) {
      sentAt = now;
      waiting = false;
    }
  });

  ManageAccompanimentAvailability();
  DoControlsMenu(kControlsPlayAndFollow);
  if (gAction.load() != PlayingSmart) {
    result.error = "Play and Follow did not start";
  } else {
    RunIdleLoopFor(40);  // nothing may leave before the soloist plays
    bool early;
    {
      std::lock_guard<std::mutex> hold(lock);
      early = !waiting;
    }
    keyboard.play({static_cast<uint8_t>(0x90 | kSoloChannel), kFirstSoloKey, 80});
    RunIdleLoopFor(50);
    const Steady::time_point arrivedAt = keyboard.waitDelivered();
    keyboard.play({static_cast<uint8_t>(0x80 | kSoloChannel), kFirstSoloKey, 0});
    keyboard.waitDelivered();
    FlushMidiInput();
    DoControlsMenu(kControlsStop);
    FinishFollowingIfStopped();
    std::lock_guard<std::mutex> hold(lock);
    if (early)
      ++result.unreleased;
    else if (!waiting)
      result.latencyUs.push_back(std::chrono::duration<double, std::micro>(sentAt - arrivedAt).count());
  }
  StopProgram();
  ResetAllState();
}

Result FollowOnce(int notes) {
  Result result;
  result.notes = notes;
  for (int i = 0; i < notes && result.error.empty(); ++i) ReleaseOnce(result);
  return result;
}

void Report(benchmark::State& state, Result& result) {
  if (!result.error.empty()) {
    state.SkipWithError(result.error.c_str());
    return;
  }
  if (!ReportPercentiles(state, result.latencyUs, "no accompaniment note was released")) return;
  const double released = static_cast<double>(result.latencyUs.size());
  state.counters["released"] = released;
  state.counters["early"] = result.unreleased;
  state.counters["missing"] = result.notes - released - result.unreleased;
}

void BM_AccompanimentLatencyBusyMachine(benchmark::State& state) {
  Result result;
  unsigned threads = 0;
  {
    BusyMachine busy;
    threads = busy.threads();
    for (auto _ : state) result = FollowOnce(Notes());
  }
  state.counters["busy_threads"] = threads;
  Report(state, result);
}

void BM_AccompanimentLatencyQuietMachine(benchmark::State& state) {
  Result result;
  for (auto _ : state) result = FollowOnce(Notes());
  Report(state, result);
}

BENCHMARK(BM_AccompanimentLatencyBusyMachine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AccompanimentLatencyQuietMachine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}  // namespace
