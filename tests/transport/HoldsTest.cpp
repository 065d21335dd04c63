// Holds on the way to the accompaniment: the wait for the soloist's first note (Perform mode) and
// Learn mode's wait at every unplayed solo chord, through the program's own score submission, so
// that the follower works on the quantized staff notes as it does for a loaded file. Times are
// exact on the simulated clock.
#include "TransportHarness.h"
#include "follower/ScoreSubmission.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingDuties.h"
#include "playback/FollowingStop.h"
#include "playback/TransportCommands.h"

namespace {

class HoldsTest : public TransportTest {
 protected:
  // Opens the piece as loading a file does, with the follower's options from the settings.
  void openThroughSubmission(std::unique_ptr<Piece> piece) {
    piece->followTrack = {0, -1};
    piece->displayTrack = {0, -1};
    open(std::move(piece));
    ManageAccompanimentAvailability();
  }
};

// The accompaniment written with the first solo note waits for it and goes out when it is played,
// offset only by the distance between the written note and its quantized staff note (the follower's
// chord): a first note 20 ms after a 500 ms beat sits on the beat's staff note, so the follower
// takes it as played at the beat and the accompaniment at 20 ms comes 20 ms after.
TEST_F(HoldsTest, TheFirstNoteWaitHoldsTheAccompanimentUntilTheSoloistPlays) {
  struct Case {
    int32_t first, played, quantized;
  };
  for (const Case c :
       {Case{0, 40, 0}, Case{250, 250, 250}, Case{250, 900, 250}, Case{20, 40, 0}, Case{30, 400, 0}}) {
    SCOPED_TRACE(testing::Message() << "first note at " << c.first << ", played at " << c.played);
    PieceBuilder b(2);
    for (int i = 0; i < 4; ++i) {
      b.note(0, c.first + 500 * i, c.first + 500 * i + 400, 60 + i, 80);
      b.note(1, c.first + 500 * i, c.first + 500 * i + 450, 40 + i, 70);
    }
    b.end(2500).beats(500, 2500);
    gGlobalSettings.followingMode = 2;
    gGlobalSettings.performWaitForFirstNote = true;
    openThroughSubmission(b.build());
    ASSERT_EQ(gPiece->staffHandle[0].front().start, c.quantized);
    DoControlsMenu(kControlsPlayAndFollow);
    ASSERT_EQ(gAction.load(), PlayingSmart);
    const int32_t start = clock->now();
    run(c.played);
    EXPECT_TRUE(AccompanimentOnTimes(takeTrace()).empty()) << "nothing before the soloist";
    soloist(start + c.played, start + c.played + 300, 60);
    run(600);
    const std::vector<int32_t> times = AccompanimentOnTimes(takeTrace());
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), start + c.played + c.first - c.quantized);
    DoControlsMenu(kControlsStop);
    FinishFollowingIfStopped();
    run(100);
    takeTrace();
  }
}

// Learn mode: solo and accompaniment in unison on the sixteenth grid (125 ms, so the staff notes
// are the written times), a learner slower than written and uneven. Each accompaniment note waits
// for its solo note and goes out with it; a two-note chord releases it only when both are down.
TEST_F(HoldsTest, LearnModeHoldsEachAccompanimentNoteUntilItsSoloChordIsPlayed) {
  PieceBuilder b(2);
  for (int i = 0; i < 8; ++i) {
    b.note(0, 125 * i, 125 * i + 100, 60 + i, 80);
    b.note(1, 125 * i, 125 * i + 100, 40 + i, 70);
  }
  b.note(0, 1000, 1400, 72, 80).note(0, 1000, 1400, 76, 80).note(1, 1000, 1400, 48, 70);
  b.end(2000).beats(500, 2000);
  gGlobalSettings.followingMode = 0;
  openThroughSubmission(b.build());
  for (const StaffNote& note : gPiece->staffHandle[0]) ASSERT_EQ(note.start % 125, 0);
  DoControlsMenu(kControlsPlayAndFollow);
  ASSERT_EQ(gAction.load(), PlayingSmart);
  const int32_t start = clock->now();
  const std::vector<int32_t> played = {100, 250, 400, 700, 760, 1500, 1650, 1800};
  for (size_t i = 0; i < played.size(); ++i)
    soloist(start + played[i], start + played[i] + 100, 60 + static_cast<int>(i));
  soloist(start + 2400, start + 2900, 72);
  soloist(start + 2440, start + 2900, 76);  // within 100 ms: the chord is complete
  run(3200);
  const std::string trace = takeTrace();
  const std::vector<int32_t> times = AccompanimentOnTimes(trace);
  ASSERT_EQ(times.size(), 9u) << trace;
  for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(times[i], start + played[i]) << i << "\n" << trace;
  EXPECT_EQ(times[8], start + 2440) << trace;
}

}  // namespace
