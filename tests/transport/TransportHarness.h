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
    PlaybackTest::SetUp();
    ResetKelvoLibForTesting();
    ResetInputState();
    ResetPerformanceState();
    ResetAccompanimentState();
    ResetControlsState();
    ResetRemoteCommandState();
    backend->addInput("Keyboard");
    ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
    ASSERT_EQ(kvSignIn(ZozaredCallback, 256, 1000), 1);
    InstallAccompaniment();
    SetUserInterfaceHooks(&hooks_);
    messages_().clear();
  }
  void TearDown() override {
    if (gAction.load() != Resting) ControlsStop();
    FinishFollowingIfStopped();
    SetInputPiece(nullptr);
    SetUserInterfaceHooks(nullptr);
    SetFollowerPlayHooks(nullptr);
    ResetControlsState();
    ResetAccompanimentState();
    ResetPerformanceState();
    ResetInputState();
    ResetKelvoLibForTesting();
    PlaybackTest::TearDown();
  }

  // Opens the piece and submits its solo tracks (followTrack) to the follower, as opening a file
  // does. Options: sensitivity 1, tempo limits 0.65-1.5, markers observed, automatic start as given.
  void openAndSubmit(std::unique_ptr<Piece> piece, int32_t at = 0, bool autoStart = false, int lowest = 0,
                     int highest = 127) {
    std::vector<KvScoreEvent> parts[2];
    for (int k = 0; k < 2; ++k) {
      const int32_t t = piece->followTrack[k];
      if (t < 0 || t >= piece->numberOfTracks) continue;
      for (const MidiEvent& e : piece->trackDataHandle[t].midiDataHandle)
        if (e.status == 0x90 && e.data2 > 0) parts[k].push_back({e.time, 0x90, e.data1, e.data2});
    }
    std::vector<uint32_t> beats;
    for (const ClickEntry& c : piece->clickTrackHandle)
      beats.push_back(static_cast<uint32_t>(c.time) | (c.beat == 1 ? kKvBarStartBit : 0u));
    ASSERT_EQ(kvSetTrackingOptions(1.0f, 1.0f, 0.65f, 1.5f, 0, 1, 1, 0, 0, autoStart ? 1 : 0, 0, 0), 1);
    ASSERT_EQ(
        kvSubmitScore(parts[0].data(), static_cast<int32_t>(parts[0].size()),
                      parts[1].empty() ? nullptr : parts[1].data(), static_cast<int32_t>(parts[1].size()),
                      beats.data(), static_cast<int32_t>(beats.size()), 0, lowest, highest),
        1);
    BuildScoreStaffNotes(*piece);
    const auto& waits = piece->waitForPointsHandle;
    kvSetWaitForPoints(
        waits.data(),
        static_cast<uint16_t>(waits.size()));  // the staves that Jam mode's first-note wait looks at
    open(std::move(piece), at);
    SetInputPiece(gPiece.get());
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
