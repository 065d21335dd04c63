// The headless playing machinery for tests: a piece, virtual ports for Output A, Output B and the
// sync output, a simulated clock, and a trace of every message sent (time, output, bytes) in the
// order sent. Golden traces compare that text with tests/playback/golden/<name>.txt; set
// SONAVERDE_UPDATE_GOLDEN=1 to rewrite the files instead (then review the diff).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "piece/Piece.h"
#include "piece/PieceGlobals.h"
#include "platform/Multimedia.h"
#include "platform/midi/SimulatedClock.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"
#include "playback/HouseCleaning.h"
#include "playback/IdleLoop.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/PlayRoutine.h"
#include "playback/Position.h"
#include "playback/Session.h"
#include "playback/TransportCommands.h"
#include "shared/RemoteCommands.h"

// Builds a piece directly: tracks of (time, status byte, data1, data2), a beat grid, SysEx.
class PieceBuilder {
 public:
  explicit PieceBuilder(int tracks) : piece_(NewEmptyPiece(tracks)) {
    piece_->endTime = 0;
    piece_->division = 480;
    for (int t = 0; t <= tracks; ++t) piece_->trackDataHandle[t].channel = static_cast<int16_t>(t);
  }
  // A channel event; status is the full status byte (its channel is ignored: the track's channel
  // decides, as in the program).
  PieceBuilder& event(int track, int32_t time, int status, int data1, int data2 = 0) {
    MidiEvent e;
    e.time = time;
    e.status = static_cast<uint8_t>(status & 0xF0);
    e.data1 = static_cast<uint8_t>(data1);
    e.data2 = static_cast<uint8_t>(data2);
    auto& events = piece_->trackDataHandle[track].midiDataHandle;
    events.push_back(e);
    piece_->trackDataHandle[track].hasNoNotes = false;
    grow(time);
    return *this;
  }
  PieceBuilder& note(int track, int32_t on, int32_t off, int key, int velocity) {
    event(track, on, 0x90, key, velocity);
    return event(track, off, 0x80, key, 64);
  }
  PieceBuilder& channel(int track, int channel) {
    piece_->trackDataHandle[track].channel = static_cast<int16_t>(channel);
    return *this;
  }
  // Beats every `beatMs` from 0 through `endMs`, `beatsPerBar` to a bar, quarter-note beats.
  PieceBuilder& beats(int32_t beatMs, int32_t endMs, int beatsPerBar = 4) {
    piece_->clickTrackHandle.clear();
    for (int32_t i = 0; i * beatMs <= endMs; ++i) {
      ClickEntry c;
      c.time = i * beatMs;
      c.bar = static_cast<int16_t>(i / beatsPerBar + 1);
      c.beat = static_cast<int16_t>(i % beatsPerBar + 1);
      c.sixteenths = i * 4;
      piece_->clickTrackHandle.push_back(c);
    }
    grow(endMs);
    return *this;
  }
  PieceBuilder& sysex(int32_t time, std::vector<uint8_t> bytes, bool setUp = false) {
    piece_->sysExTrackHandle.push_back(SysExPacket{time, std::move(bytes)});
    if (setUp) piece_->firstMusicalSysEx = static_cast<int32_t>(piece_->sysExTrackHandle.size());
    piece_->firstConcludingSysEx = static_cast<int32_t>(piece_->sysExTrackHandle.size());
    return *this;
  }
  PieceBuilder& end(int32_t endTime) {
    piece_->endTime = endTime;
    return *this;
  }
  Piece& operator*() { return *piece_; }
  Piece* operator->() { return piece_.get(); }
  std::unique_ptr<Piece> build() {
    for (auto& track : piece_->trackDataHandle) {
      std::stable_sort(track.midiDataHandle.begin(), track.midiDataHandle.end(),
                       [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
    }
    if (piece_->clickTrackHandle.empty()) beats(500, piece_->endTime);
    return std::move(piece_);
  }

 private:
  void grow(int32_t time) {
    if (time > piece_->endTime) piece_->endTime = time;
  }
  std::unique_ptr<Piece> piece_;
};

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAllState();
    clock = std::make_shared<SimulatedClock>(0);
    SetMultimediaClock(clock);
    backend = std::make_shared<VirtualMidiBackend>();
    for (const char* name : {"Out A", "Out B", "Sync Out"}) backend->addOutput(name);
    InstallMidiBackend(backend);
    SetMidiUserMessageProc([](const std::string&) {});
    ASSERT_EQ(ConnectMidiPort("Out A", true, kOutputA), 0);
    ASSERT_EQ(ConnectMidiPort("Out B", true, kOutputB), 0);
    SetMidiSendObserver([this](int slot, const uint8_t* bytes, size_t size, int32_t timeMs) {
      std::lock_guard<std::mutex> hold(traceLock);
      char line[64];
      std::snprintf(line, sizeof line, "%6d %c", static_cast<int>(timeMs),
                    "ABS"[slot < 0 || slot > 2 ? 0 : slot]);
      std::string text = line;
      for (size_t i = 0; i < size; ++i) {
        std::snprintf(line, sizeof line, " %02X", bytes[i]);
        text += line;
      }
      trace += text + "\n";
    });
    ASSERT_TRUE(StartProgram(startOptions()));
  }
  void TearDown() override {
    StopProgram();
    ResetAllState();
  }
  // How the harness starts the program: without the follower, as Play File needs none.
  virtual ProgramStartOptions startOptions() const {
    ProgramStartOptions options;
    options.follower = false;
    return options;
  }

  void connectSync(int32_t syncType) {
    gGlobalSettings.syncType = syncType;
    ASSERT_EQ(ConnectMidiPort("Sync Out", true, kSyncOutput), 0);
  }
  // Opens the piece as the program does, and moves to position `at`. The trace starts after the
  // opening (what opening sends is the session's test), and a loop the test switched on before
  // opening stays on (opening switches it off).
  void open(std::unique_ptr<Piece> piece, int32_t at = 0) {
    const bool loopOn = gGlobalSettings.loopOn;
    ASSERT_EQ(OpenPiece(std::move(piece)), kLoadOk);
    gGlobalSettings.loopOn = loopOn;
    takeTrace();
    SetMusicTime(at, false);
    ManageTransportAvailability();
  }
  // Idle passes as the program runs them, for `ms` of simulated time.
  void run(int32_t ms) { RunIdleLoopFor(ms); }
  // Runs until playing has stopped, and 60 ms more so that delayed sends (the metronome's
  // note-offs) show in the trace.
  void runToRest(int32_t limit = 600000) {
    ASSERT_TRUE(RunIdleLoopUntilResting(limit));
    run(60);
  }
  void mark(const std::string& text) {
    std::lock_guard<std::mutex> hold(traceLock);
    char line[32];
    std::snprintf(line, sizeof line, "%6d # ", static_cast<int>(clock->now()));
    trace += line + text + "\n";
  }
  std::string takeTrace() {
    std::lock_guard<std::mutex> hold(traceLock);
    std::string result;
    result.swap(trace);
    return result;
  }

  // Compares the trace with the golden file tests/<folder>/golden/<name>.txt (or rewrites it when
  // SONAVERDE_UPDATE_GOLDEN=1).
  void expectGolden(const std::string& name, const std::string& header,
                    const std::string& folder = "playback") {
    std::string text = "# " + header + "\n" + takeTrace();
    std::string path = std::string(SONAVERDE_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name + ".txt";
    const char* update = std::getenv("SONAVERDE_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
      std::ofstream out(path, std::ios::binary);
      out << text;
      ASSERT_TRUE(out.good()) << "cannot write " << path;
      return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing golden trace " << path << " (run with SONAVERDE_UPDATE_GOLDEN=1)";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), text) << "golden trace " << name << " differs";
  }

  std::shared_ptr<SimulatedClock> clock;
  std::shared_ptr<VirtualMidiBackend> backend;
  std::mutex traceLock;
  std::string trace;
};
