// kvMidiInput per note on a score of 10,000 chords, inside the MIDI input path. Targets: median under
// 10 us and 99th percentile under 100 us per note, the jump search's worst case included. Each case
// times every note on its own and reports the median and 99th percentile as counters.
//
//   cmake --preset release && cmake --build --preset release --target bench_Follower
//   build/release/bench/bench_Follower
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "follower/engine/KelvoLib.h"

namespace {

int32_t gNow = 0;
bool gStartReported = false;

int32_t Clock(int32_t code, int32_t, int32_t, int32_t) {
  if (code == 1) gStartReported = true;
  return code == 0 ? gNow : 0;
}

constexpr int kChords = 10000;
constexpr int32_t kStep = 250;

// A piano-like solo part: two to four notes a chord, pitches wandering over four octaves.
std::vector<KvScoreEvent> VariedScore() {
  std::vector<KvScoreEvent> events;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < kChords; ++i) {
    const int notes = 2 + static_cast<int>((next() >> 16) % 3);
    const int base = 48 + static_cast<int>((next() >> 16) % 36);
    for (int k = 0; k < notes; ++k)
      events.push_back({i * kStep, 0x90, static_cast<uint8_t>(base + 4 * k), 80});
  }
  return events;
}

// The worst case for the place search: every chord holds the same pitch, so each unmatched note
// seeds from all 10,000 chords, and the pattern repeats, so the backward walks go deep.
std::vector<KvScoreEvent> RepetitiveScore() {
  std::vector<KvScoreEvent> events;
  for (int i = 0; i < kChords; ++i) {
    events.push_back({i * kStep, 0x90, 60, 80});
    events.push_back({i * kStep, 0x90, static_cast<uint8_t>(64 + i % 2), 80});
  }
  return events;
}

void Setup(const std::vector<KvScoreEvent>& events, Fixed jump, uint8_t autoStart) {
  ResetKelvoLibForTesting();
  kvSignIn(&Clock, 256, 1000);
  kvSetTrackingOptions(1.0f, 1.0f, 0.65f, 1.5f, jump, 1, 1, 0, 0, autoStart, 0, 0);
  std::vector<uint32_t> beats;
  for (int i = 0; i < kChords; ++i)
    beats.push_back(static_cast<uint32_t>(i * kStep) | (i % 4 == 0 ? 0x80000000u : 0));
  kvSubmitScore(events.data(), static_cast<int32_t>(events.size()), nullptr, 0, beats.data(),
                static_cast<int32_t>(beats.size()), 0, 0, 127);
}

void Report(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  state.counters["max_us"] = micros.back();
}

double Timed(const uint8_t message[3], int32_t musicTime) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(kvMidiInput(message, gNow, musicTime));
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Following a soloist who plays every note on time, with the note-offs; argument 1: with Adaptive
// following on.
void BM_FollowOnTime(benchmark::State& state) {
  const std::vector<KvScoreEvent> events = VariedScore();
  std::vector<double> micros;
  size_t e = 0;
  for (auto _ : state) {
    if (e == 0) {
      state.PauseTiming();
      Setup(events, kFixedOne, 0);
      kvSetAdaptiveFollowing(state.range(0) != 0 ? 1 : 0);
      gNow = 100000;
      kvStartTracking(0, -1, kFixedOne);
      kvGetTimeToNextOutput(0);
      state.ResumeTiming();
    }
    gNow = 100000 + events[e].time;
    const uint8_t on[3] = {0x90, events[e].pitch, 70};
    micros.push_back(Timed(on, 0));
    const uint8_t off[3] = {0x80, events[e].pitch, 0};
    micros.push_back(Timed(off, 0));
    e = (e + 1) % events.size();
  }
  Report(state, micros);
}
BENCHMARK(BM_FollowOnTime)->Arg(0)->Arg(1);

// Wrong notes while following with jumping anywhere: every note is unmatched and searched for.
void BM_WrongNotesJumpSearch(benchmark::State& state) {
  const std::vector<KvScoreEvent> events = VariedScore();
  std::vector<double> micros;
  uint32_t seed = 99;
  int n = 0;
  for (auto _ : state) {
    if (n % 5000 == 0 || gStartReported) {
      state.PauseTiming();
      gStartReported = false;
      Setup(events, kFixedOne, 0);
      gNow = 100000;
      kvStartTracking(0, -1, kFixedOne);
      kvGetTimeToNextOutput(0);
      state.ResumeTiming();
    }
    seed = seed * 1103515245u + 12345u;
    gNow += 60 + static_cast<int32_t>((seed >> 16) % 400);
    const uint8_t on[3] = {0x90, static_cast<uint8_t>(40 + (seed >> 8) % 50), 70};
    micros.push_back(Timed(on, 0));
    ++n;
  }
  Report(state, micros);
}
BENCHMARK(BM_WrongNotesJumpSearch);

// The place search's worst case, while stopped (automatic start) and while following (jumps): the
// played pitch is in every chord and the history is full of chords that fit the pattern.
void BM_JumpSearchWorstCase(benchmark::State& state) {
  const std::vector<KvScoreEvent> events = RepetitiveScore();
  const bool tracking = state.range(0) != 0;
  std::vector<double> micros;
  uint32_t seed = 7;
  int n = 0;
  for (auto _ : state) {
    if (n % 2000 == 0 || gStartReported) {
      // A reported start would make the engine ignore input until the host restarts it.
      state.PauseTiming();
      gStartReported = false;
      Setup(events, kFixedOne, tracking ? 0 : 1);
      gNow = 100000;
      if (tracking) {
        kvStartTracking(0, -1, kFixedOne);
        kvGetTimeToNextOutput(0);
      }
      state.ResumeTiming();
    }
    // Chords of the pattern at irregular spacing: each fits everywhere, few fit the tempo.
    seed = seed * 1103515245u + 12345u;
    gNow += 120 + static_cast<int32_t>((seed >> 16) % 500);
    const uint8_t first[3] = {0x90, 60, 70};
    micros.push_back(Timed(first, 0));
    const uint8_t second[3] = {0x90, static_cast<uint8_t>(64 + n % 2), 70};
    ++gNow;
    micros.push_back(Timed(second, 0));
    ++n;
  }
  Report(state, micros);
}
BENCHMARK(BM_JumpSearchWorstCase)->Arg(0)->Arg(1);

}  // namespace
