// How a musician starts a headless run: resting with Start Automatically on until the soloist's
// first notes start Play and Follow where they play, pressing Play and Follow with Wait for First
// Note from Soloist on, or pressing it and letting the accompaniment run. The piece goes to the
// follower through the program's own score submission, so the settings decide the start as they
// do for a loaded file. Times are exact on the simulated clock.
#include "TransportHarness.h"
#include "follower/ScoreSubmission.h"
#include "playback/FollowingStop.h"
#include "playback/PlayAndFollowRun.h"

namespace {

class StartModesTest : public TransportTest {
 protected:
  void openThroughSubmission() { open(Duet()); }
  // The soloist plays the solo notes from `first` on, one every `beatMs`, the first at `atMs` (real
  // times from the start of the run).
  static std::vector<SoloistMessage> Soloist(int first, int count, int32_t atMs, int32_t beatMs) {
    std::vector<SoloistMessage> messages;
    for (int i = 0; i < count; ++i) {
      const uint8_t key = static_cast<uint8_t>(60 + (first + i) % 12);
      const int32_t on = atMs + beatMs * i;
      messages.push_back({on, {0x90, key, 80}, 3});
      messages.push_back({on + beatMs * 4 / 5, {0x80, key, 0}, 3});
    }
    std::stable_sort(messages.begin(), messages.end(),
                     [](const SoloistMessage& a, const SoloistMessage& b) { return a.timeMs < b.timeMs; });
    return messages;
  }
};

// The soloist starts at the fifth note (music 2000), slower than written (600 ms a note against
// 500). The place search starts Play and Follow at the second played note, at music 2500 and the
// played tempo: the next accompaniment note (music 3000) comes 600 ms later, with the soloist's note,
// where the written tempo would send it 100 ms early.
TEST_F(StartModesTest, AutomaticStartFollowsFromThePlaceAndAtTheTempoTheSoloistPlays) {
  gGlobalSettings.followingMode = 2;
  gGlobalSettings.startAutomatically = true;
  openThroughSubmission();
  FollowRunOptions options;
  options.soloist = Soloist(4, 6, 300, 600);
  options.startAutomatically = true;
  options.tailMs = 0;
  const int32_t start = clock->now();
  const FollowRunResult result = RunPlayAndFollow(options);
  ASSERT_TRUE(result.ok) << result.error;
  const std::vector<int32_t> times = AccompanimentOnTimes(takeTrace());
  ASSERT_GE(times.size(), 3u);
  const int32_t secondNote = start + 300 + 600;
  EXPECT_GE(times.front(), secondNote) << "nothing before the soloist was found";
  const auto next = std::find_if(times.begin(), times.end(), [&](int32_t t) { return t > secondNote; });
  ASSERT_NE(next, times.end());
  EXPECT_NEAR(*next, secondNote + 600, 5);
  EXPECT_GT(result.stopMusicTime, 4000);
}

// Notes the place search cannot place (none of them in the solo part) never start it: the run says
// so and nothing is played.
TEST_F(StartModesTest, AutomaticStartThatNeverHappensFailsWithoutPlaying) {
  gGlobalSettings.followingMode = 2;
  gGlobalSettings.startAutomatically = true;
  openThroughSubmission();
  FollowRunOptions options;
  for (int i = 0; i < 6; ++i) {
    options.soloist.push_back({300 + 500 * i, {0x90, 100, 80}, 3});
    options.soloist.push_back({700 + 500 * i, {0x80, 100, 0}, 3});
  }
  options.startAutomatically = true;
  options.tailMs = 0;
  const FollowRunResult result = RunPlayAndFollow(options);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "the soloist's playing did not start Play and Follow");
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_TRUE(AccompanimentOnTimes(takeTrace()).empty());
}

// Pressed with the first-note wait, the accompaniment holds at the first chord until the soloist
// plays it 700 ms later; pressed without it, the accompaniment starts at once.
TEST_F(StartModesTest, PressedWithOrWithoutTheFirstNoteWait) {
  for (const bool wait : {true, false}) {
    SCOPED_TRACE(wait ? "wait" : "press");
    gGlobalSettings.followingMode = 2;
    gGlobalSettings.performWaitForFirstNote = wait;
    openThroughSubmission();
    FollowRunOptions options;
    options.soloist = Soloist(0, 4, 700, 500);
    options.tailMs = 0;
    const int32_t start = clock->now();
    const FollowRunResult result = RunPlayAndFollow(options);
    ASSERT_TRUE(result.ok) << result.error;
    const std::vector<int32_t> times = AccompanimentOnTimes(takeTrace());
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), wait ? start + 700 : start);
    FinishFollowingIfStopped();
    run(100);
    takeTrace();
  }
}

}  // namespace
