// The soloist's input routine and the sync input routine, fed through the virtual backend's input
// ports on a simulated clock; what reaches the follower is observed at its hand-off.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/Settings.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "platform/Multimedia.h"
#include "platform/midi/SimulatedClock.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"
#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "shared/RemoteCommands.h"

namespace {

struct Handed {
  uint8_t status, data1, data2;
  int32_t time;
  bool operator==(const Handed&) const = default;
};
std::vector<Handed> gHanded;  // filled on the test thread (simulated dispatch)

uint8_t RecordHandOff(const uint8_t message[3], int32_t timeStamp, int32_t) {
  gHanded.push_back({message[0], message[1], message[2], timeStamp});
  return 1;
}

// A beat grid: `bars` bars of `beatsPerBar` beats of 600 ms (or the given beats per bar, one entry
// per bar), closing with the next bar's downbeat.
std::vector<ClickEntry> Grid(const std::vector<int>& beatsPerBar) {
  std::vector<ClickEntry> clicks;
  int32_t t = 0;
  int16_t bar = 1;
  for (int beats : beatsPerBar) {
    for (int b = 1; b <= beats; ++b) {
      clicks.push_back({t, bar, static_cast<int16_t>(b), t / 150});
      t += 600;
    }
    ++bar;
  }
  clicks.push_back({t, bar, 1, t / 150});
  return clicks;
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMultimediaState();
    ResetSettingsState();
    ResetPlaybackState();
    ResetRemoteCommandState();
    ResetPerformanceState();
    ResetInputState();
    clock_ = std::make_shared<SimulatedClock>(1000);
    SetMultimediaClock(clock_);
    backend_ = std::make_shared<VirtualMidiBackend>();
    backend_->addOutput("Synth");
    backend_->addInput("Keyboard");
    backend_->addInput("Clock In");
    InstallMidiBackend(backend_);
    ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
    ASSERT_EQ(ConnectMidiPort("Clock In", false, kSyncInput), 0);
    InstallFollowerInputHooks();
    SetFollowerInputProc(RecordHandOff);
    gHanded.clear();
    piece_ = NewEmptyPiece(2);
    piece_->endTime = 60000;
    piece_->clickTrackHandle = Grid(std::vector<int>(20, 4));
    SetInputPiece(piece_.get());
    for (auto& v : gIncomingControllerValue) v = 255;
  }
  void TearDown() override {
    SetInputPiece(nullptr);
    ResetInputState();
    ResetMultimediaState();
    ResetSettingsState();
    gAction = Resting;
  }
  void Play(std::vector<uint8_t> bytes, int32_t t) {
    backend_->inject("Keyboard", std::move(bytes), t);
    clock_->advanceTo(t);
  }
  void Sync(std::vector<uint8_t> bytes, int32_t t) {
    backend_->inject("Clock In", std::move(bytes), t);
    clock_->advanceTo(t);
  }
  static std::vector<int32_t> TakeCommands() {
    std::vector<int32_t> commands;
    int32_t argument = 0;
    for (int32_t c; (c = GetRemoteCommand(&argument)) >= 0;)
      commands.push_back(c == 31 ? 3100000 + argument : c);
    return commands;
  }

  std::shared_ptr<SimulatedClock> clock_;
  std::shared_ptr<VirtualMidiBackend> backend_;
  std::unique_ptr<Piece> piece_;
};

TEST_F(InputTest, MessagesAreCleanedBeforeTheFollowerSeesThem) {
  struct Case {
    std::vector<uint8_t> in;
    bool reaches;
    Handed out;
  };
  const std::vector<Case> cases = {
      {{0x93, 60, 90}, true, {0x90, 60, 90, 0}},  // channel stripped
      {{0x90, 61, 0}, true, {0x80, 61, 0, 0}},    // velocity 0 is a note-off
      {{0xB0, 7, 100}, true, {0xB0, 7, 100, 0}},  // controllers go on
      {{0xE0, 0, 64}, false, {}},                 // pitch bend stops at the remote-control step
      {{0xD0, 40}, false, {}},                    // so does channel pressure
      {{0xA0, 60, 40}, false, {}},                // and polyphonic aftertouch
      {{0x90, 0x80, 90}, false, {}},              // a data byte of 0x80 or more is refused
      {{0x90, 62, 0xFF}, false, {}},
      {{0xF8}, false, {}},  // system messages are not the soloist's
  };
  int32_t t = 2000;
  for (const Case& c : cases) {
    gHanded.clear();
    t += 100;
    Play(c.in, t);
    if (c.reaches) {
      ASSERT_EQ(gHanded.size(), 1u) << int(c.in[0]);
      Handed expected = c.out;
      expected.time = t;
      EXPECT_EQ(gHanded[0], expected);
    } else {
      EXPECT_TRUE(gHanded.empty()) << int(c.in[0]);
    }
  }
  // The refused note touched no table.
  EXPECT_EQ(gIncomingKeyPressed[0].load(), 0);
}

TEST_F(InputTest, MutedChannelsAndOtherActionsKeepMessagesFromTheFollower) {
  gGlobalSettings.inputChannelOn[2] = false;
  Play({0x92, 60, 90}, 2000);
  EXPECT_TRUE(gHanded.empty());
  gAction = PlayingDumb;  // Play File: the follower is not listening
  Play({0x90, 60, 90}, 2100);
  EXPECT_TRUE(gHanded.empty());
  EXPECT_EQ(gIncomingKeyPressed[60].load(), 0);  // nor does the keyboard display show it
}

TEST_F(InputTest, AKeyStruckAgainWithin50MsIsContactBounce) {
  Play({0x90, 60, 90}, 2000);
  Play({0x80, 60, 0}, 2100);
  Play({0x90, 60, 90}, 2149);  // 49 ms after the release: bounce
  Play({0x80, 60, 0}, 2200);   // its note-off is dropped as well
  Play({0x90, 60, 80}, 2250);  // 150 ms after the release: a new note
  const std::vector<Handed> expected = {{0x90, 60, 90, 2000}, {0x80, 60, 0, 2100}, {0x90, 60, 80, 2250}};
  EXPECT_EQ(gHanded, expected);
  EXPECT_EQ(gIncomingKeyPressed[60].load(), 1);
  EXPECT_EQ(gIncomingKeyVelocity[60].load(), 80);
}

TEST_F(InputTest, PedalPressesHaveHysteresis) {
  gGlobalSettings.remoteControls[kRemoteMetronome] = 256 + 64;  // the sustain pedal toggles the metronome
  const std::vector<std::pair<int, bool>> steps = {
      {60, false},  // released, 60 does not press
      {80, true},   // press
      {60, false},  // stays pressed
      {50, false},  // released
      {60, false},  // stays released
      {127, true},  // press again
  };
  int32_t t = 2000;
  for (const auto& [value, posts] : steps) {
    t += 10;
    Play({0xB0, 64, static_cast<uint8_t>(value)}, t);
    EXPECT_EQ(TakeCommands(), posts ? std::vector<int32_t>{kRemoteMetronome} : std::vector<int32_t>{})
        << value;
  }
  EXPECT_TRUE(gHanded.empty());  // an assigned controller never reaches the follower
  EXPECT_EQ(gIncomingControllerValue[64].load(), 127);
}

// A pedal moved asks for the keyboard to be redrawn where its pedals show: under the piano roll
// always, under the notation with Show Pedals.
TEST_F(InputTest, APedalMovedRedrawsTheKeyboardThatShowsIt) {
  struct Case {
    int viewType;
    bool showPedals;
    bool redraw;
  };
  int32_t t = 2000;
  for (const Case c :
       {Case{0, true, true}, Case{0, false, false}, Case{1, false, true}, Case{1, true, true}}) {
    gGlobalSettings.viewType = c.viewType;
    gGlobalSettings.showPedals = c.showPedals;
    gUpdateKeyboard = false;
    Play({0xB0, 66, 127}, t += 10);
    EXPECT_EQ(gUpdateKeyboard.load(), c.redraw) << c.viewType << " " << c.showPedals;
    Play({0xB0, 66, 0}, t += 10);
  }
}

TEST_F(InputTest, AssignedKeysBecomeCommandsAndTheRunningActionsKeyStopsIt) {
  gGlobalSettings.remoteControls[kRemotePlayAndFollow] = 36;
  gGlobalSettings.remoteControls[kRemoteJumpAhead] = 36;  // a later duplicate: the first entry wins
  Play({0x90, 36, 100}, 2000);
  Play({0x80, 36, 0}, 2100);  // swallowed
  EXPECT_EQ(TakeCommands(), std::vector<int32_t>{kRemotePlayAndFollow});
  gAction = PlayingSmart;
  Play({0x90, 36, 100}, 2200);
  EXPECT_EQ(TakeCommands(), std::vector<int32_t>{kRemoteStop});
  EXPECT_TRUE(gHanded.empty());
}

TEST_F(InputTest, TheSpecialSignalReachesTheFollowerAsAnOrdinaryNote) {
  gGlobalSettings.remoteControls[kSpecialSignalRemoteControl] = 108;
  Play({0x90, 108, 100}, 2000);
  EXPECT_TRUE(TakeCommands().empty());
  ASSERT_EQ(gHanded.size(), 1u);
  EXPECT_EQ(gHanded[0].data1, 108);
}

TEST_F(InputTest, ADialogLearningAKeyTakesEveryMessage) {
  static std::atomic<int> calls{0};
  calls = 0;
  SetDialogMidiInputProc([] { ++calls; });
  gAllowMidiInputForDialog = true;
  Play({0x80, 50, 0}, 2000);   // taken, not learnt
  Play({0x93, 52, 70}, 2100);  // learnt with its channel
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(gDialogMidiInput.load(), 0x93u | 52u << 8 | 70u << 16);
  EXPECT_TRUE(gHanded.empty());
}

TEST_F(InputTest, CountOffByFourTappedBeats) {
  gGlobalSettings.tapCountOff = true;
  gGlobalSettings.countOffFourBeats = true;
  gGlobalSettings.remoteControls[kRemoteCountOff] = 21;
  for (int i = 0; i < 4; ++i) {
    Play({0x90, 21, 100}, 3000 + 500 * i);
    Play({0x80, 21, 0}, 3000 + 500 * i + 100);
  }
  // 500 ms taps where the written beat lasts 600 ms: 1.2 times the written tempo.
  EXPECT_EQ(gCountoffTempo.load(), 78643);
  EXPECT_EQ(gCountOffStartPlayingRealTime.load(), 4500 + 500);
  EXPECT_EQ(gCountOffBeatsReceived.load(), 0);
  EXPECT_TRUE(gHanded.empty());
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(InputTest, ACountOffTapAfterMoreThanTwoSecondsDiscardsTheCount) {
  gGlobalSettings.tapCountOff = true;
  gGlobalSettings.countOffFourBeats = true;
  gGlobalSettings.remoteControls[kRemoteCountOff] = 21;
  Play({0x90, 21, 100}, 3000);
  Play({0x90, 21, 100}, 3500);
  EXPECT_EQ(gCountOffBeatsReceived.load(), 2);
  Play({0x90, 21, 100}, 6000);  // 2.5 s later
  EXPECT_EQ(gCountOffBeatsReceived.load(), 0);
  EXPECT_EQ(gCountOffStartPlayingRealTime.load(), kNoCountOffStart);
  // Taps are ignored unless the count-off is on and the transport rests.
  gGlobalSettings.tapCountOff = false;
  Play({0x90, 21, 100}, 6500);
  EXPECT_EQ(gCountOffBeatsReceived.load(), 0);
}

TEST(CountOffBarTest, OneBarCountsTheBeatsOfTheBarThatStartsHere) {
  auto piece = NewEmptyPiece(1);
  piece->endTime = 60000;
  // A bar of 3, then bars of 4: standing on bar 2's downbeat counts bar 2's four beats.
  piece->clickTrackHandle = Grid({3, 4, 4});
  EXPECT_EQ(CountOffBeatsInBar(*piece, 1800), 4);
  EXPECT_EQ(CountOffBeatsInBar(*piece, 0), 3);
  EXPECT_EQ(CountOffBeatsInBar(*piece, 2000), 4);
  // One-beat bars still measure a beat between two taps.
  piece->clickTrackHandle = Grid({1, 1, 1, 1});
  EXPECT_EQ(CountOffBeatsInBar(*piece, 600), 2);
  piece->clickTrackHandle.clear();
  EXPECT_EQ(CountOffBeatsInBar(*piece, 0), 4);
}

TEST_F(InputTest, CountOffInOneBeatBarsDoesNotDivideByZero) {
  piece_->clickTrackHandle = Grid(std::vector<int>(40, 1));
  gGlobalSettings.tapCountOff = true;
  gGlobalSettings.remoteControls[kRemoteCountOff] = 21;
  Play({0x90, 21, 100}, 3000);
  Play({0x90, 21, 100}, 3300);
  EXPECT_EQ(gCountoffTempo.load(), winFixDiv(600, 300));
  EXPECT_EQ(gCountOffStartPlayingRealTime.load(), 3600);
}

TEST_F(InputTest, VolumeTrackingByVelocityAndController) {
  gAction = PlayingSmart;
  gGlobalSettings.followingMode = 1;  // Jam
  gGlobalSettings.volumeSensitivity = 1.0f;
  gRecentVolume = 256;
  Play({0x90, 60, 127}, 2000);
  EXPECT_EQ(gRecentVolume.load(), (3 * 256 + 508) >> 2);  // a quarter of the way to 508

  gGlobalSettings.followingMode = 2;  // Perform, following a controller
  gGlobalSettings.trackVolumeByController = true;
  Play({0xB0, 7, 32}, 2100);
  EXPECT_EQ(gLatestVolumeController.load(), 32);
  EXPECT_EQ(gRecentVolume.load(), 129);  // trunc(4 x 32 - 256 + 0.5) + 256: truncated toward zero
  gDoAutoStart = true;                   // no tracking while an automatic start is pending
  Play({0xB0, 7, 100}, 2200);
  EXPECT_EQ(gRecentVolume.load(), 129);
  EXPECT_EQ(gLatestVolumeController.load(), 100);
}

TEST_F(InputTest, SyncInputPostsTransportCommands) {
  Sync({0xFA}, 2000);
  Sync({0xF2, 0x10, 0x02}, 2001);
  Sync({0xF2, 0x11, 0x02}, 2002);
  Sync({0xF1, 0x20}, 2003);  // quarter frames do nothing
  Sync({0xFB}, 2004);
  Sync({0xFC}, 2005);
  EXPECT_EQ(TakeCommands(),
            (std::vector<int32_t>{kRemoteSyncStart, 3100000 + 2 * 128 + 0x10, 3100000 + 2 * 128 + 0x11,
                                  kRemoteSyncContinue, kRemoteSyncStop}));
}

TEST_F(InputTest, WithNoPieceOnlyRemoteControlsWork) {
  SetInputPiece(nullptr);
  gGlobalSettings.remoteControls[kRemoteStop] = 30;
  Play({0x90, 30, 100}, 2000);
  Play({0x90, 60, 100}, 2100);
  EXPECT_EQ(TakeCommands(), std::vector<int32_t>{kRemoteStop});
  EXPECT_TRUE(gHanded.empty());
}

TEST_F(InputTest, AfterStoppingTheLiveInputNothingReachesTheRoutines) {
  Play({0x90, 60, 90}, 2000);
  ASSERT_EQ(gHanded.size(), 1u);
  StopLiveInput();
  EXPECT_EQ(InputPiece(), nullptr);
  EXPECT_FALSE(MidiOK(false, kSoloistInput));
  backend_->inject("Keyboard", {0x90, 62, 90}, 2100);
  clock_->advanceTo(2100);
  Sync({0xFA}, 2200);
  EXPECT_EQ(gHanded.size(), 1u);
  EXPECT_TRUE(TakeCommands().empty());
}

// Opening and closing pieces while the input thread reads them: SetInputPiece returns only when no
// routine still uses the old piece, so it can be destroyed at once.
TEST(InputPieceTest, SwappingThePieceWhileInputArrivesIsSafe) {
  ResetInputState();
  ResetSettingsState();
  ResetPlaybackState();
  gGlobalSettings.tapCountOff = true;
  gGlobalSettings.remoteControls[kRemoteCountOff] = 21;
  SetFollowerInputProc([](const uint8_t*, int32_t, int32_t) -> uint8_t { return 1; });
  std::atomic<bool> done{false};
  std::thread input([&] {
    int32_t t = 0;
    while (!done.load()) {
      const uint8_t tap[4] = {0x90, 21, 100, 0};
      const uint8_t note[4] = {0x90, 60, 100, 0};
      MidiInputRoutine(tap, t += 700);
      MidiInputRoutine(note, t += 700);
    }
  });
  for (int i = 0; i < 300; ++i) {
    auto piece = NewEmptyPiece(1);
    piece->endTime = 60000;
    piece->clickTrackHandle = Grid({4, 4});
    SetInputPiece(piece.get());
    SetInputPiece(nullptr);
    piece.reset();  // nothing may read it any more
  }
  done = true;
  input.join();
  ResetInputState();
}

TEST_F(InputTest, CallbackCodes) {
  gLastMatchMusicTime = 500;
  ZozaredCallback(4, 0, 400, 0);
  EXPECT_EQ(gLastMatchMusicTime.load(), 500);
  ZozaredCallback(4, 0, 900, 0);
  EXPECT_EQ(gLastMatchMusicTime.load(), 900);
  ZozaredCallback(4, 0, -1, 0);
  EXPECT_EQ(gLastMatchMusicTime.load(), 900);

  ZozaredCallback(1, 1200, 5000, 0x12000);
  EXPECT_TRUE(gDoAutoStart.load());
  EXPECT_EQ(gAutoStartMusicTime.load(), 1200);
  EXPECT_EQ(gAutoStartRealTime.load(), 5000);
  EXPECT_EQ(gAutoStartTempo.load(), 0x12000);

  clock_->advanceTo(7000);
  EXPECT_EQ(ZozaredCallback(0, 0, 0, 0), 7000);
  EXPECT_EQ(ZozaredCallback(99, 1, 2, 3), 0);

  // A reference point after Stop began (or before the schedule is ready) moves nothing.
  gFollowerMayMoveClock = false;
  gMusicTime = 100;
  ZozaredCallback(3, 4000, 7000, 0x10000);
  EXPECT_EQ(gMusicTime.load(), 100);
  EXPECT_FALSE(gUpdateTempo.load());

  // The follower's volume: ratio 1.25 is 64/256 above 1.0.
  gGlobalSettings.followingMode = 2;
  gGlobalSettings.volumeSensitivity = 1.0f;
  gRecentVolume = 256;
  ZozaredCallback(2, 0x14000, 0, 0);
  EXPECT_EQ(gRecentVolume.load(), 320);
  gGlobalSettings.followingMode = 1;  // Jam ignores it
  ZozaredCallback(2, 0x10000, 0, 0);
  EXPECT_EQ(gRecentVolume.load(), 320);
  gGlobalSettings.followingMode = 2;  // ratio 0.75: trunc(-64 + 0.5) + 256, toward zero
  ZozaredCallback(2, 0xC000, 0, 0);
  EXPECT_EQ(gRecentVolume.load(), 193);
}

}  // namespace
