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

#include "PieceBuilder.h"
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
