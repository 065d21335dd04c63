// Shared by the device tests: the private JACK server that CTest starts for them, waiting for what
// other threads do, and reading WAV.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/rtmidi/RtMidiBackend.h"

// Skips when the tests run outside CTest (no JACK_DEFAULT_SERVER); fails when CTest's server is
// not there.
#define SONAVERDE_REQUIRE_JACK_SERVER()                                                         \
  do {                                                                                          \
    const char* server = std::getenv("JACK_DEFAULT_SERVER");                                    \
    if (!server || !*server) GTEST_SKIP() << "no JACK_DEFAULT_SERVER: run through ctest";       \
    ASSERT_TRUE(JackServerRunning()) << "the test JACK server " << server << " is not running"; \
  } while (0)

// Under ThreadSanitizer the JACK clients of the program under test run so slowly that a server in
// synchronous mode stretches its periods; the timing of JACK deliveries is then measured and
// printed but not asserted (order and completeness still are).
#if defined(__SANITIZE_THREAD__)
constexpr bool kJackTimingChecked = false;
#else
constexpr bool kJackTimingChecked = true;
#endif

// Polls `done` every 2 ms until it holds (true) or `limit` has passed (false).
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct WavData {
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

inline bool ReadWav(const std::string& path, WavData& wav) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  auto u32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  auto u16 = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
  if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
      std::string(bytes.begin() + 8, bytes.begin() + 16) != "WAVEfmt " || u16(20) != 1 || u16(34) != 16 ||
      std::string(bytes.begin() + 36, bytes.begin() + 40) != "data")
    return false;
  if (u32(4) != bytes.size() - 8 || u32(40) != bytes.size() - 44) return false;
  wav.channels = u16(22);
  wav.sampleRate = static_cast<int>(u32(24));
  wav.samples.resize((bytes.size() - 44) / 2);
  for (size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
  return true;
}

// Level of a stretch of the left and right channels, in dBFS of the peak.
inline double PeakDbfs(const WavData& wav, size_t fromFrame, size_t toFrame) {
  int peak = 0;
  for (size_t i = 2 * fromFrame; i < std::min(wav.samples.size(), 2 * toFrame); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(wav.samples[i])));
  return peak == 0 ? -200.0 : 20.0 * std::log10(peak / 32768.0);
}

// The first millisecond after fromMs where the level rises well above what came just before.
inline int32_t OnsetMs(const WavData& wav, int32_t fromMs, int32_t toMs) {
  const size_t perMs = static_cast<size_t>(wav.sampleRate / 1000);
  auto energy = [&](int32_t ms) {
    double sum = 0;
    for (size_t i = 2 * perMs * ms; i < std::min(wav.samples.size(), 2 * perMs * (ms + 1)); ++i)
      sum += double(wav.samples[i]) * wav.samples[i];
    return sum / (2 * perMs);
  };
  double before = 0;
  for (int32_t ms = fromMs - 30; ms < fromMs; ++ms) before = std::max(before, energy(ms));
  for (int32_t ms = fromMs; ms < toMs; ++ms)
    if (energy(ms) > 10 * before + 1e4) return ms;  // +10 dB and above about -50 dBFS
  return -1;
}

inline std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/sonaverde-" + std::to_string(::getpid()) + "-" + name;
}
