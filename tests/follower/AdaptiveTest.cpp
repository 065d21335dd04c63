// Adaptive following, rule by rule: each case is a small performance that the classic follower gets
// wrong and that the rule gets right, run with the preference off and on.
#include "FollowerFixture.h"

namespace {

class AdaptiveTest : public FollowerTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool adaptive() const { return GetParam(); }
  void SetUp() override {
    FollowerTest::SetUp();
    ASSERT_EQ(kvSetAdaptiveFollowing(adaptive() ? 1 : 0), 1);
  }
  // The host's answer to callback 1, as Play and Follow gives it: the found tempo normalised by the
  // limits, then the automatic start.
  bool TakeUpAutomaticStart() {
    const std::vector<CallbackRecord> starts = Calls(1);
    if (starts.empty()) return false;
    Fixed tempo = starts.back().c;
    kvNormalizeRelativeTempo(&tempo);
    return kvAutoStart(tempo, -1) == 1;
  }
};

// A soloist at 0.4 of the written tempo (a note every 1250 ms against 500), starting from rest with
// Start Automatically on: the classic place search never takes a tempo that far off; Adaptive
// following starts at the played tempo and follows.
TEST_P(AdaptiveTest, ASoloistAtFourTenthsOfTheWrittenTempoStartsAndIsFollowed) {
  Options(1.0f, 0, 1, /*autoStart=*/1);
  Submit(Scale(30, 500, 40));
  int32_t t = 20000;
  int note = 0;
  for (; note < 4 && Calls(1).empty(); ++note, t += 1250) PlayAt(t, 40 + note);
  ASSERT_EQ(TakeUpAutomaticStart(), adaptive());
  if (!adaptive()) return;
  for (; note < 12; ++note, t += 1250) {
    host.now = t - 1;
    EXPECT_NEAR(kvGetMusicTime(), 500 * note, 60) << "before note " << note;
    EXPECT_EQ(PlayAt(t, 40 + note), 500 * note);
  }
  EXPECT_NEAR(Engine().curTempo, kFixedOne * 2 / 5, kFixedOne / 20);
  kvStopTracking();
  // Stopped, the limits go round the piece tempo again.
  Fixed fast = 2 * kFixedOne;
  kvNormalizeRelativeTempo(&fast);
  EXPECT_EQ(fast, 3 * kFixedOne / 2);
}

INSTANTIATE_TEST_SUITE_P(Preference, AdaptiveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AdaptiveOn" : "AdaptiveOff";
                         });

}  // namespace
