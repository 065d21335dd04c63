// The headless playing machinery of tests/playback with the follower engine signed in, a soloist's
// input port on the virtual backend and Play and Follow installed. A soloist is a list of notes
// injected into the input port at real times; the trace shows what the program sent in reply.
// Golden traces live in tests/transport/golden/ (SONAVERDE_UPDATE_GOLDEN=1 rewrites them).
#pragma once

#include "../playback/PlaybackHarness.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "follower/engine/KelvoLib.h"
#include "playback/FollowingDuties.h"
#include "playback/Jumps.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayClock.h"
#include "playback/Session.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"
#include "shared/StaffNotes.h"

// A solo part (track 0, a note every 500 ms from 0) over an accompaniment (track 1, a bass note on
// every beat), in 4/4; the solo track is the followed and the displayed one.
inline std::unique_ptr<Piece> Duet(int32_t notes = 16) {
  PieceBuilder b(2);
  for (int i = 0; i < notes; ++i) {
    b.note(0, 500 * i, 500 * i + 400, 60 + (i % 12), 80);
    b.note(1, 500 * i, 500 * i + 450, 36 + (i % 12), 70);
  }
  b.end(500 * notes).beats(500, 500 * notes);
  auto piece = b.build();
  piece->followTrack = {0, -1};
  piece->displayTrack = {0, -1};
  return piece;
}

// The times of the accompaniment's note-ons (track 1 plays on channel 1) on output A in a trace.
inline std::vector<int32_t> AccompanimentOnTimes(const std::string& trace) {
  std::vector<int32_t> times;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int32_t t;
    std::string out, s, key, velocity;
    if (!(fields >> t >> out >> s >> key >> velocity)) continue;
    if (out == "A" && s == "91" && velocity != "00") times.push_back(t);
  }
  return times;
}

class TransportTest : public PlaybackTest {
 protected:
  void SetUp() override {
    messages_().clear();
    PlaybackTest::SetUp();
    backend->addInput("Keyboard");
    ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
  }
  // The program with the follower signed in, and the messages for the user collected.
  ProgramStartOptions startOptions() const override {
    ProgramStartOptions options;
    options.hooks = &hooks_;
    return options;
  }

  // Opens the piece and submits its solo tracks (followTrack) to the follower, as opening a file
  // does. Options: sensitivity 1, tempo limits 0.65-1.5, markers observed, automatic start as given.
  void openAndSubmit(std::unique_ptr<Piece> piece, int32_t at = 0, bool autoStart = false, int lowest = 0,
                     int highest = 127) {
    gGlobalSettings.keyboardLowestNote = lowest;
    gGlobalSettings.keyboardHighestNote = highest;
    open(std::move(piece), at);
    ASSERT_EQ(kvSetTrackingOptions(1.0f, 1.0f, 0.65f, 1.5f, 0, 1, 1, 0, 0, autoStart ? 1 : 0, 0, 0), 1);
    ManageAccompanimentAvailability();
  }
  // The soloist plays a note: note-on at `on`, note-off at `off` (real times).
  void soloist(int32_t on, int32_t off, int key, int velocity = 80) {
    backend->inject("Keyboard", {0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)}, on);
    backend->inject("Keyboard", {0x80, static_cast<uint8_t>(key), 0}, off);
  }
  void key(int32_t at, std::vector<uint8_t> bytes) { backend->inject("Keyboard", std::move(bytes), at); }

  void expectTransportGolden(const std::string& name, const std::string& header) {
    expectGolden(name, header, "transport");
  }

  static std::vector<std::string>& messages_() {
    static std::vector<std::string> list;
    return list;
  }
  const UserInterfaceHooks hooks_ = [] {
    UserInterfaceHooks h;
    h.showMessage = [](const char* text) { messages_().push_back(text); };
    h.fatalMemoryError = [] { FAIL() << "fatal"; };
    return h;
  }();
};
