// Lateness of every send against its due time in real-time Play File of a dense piece (100 events
// a second) to a virtual output, while busy threads (one per core) compete for the machine, and
// the CPU the playing itself uses on a quiet machine.
//
//   build/release/bench/bench_PlayLateness                      (a minute per case)
//   SONAVERDE_LATENESS_SECONDS=10 build/release/bench/bench_PlayLateness
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "BusyMachine.h"
#include "Percentiles.h"
#include "app/Settings.h"
#include "piece/Piece.h"
#include "piece/PieceGlobals.h"
#include "platform/Multimedia.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"
#include "playback/ControlsMenu.h"
#include "playback/IdleLoop.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/Session.h"
#include "playback/TransportCommands.h"

namespace {
using Steady = std::chrono::steady_clock;

int32_t Seconds() {
  const char* env = std::getenv("SONAVERDE_LATENESS_SECONDS");
  int value = env ? std::atoi(env) : 60;
  return value > 0 ? value : 60;
}

// 100 events a second on 4 tracks: a note-on or note-off every 10 ms, round robin.
std::unique_ptr<Piece> DensePiece(int32_t seconds) {
  auto piece = NewEmptyPiece(4);
  int32_t end = seconds * 1000;
  for (int32_t t = 0, i = 0; t < end; t += 20, ++i) {
    TrackData& track = piece->trackDataHandle[i % 4];
    track.channel = static_cast<int16_t>(i % 4);
    track.midiDataHandle.push_back(MidiEvent{t, 0x90, static_cast<uint8_t>(48 + i % 24), 90, 0});
    track.midiDataHandle.push_back(MidiEvent{t + 10, 0x80, static_cast<uint8_t>(48 + i % 24), 64, 0});
  }
  for (int32_t t = 0, beat = 0; t <= end; t += 500, ++beat)
    piece->clickTrackHandle.push_back(
        ClickEntry{t, static_cast<int16_t>(beat / 4 + 1), static_cast<int16_t>(beat % 4 + 1), beat * 4});
  piece->endTime = end;
  return piece;
}

struct Run {
  std::vector<double> latenessUs;
  double cpuSeconds = 0;
  double wallSeconds = 0;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Run PlayOnce(int32_t seconds) {
  ResetAllState();
  auto backend = std::make_shared<VirtualMidiBackend>();
  backend->addOutput("Bench Out");
  InstallMidiBackend(backend);
  ConnectMidiPort("Bench Out", true, kOutputA);
  ProgramStartOptions withoutFollower;  // Play File needs none
  withoutFollower.follower = false;
  StartProgram(withoutFollower);
  OpenPiece(DensePiece(seconds));
  std::vector<int32_t> due;  // ms on the program's clock, filled once the clock is anchored
  std::vector<Steady::time_point> sentAt;
  sentAt.reserve(static_cast<size_t>(seconds) * 100 + 100);
  std::mutex lock;
  SetMidiSendObserver([&](int, const uint8_t*, size_t, int32_t) {
    auto now = Steady::now();
    std::lock_guard<std::mutex> hold(lock);
    sentAt.push_back(now);
  });
  // The program's millisecond clock against the steady clock: read at millisecond edges; a reading
  // can only come late (the thread may be preempted), so the earliest of many is the best.
  int32_t edgeMs = 0;
  Steady::time_point edge{};
  for (int sample = 0; sample < 100; ++sample) {
    int32_t before = winGetMilliseconds();
    int32_t ms;
    while ((ms = winGetMilliseconds()) == before) {
    }
    Steady::time_point at = Steady::now();
    Steady::time_point origin = at - std::chrono::milliseconds(ms);
    if (sample == 0 || origin < edge - std::chrono::milliseconds(edgeMs)) {
      edgeMs = ms;
      edge = at;
    }
  }

  SetMusicTime(0, false);
  ManageTransportAvailability();
  double cpuBefore = CpuSeconds();
  auto wallBefore = Steady::now();
  DoControlsMenu(kControlsPlayFile);
  int32_t anchorMs = gRealTime.load();
  int32_t anchorMusic = gMusicTime.load();
  std::vector<MidiEvent> events;
  for (int t = 0; t < 4; ++t)
    for (const MidiEvent& e : gPiece->trackDataHandle[t].midiDataHandle) events.push_back(e);
  std::stable_sort(events.begin(), events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
  for (const MidiEvent& e : events) due.push_back(anchorMs + (e.time - anchorMusic));
  RunIdleLoopUntilResting(seconds * 1000 + 5000);
  Run run;
  run.cpuSeconds = CpuSeconds() - cpuBefore;
  run.wallSeconds = std::chrono::duration<double>(Steady::now() - wallBefore).count();
  SetMidiSendObserver(nullptr);
  {
    std::lock_guard<std::mutex> hold(lock);
    size_t n = std::min(due.size(), sentAt.size());
    for (size_t i = 0; i < n; ++i) {
      auto dueAt = edge + std::chrono::milliseconds(due[i] - edgeMs);
      run.latenessUs.push_back(std::chrono::duration<double, std::micro>(sentAt[i] - dueAt).count());
    }
  }
  StopProgram();
  ResetAllState();
  return run;
}

void Report(benchmark::State& state, Run& run, bool cpu) {
  if (!ReportPercentiles(state, run.latenessUs, "nothing was sent")) return;
  state.counters["sends"] = static_cast<double>(run.latenessUs.size());
  // The busy threads share the process, so its CPU figure means something only on a quiet machine.
  if (cpu) state.counters["cpu_pct"] = 100.0 * run.cpuSeconds / run.wallSeconds;
}

void BM_PlayLatenessBusyMachine(benchmark::State& state) {
  Run run;
  unsigned threads = 0;
  {
    BusyMachine busy;
    threads = busy.threads();
    for (auto _ : state) run = PlayOnce(Seconds());
  }
  state.counters["busy_threads"] = threads;
  Report(state, run, false);
}

void BM_PlayLatenessQuietMachine(benchmark::State& state) {
  Run run;
  for (auto _ : state) run = PlayOnce(Seconds());
  Report(state, run, true);
}

BENCHMARK(BM_PlayLatenessBusyMachine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlayLatenessQuietMachine)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}  // namespace
