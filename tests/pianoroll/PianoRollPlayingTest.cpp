// The piano roll and its keyboard while a piece plays in simulated time: the roll scrolls with the
// music time, the keyboard is redrawn when a solo note starts and 50 ms before it ends (not on
// every pass), and a key the soloist presses is lit at the next redraw.
#include <gtest/gtest.h>

#include <vector>

#include "../transport/TransportHarness.h"
#include "follower/ScoreSubmission.h"
#include "pianoroll/PianoRoll.h"
#include "playback/FollowingDuties.h"
#include "playback/PlayClock.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"
#include "time/Quantization.h"

namespace {

// What the window would have drawn: every keyboard redraw, with the time and the keys then lit.
struct Drawn {
  int32_t time;
  KeyStates states;
};

struct Recorder {
  std::vector<Drawn> keyboards;
  int32_t scrolledPixels = 0;
  int32_t monitorPasses = 0;
  std::shared_ptr<SimulatedClock> clock;

  void drawKeyboard() { keyboards.push_back({static_cast<int32_t>(clock->now()), CurrentKeyStates()}); }
};
Recorder* sgRecorder = nullptr;

class PianoRollPlayingTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    ResetPianoRollState();
    recorder.clock = clock;
    sgRecorder = &recorder;
    hooks = hooks_;
    hooks.monitorView = [] {
      PianoRollMonitorResult result = MonitorPianoRoll(false);
      ++sgRecorder->monitorPasses;
      sgRecorder->scrolledPixels += result.scrollPixels;
      if (result.refreshKeyboard) sgRecorder->drawKeyboard();
    };
    hooks.updateKeyboard = [] { sgRecorder->drawKeyboard(); };
    SetUserInterfaceHooks(&hooks);
  }
  void TearDown() override {
    TransportTest::TearDown();
    SetUserInterfaceHooks(nullptr);
    ResetPianoRollState();
    sgRecorder = nullptr;
  }

  // The first redraw time at which `pitch` was drawn in `state`, within [from, to), or -1.
  int32_t firstDrawn(int pitch, int state, int32_t from, int32_t to) const {
    for (const Drawn& d : recorder.keyboards)
      if (d.time >= from && d.time < to && d.states.state[pitch] == state) return d.time;
    return -1;
  }
  // The state `pitch` shows on the keyboard as last drawn at or before `time`.
  int shownAt(int pitch, int32_t time) const {
    int state = -2;
    for (const Drawn& d : recorder.keyboards)
      if (d.time <= time) state = d.states.state[pitch];
    return state;
  }

  Recorder recorder;
  UserInterfaceHooks hooks;
};

TEST_F(PianoRollPlayingTest, PlayFileScrollsTheRollAndLightsEachNoteForItsLength) {
  openAndSubmit(Duet(8));
  SetupPianoRoll();
  ASSERT_EQ(gPianoRollState.baseTime, 0);
  const int32_t origin = static_cast<int32_t>(clock->now());
  ControlsPlayFile();
  run(2600);
  // The roll's bottom follows the music time in whole pixels of 30 ms.
  const int32_t t = GetMusicTime(gPiece.get());
  EXPECT_LE(gPianoRollState.baseTime, t);
  EXPECT_GT(gPianoRollState.baseTime, t - 30);
  EXPECT_EQ(gPianoRollState.baseTime % 30, 0);
  EXPECT_EQ(recorder.scrolledPixels * 30, gPianoRollState.baseTime);

  // Solo note i (pitch 60 + i) is green from its start (one millisecond early counts) until 50 ms
  // before its end; the staff notes end on the grid, at the next note's start.
  for (int i = 0; i < 5; ++i) {
    const StaffNote& note = gPiece->staffHandle[0][i];
    ASSERT_EQ(note.pitch, 60 + i);
    const int32_t noteOn = origin + note.start, dark = origin + note.end - kEarlyReleaseMs;
    const int32_t first = firstDrawn(note.pitch, kKeySounding, noteOn - 10, dark + 10);
    EXPECT_GE(first, noteOn - 1) << "note " << i;
    EXPECT_LE(first, noteOn + 3) << "note " << i;
    EXPECT_EQ(shownAt(note.pitch, dark - 1), kKeySounding) << "note " << i;
    EXPECT_EQ(shownAt(note.pitch, dark + 3), kKeyPlain) << "note " << i << " goes dark 50 ms early";
  }
  // Two redraws a note (it lights, it goes dark), not one per pass.
  EXPECT_LE(recorder.keyboards.size(), 2u * 6u + 2u);
  EXPECT_GT(recorder.monitorPasses, 2000);
}

TEST_F(PianoRollPlayingTest, LiveKeysLightAtTheNextRedrawAtRestAndWhileFollowing) {
  openAndSubmit(Duet(8));
  SetupPianoRoll();
  key(clock->now() + 5, {0x90, 72, 100});
  run(7);
  ASSERT_FALSE(recorder.keyboards.empty());
  EXPECT_EQ(recorder.keyboards.back().states.state[72], kKeyHeld);
  EXPECT_EQ(recorder.keyboards.back().states.velocity[72], 100);
  EXPECT_LE(recorder.keyboards.back().time, clock->now());
  key(clock->now() + 5, {0x80, 72, 0});
  run(7);
  EXPECT_EQ(recorder.keyboards.back().states.state[72], kKeyPlain);

  // Following: the soloist's first note lights blue while held, as soon as it is played.
  ControlsPlay();
  ASSERT_EQ(gAction.load(), PlayingSmart);
  const int32_t now = static_cast<int32_t>(clock->now());
  soloist(now + 10, now + 300, 60);
  run(20);
  EXPECT_EQ(recorder.keyboards.back().states.state[60], kKeyHeld);
  run(400);
  EXPECT_NE(recorder.keyboards.back().states.state[60], kKeyHeld);
}

TEST_F(PianoRollPlayingTest, LearnModeShowsTheWaitedForNoteRedUntilItIsPlayed) {
  gGlobalSettings.followingMode = 0;
  // Opened as loading a file does, so the follower gets the Learn mode's options.
  gPiece = Duet(8);
  ASSERT_TRUE(SubmitTheScore(false));
  ASSERT_TRUE(SubmitWaitForPoints(*gPiece));
  SetInputPiece(gPiece.get());
  SetMusicTime(0, false);
  ManageTransportAvailability();
  ManageAccompanimentAvailability();
  SetupPianoRoll();
  ControlsPlay();
  ASSERT_EQ(gAction.load(), PlayingSmart);
  run(200);
  ASSERT_FALSE(recorder.keyboards.empty());
  EXPECT_EQ(recorder.keyboards.back().states.state[60], kKeyExpected) << "waiting for the first note";
  const size_t redraws = recorder.keyboards.size();
  run(200);
  EXPECT_EQ(recorder.keyboards.size(), redraws) << "a wait is drawn once";
  const int32_t now = static_cast<int32_t>(clock->now());
  soloist(now + 10, now + 200, 60);
  run(30);
  EXPECT_EQ(recorder.keyboards.back().states.state[60], kKeyHeld);
  run(1000);
  EXPECT_EQ(recorder.keyboards.back().states.state[61], kKeyExpected) << "then waiting for the second";
  EXPECT_EQ(recorder.keyboards.back().states.state[60], kKeyPlain);
}

// Left Click to Change Location and paging move the play position, stopping and resuming what
// plays; the roll then follows on the next monitor pass.
TEST_F(PianoRollPlayingTest, ClicksAndPagingMoveThePlayPosition) {
  openAndSubmit(Duet(8));
  SetupPianoRoll();
  const PianoRollGeometry g = PianoRollGeometryFor(1280, 800);
  const int x = g.keyboardLeft + 400;
  const int y = g.rollBottom - 100;  // 3000 ms above the base at the small scale

  gGlobalSettings.pianoRollClickChangesLocation = false;
  EXPECT_FALSE(PianoRollLocate(g, x, y));
  EXPECT_EQ(gMusicTime.load(), 0);
  gGlobalSettings.pianoRollClickChangesLocation = true;
  EXPECT_FALSE(PianoRollLocate(g, x, g.rollBottom + 10)) << "on the keyboard";
  EXPECT_FALSE(PianoRollLocate(g, g.keyboardLeft - 1, y)) << "beside the roll";
  ASSERT_TRUE(PianoRollLocate(g, x, y - 3));  // 3090 ms, snapped to the solo track's grid
  const int32_t snapped = QuantizeTime(*gPiece, -1, 3090);
  EXPECT_EQ(gMusicTime.load(), snapped);
  EXPECT_NE(snapped, 3090);
  run(5);
  EXPECT_LE(gPianoRollState.baseTime, snapped) << "the roll follows the new position";
  EXPECT_GT(gPianoRollState.baseTime, snapped - 30);

  // While Play File runs: stopped, moved and started again from the new place.
  ControlsPlayFile();
  run(100);
  const int32_t target = QuantizeTime(*gPiece, -1, gPianoRollState.baseTime + 600);
  ASSERT_TRUE(PianoRollLocate(g, x, g.rollBottom - 20));  // base + 600 ms
  EXPECT_EQ(gAction.load(), PlayingDumb);
  EXPECT_GE(GetMusicTime(gPiece.get()), target);
  EXPECT_LT(GetMusicTime(gPiece.get()), target + 5);
  ControlsStop();

  // Paging: ahead to one roll height on, at most the end; back to as far before, at least 0.
  SetMusicTime(1000, true);
  run(5);
  ASSERT_LT(std::abs(gPianoRollState.baseTime - 1000), 30) << "within a pixel, either side";
  ASSERT_TRUE(PianoRollPageAhead(g));
  EXPECT_EQ(gMusicTime.load(), gPiece->endTime);
  run(5);
  PianoRollPageAhead(g);
  EXPECT_EQ(gMusicTime.load(), gPiece->endTime) << "never past the end";
  ASSERT_TRUE(PianoRollPageBack(g));
  EXPECT_EQ(gMusicTime.load(), 0);
  run(5);
  EXPECT_FALSE(PianoRollPageBack(g)) << "already at the start";
}

TEST_F(PianoRollPlayingTest, PreviewDoesNotScrollAndRewindingDarkensTheKeyboard) {
  openAndSubmit(Duet(8));
  SetMusicTime(1000, false);
  SetupPianoRoll();
  ControlsPreview();
  EXPECT_EQ(gPianoRollState.baseTime, 1000) << "previewing leaves the roll where it was";
  EXPECT_EQ(recorder.scrolledPixels, 0);
  SetMusicTime(2000, false);
  ControlsRewind();
  ASSERT_EQ(gAction.load(), Rewinding);
  run(100);
  for (const Drawn& d : recorder.keyboards) {
    if (d.time >= static_cast<int32_t>(clock->now()) - 100) {
      EXPECT_EQ(d.states.state[61], kKeyPlain);
    }
  }
  EXPECT_LT(gPianoRollState.baseTime, 2000) << "rewinding scrolls the roll back";
}

}  // namespace
