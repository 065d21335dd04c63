// The host's side of the follower: the following preferences as engine options, and the open
// piece's solo part, beats, keyboard range and tempo as the submitted score.
#include <gtest/gtest.h>

#include "../playback/PlaybackHarness.h"
#include "app/Settings.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLibState.h"
#include "piece/PieceGlobals.h"

namespace {

int32_t Clock(int32_t code, int32_t, int32_t, int32_t) { return code == kKvAskRealTime ? 1000 : 0; }

class HostFollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsState();
    ResetPieceGlobals();
    ResetKelvoLibForTesting();
    // A fatal failure here skips the test body, while TearDown still runs and resets the three
    // states.
    ASSERT_EQ(kvSignIn(&Clock, 256, 1000), 1);
  }
  void TearDown() override {
    ResetKelvoLibForTesting();
    ResetPieceGlobals();
    ResetSettingsState();
  }
  // A reference to the engine's one global state, so a test sees what the submission calls wrote
  // there without copying it.
  kelvo::FollowerState& Engine() { return kelvo::State(); }
};

// One row: the settings and piece tempo to apply, then the engine fields expected from them. Fixed
// values count 65536 as 1.0, so a sensitivity of 0.5 is expected as 32768.
struct OptionsCase {
  const char* name;
  int32_t mode;
  int32_t jumping;
  Fixed pieceTempo;
  Fixed sensitivity, lowest, highest, jump;
  uint8_t observe, follow, waitFirst, autoStart, fewBeats, learn;
};

class TrackingOptionsTest : public HostFollowerTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(TrackingOptionsTest, FollowFromTheModeAndThePiecesTempoValues) {
  const OptionsCase& c = GetParam();
  GlobalSettings& s = gGlobalSettings;
  s.followingMode = c.mode;
  s.automaticJumping = c.jumping;
  s.startAutomatically = true;
  // The Perform and Jam marker settings are set to opposite values, so the expected observe flag
  // shows which of them was read: 1 in the Perform rows, 0 in the Jam row.
  s.performObserveMarkers = true;
  s.jamObserveMarkers = false;
  s.performWaitForFirstNote = true;
  auto piece = PieceBuilder(1).note(0, 0, 400, 60, 80).build();
  piece->tempo = c.pieceTempo;
  piece->tempoSensitivity = 0.5f;
  // The limits are factors of the piece tempo, rounded to the nearest unit: 0.8 x 65536 = 52428.8
  // gives 52429, and 1.2 x 65536 = 78643.2 gives 78643. At double tempo, 0.8 x 131072 = 104857.6
  // gives 104858.
  piece->minimumTempo = 0.8f;
  piece->maximumTempo = 1.2f;
  // The piece is passed in and gPiece stays null: the options need neither an open piece nor a
  // submitted score.
  SetTrackingOptions(*piece);
  const kelvo::FollowerState& e = Engine();
  EXPECT_EQ(e.sensitivity, c.sensitivity);
  EXPECT_EQ(e.lowestTempo, c.lowest);
  EXPECT_EQ(e.highestTempo, c.highest);
  EXPECT_EQ(e.jump, c.jump);
  EXPECT_EQ(e.observeMarkers, c.observe);
  EXPECT_EQ(e.followSoloist, c.follow);
  EXPECT_EQ(e.waitForFirstNote, c.waitFirst);
  EXPECT_EQ(e.autoStartAllowed, c.autoStart);
  EXPECT_EQ(e.jumpAFewBeatsOnly, c.fewBeats);
  EXPECT_EQ(e.learnMode, c.learn);
}

// The name in each row becomes the suffix of its test, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, TrackingOptionsTest,
    ::testing::Values(
        OptionsCase{"PerformAnywhere", 2, 2, 65536, 32768, 52429, 78643, 65536, 1, 1, 1, 1, 0, 0},
        OptionsCase{"PerformFewBeats", 2, 1, 65536, 32768, 52429, 78643, 65536, 1, 1, 1, 1, 1, 0},
        OptionsCase{"PerformNoJumps", 2, 0, 65536, 32768, 52429, 78643, 0, 1, 1, 1, 1, 0, 0},
        // The limits are relative to the piece's tempo.
        OptionsCase{"PerformDoubleTempo", 2, 2, 131072, 32768, 104858, 157286, 65536, 1, 1, 1, 1, 0, 0},
        // Learn mode never starts by itself.
        OptionsCase{"Learn", 0, 2, 65536, 32768, 52429, 78643, 65536, 1, 1, 1, 0, 0, 1},
        // Jam: a fixed tempo, wide limits, the Jam marker setting, nothing else.
        OptionsCase{"Jam", 1, 2, 65536, 0, 655, 196608, 0, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

TEST_F(HostFollowerTest, SubmitsBothStavesTheBeatsTheKeyboardRangeAndTheTempo) {
  // Set before the submission, which leaves out notes outside this range: of the pair at 1000, the
  // 30 lies below 36 and only the 74 remains, so the second chord has one note.
  gGlobalSettings.keyboardLowestNote = 36;
  gGlobalSettings.keyboardHighestNote = 96;
  PieceBuilder b(2);
  b.note(0, 0, 400, 72, 80).note(1, 0, 400, 48, 70);
  b.note(0, 1000, 1400, 74, 80).note(1, 1000, 1400, 30, 70);  // 30 is below the keyboard
  b.note(0, 2000, 2400, 76, 80);
  b.end(4000).beats(500, 4000);
  gPiece = b.build();
  gPiece->followTrack = {0, 1};
  gPiece->displayTrack = {0, 1};
  // 1.5 in fixed point, or 98304. The highest tempo expected below, 147456, is 1.5 times that.
  gPiece->tempo = 0x18000;
  ASSERT_TRUE(SubmitTheScore(true));
  const kelvo::FollowerState& e = Engine();
  ASSERT_EQ(e.chords.size(), 3u);
  EXPECT_EQ(e.chords[0].noteCount, 2);
  EXPECT_EQ(e.chords[1].noteCount, 1);
  EXPECT_EQ(e.partCount, 2);
  // Notes struck together on both staves form one chord but keep their staff as the part number,
  // here the upper staff's note first.
  EXPECT_EQ(e.notes[0].part, 0);
  EXPECT_EQ(e.notes[1].part, 1);
  // Bar starts carry the bar bit: the chord on bar 2's downbeat is a downbeat point.
  EXPECT_EQ(e.chords[0].flags, kelvo::kSectionStart);
  EXPECT_EQ(e.chords[2].flags, 31);
  // The expected beats are exactly the onsets of the three chords.
  EXPECT_EQ(e.beats, (std::vector<int32_t>{0, 1000, 2000}));
  EXPECT_EQ(e.curTempo, 0x18000);  // the piece tempo, and the limits follow it
  EXPECT_EQ(e.highestTempo, 147456);
  EXPECT_FALSE(gPiece->staffHandle[0].empty());

  // Tracking starts from the submitted score, which shows that the engine can use it and not
  // merely store it.
  ASSERT_EQ(kvStartTracking(0, -1, gPiece->tempo), 1);
  EXPECT_EQ(kvIsTrackingSoloist(0), 1);
  kvStopTracking();
}

TEST_F(HostFollowerTest, NoOpenPieceIsNothingToSubmit) {
  // SetUp left gPiece null. That counts as success, not as an error, and the engine stays idle.
  EXPECT_TRUE(SubmitTheScore(true));
  EXPECT_EQ(kvIsTrackingSoloist(0), 0);
}

TEST_F(HostFollowerTest, PointListsGoToTheEngine) {
  gPiece = PieceBuilder(1).note(0, 0, 400, 60, 80).note(0, 1000, 1400, 62, 80).end(2000).build();
  // Submission derives the working lists from the lists as read.
  gPiece->originalWaitForPointsHandle = {1000};
  // Both times are note onsets, and the two lists differ, so a mix-up between them would show.
  gPiece->originalSpecialSignalPointsHandle = {0, 1000};
  ASSERT_TRUE(SubmitTheScore(false));
  ASSERT_TRUE(SubmitWaitForPoints(*gPiece));
  ASSERT_TRUE(SubmitSpecialSignalPoints(*gPiece));
  // Without this check, two empty lists would compare equal and the test would pass with nothing
  // submitted.
  ASSERT_FALSE(gPiece->waitForPointsHandle.empty());
  EXPECT_EQ(Engine().waitForPoints, gPiece->waitForPointsHandle);
  EXPECT_EQ(Engine().specialSignalPoints, gPiece->specialSignalPointsHandle);
}

}  // namespace
