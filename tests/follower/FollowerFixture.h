// A simulated host for the engine alone: a clock the test advances, a record of every callback,
// and helpers that build scores on a beat grid and play notes at exact times.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "follower/engine/KelvoLib.h"
#include "follower/engine/KelvoLibState.h"

struct CallbackRecord {
  int32_t code, a, b, c;
};

struct FakeHost {
  int32_t now = 10000;
  std::vector<CallbackRecord> calls;  // every code but 0
  std::function<void(int32_t, int32_t, int32_t, int32_t)> hook;
};

inline FakeHost* gFakeHost = nullptr;

inline int32_t FakeHostCallback(int32_t code, int32_t a, int32_t b, int32_t c) {
  if (code == kKvAskRealTime) {
    if (gFakeHost->hook) gFakeHost->hook(code, a, b, c);
    return gFakeHost->now;
  }
  gFakeHost->calls.push_back({code, a, b, c});
  if (gFakeHost->hook) gFakeHost->hook(code, a, b, c);
  return 0;
}

struct TestChord {
  int32_t time;
  std::vector<int> pitches;
  int velocity = 64;
};

// Beat words: `count` beats of `beatMs` from 0, a bar every `perBar` beats.
inline std::vector<uint32_t> BeatGrid(int count, int32_t beatMs, int perBar) {
  std::vector<uint32_t> words;
  for (int i = 0; i < count; ++i)
    words.push_back(static_cast<uint32_t>(i * beatMs) | (i % perBar == 0 ? kKvBarStartBit : 0u));
  return words;
}

inline std::vector<KvScoreEvent> Events(const std::vector<TestChord>& chords) {
  std::vector<KvScoreEvent> events;
  for (const TestChord& c : chords)
    for (int p : c.pitches)
      events.push_back(KvScoreEvent{c.time, 0x90, static_cast<uint8_t>(p), static_cast<uint8_t>(c.velocity)});
  return events;
}

// Single-note chords every `stepMs` from 0, pitches firstPitch, firstPitch + 1, ...
inline std::vector<TestChord> Scale(int count, int32_t stepMs, int firstPitch) {
  std::vector<TestChord> chords;
  for (int i = 0; i < count; ++i) chords.push_back({i * stepMs, {firstPitch + i}});
  return chords;
}

class FollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKelvoLibForTesting();
    gFakeHost = &host;
    ASSERT_EQ(kvSignIn(&FakeHostCallback, 256, 1000), 1);
  }
  void TearDown() override {
    host.hook = nullptr;
    ResetKelvoLibForTesting();
    gFakeHost = nullptr;
  }

  // Perform-like options: sensitivity 1, limits 0.65-1.5, no jumps, no auto-start unless asked.
  void Options(float sensitivity = 1.0f, Fixed jump = 0, uint8_t observe = 1, uint8_t autoStart = 0,
               uint8_t fewBeats = 0, uint8_t learn = 0, float minimum = 0.65f, float maximum = 1.5f,
               uint8_t waitFirst = 0, float scale = 1.0f) {
    ASSERT_EQ(kvSetTrackingOptions(sensitivity, scale, minimum, maximum, jump, observe, 1, waitFirst, 0,
                                   autoStart, fewBeats, learn),
              1);
  }

  void Submit(const std::vector<TestChord>& upper, const std::vector<TestChord>& lower = {},
              std::vector<uint32_t> beats = {}) {
    if (beats.empty()) beats = BeatGrid(200, 500, 4);
    const std::vector<KvScoreEvent> a = Events(upper), b = Events(lower);
    ASSERT_EQ(kvSubmitScore(a.data(), static_cast<int32_t>(a.size()), b.empty() ? nullptr : b.data(),
                            static_cast<int32_t>(b.size()), beats.data(), static_cast<int32_t>(beats.size()),
                            0, 0, 127),
              1);
  }

  // Starts at `at` and takes the first output request, so the clock runs from host.now.
  void Start(int32_t at = 0, Fixed tempo = kFixedOne) {
    ASSERT_EQ(kvStartTracking(at, -1, tempo), 1);
    kvGetTimeToNextOutput(at);
  }

  uint8_t Send(uint8_t status, uint8_t data1, uint8_t data2) {
    const uint8_t message[3] = {status, data1, data2};
    return kvMidiInput(message, host.now, 0);
  }
  uint8_t NoteOn(int pitch, int velocity = 64) {
    return Send(0x90, static_cast<uint8_t>(pitch), static_cast<uint8_t>(velocity));
  }
  uint8_t NoteOff(int pitch) { return Send(0x80, static_cast<uint8_t>(pitch), 0); }

  // Plays a note at a real time and returns the matched chord time of callback 4 (-1 none, -2 no call).
  int32_t PlayAt(int32_t realTime, int pitch) {
    host.now = realTime;
    const size_t before = host.calls.size();
    NoteOn(pitch);
    for (size_t i = before; i < host.calls.size(); ++i)
      if (host.calls[i].code == kKvNoteHandled) return host.calls[i].b;
    return -2;
  }

  std::vector<CallbackRecord> Calls(int32_t code) const {
    std::vector<CallbackRecord> out;
    for (const CallbackRecord& r : host.calls)
      if (r.code == code) out.push_back(r);
    return out;
  }

  kelvo::FollowerState& Engine() { return kelvo::State(); }

  FakeHost host;
};
