// The remote-command queue and its execution on the user-interface thread.
#include <atomic>
#include <thread>
#include <vector>

#include "PlaybackHarness.h"
#include "playback/ControlsMenu.h"
#include "playback/PlayAndFollow.h"
#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"

namespace {

std::vector<int32_t> Drain() {
  std::vector<int32_t> out;
  int32_t argument = 0;
  for (int32_t c; (c = GetRemoteCommand(&argument)) != -1;)
    out.push_back(c == kRemoteSyncSongPosition ? 1000 + argument : c);
  return out;
}

class RemoteQueue : public ::testing::Test {
 protected:
  void SetUp() override { ResetRemoteCommandState(); }
  void TearDown() override { ResetRemoteCommandState(); }
};

TEST_F(RemoteQueue, DuplicatesCollapseExceptSongPositions) {
  PostRemoteCommand(kRemoteStop, 0);
  PostRemoteCommand(kRemotePlayFile, 0);
  PostRemoteCommand(kRemoteStop, 7);
  PostRemoteCommand(kRemoteSyncSongPosition, 16);
  PostRemoteCommand(kRemoteSyncSongPosition, 16);
  PostRemoteCommand(kRemoteSyncSongPosition, 0x3FFF);
  EXPECT_EQ(Drain(), (std::vector<int32_t>{1, 4, 1016, 1016, 1000 + 0x3FFF}));
  EXPECT_EQ(GetRemoteCommand(nullptr), -1);
}

TEST_F(RemoteQueue, AThirtyThirdEntryPushesOutTheOldest) {
  for (int i = 0; i < 33; ++i) PostRemoteCommand(kRemoteSyncSongPosition, i);
  auto taken = Drain();
  ASSERT_EQ(taken.size(), 32u);
  EXPECT_EQ(taken.front(), 1001);
  EXPECT_EQ(taken.back(), 1032);
}

TEST_F(RemoteQueue, AllNotesOffIsDroppedWhileItRuns) {
  gRemoteCommandAvailable[kRemoteAllNotesOff] = false;
  PostRemoteCommand(kRemoteAllNotesOff, 0);
  EXPECT_EQ(RemoteCommandCount(), 0);
}

TEST_F(RemoteQueue, PostersOnSeveralThreadsLoseNothing) {
  // Every poster posts distinct song positions (never collapsed); the taker drains concurrently.
  constexpr int kThreads = 3, kEach = 2000;
  std::atomic<int> taken{0};
  std::atomic<bool> done{false};
  std::thread taker([&] {
    int32_t argument;
    while (!done.load() || RemoteCommandCount() > 0) {
      if (GetRemoteCommand(&argument) != -1) ++taken;
    }
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        // Leave room for every poster, so no entry is pushed out by a full queue.
        while (RemoteCommandCount() >= kMaxRemoteCommands - kThreads) std::this_thread::yield();
        PostRemoteCommand(kRemoteSyncSongPosition, t * kEach + i);
      }
    });
  }
  for (auto& p : posters) p.join();
  done = true;
  taker.join();
  EXPECT_EQ(taken.load(), kThreads * kEach);
}

TEST_F(PlaybackTest, SyncStartWhileRestingGoesToTheStartAndStartsPlayAndFollow) {
  // Play and Follow notes where it started (gP0) before anything else.
  gP0 = -5;
  PieceBuilder b(1);
  b.note(0, 0, 3000, 60, 100).end(4000);
  open(b.build(), 2000);
  gRemoteCommandAvailable[kRemoteSyncStart] = true;
  PostRemoteCommand(kRemoteSyncStart, 0);
  CheckRemoteCommands();
  EXPECT_EQ(gMusicTime.load(), 0);
  EXPECT_EQ(gP0, 0);
  gP0 = -5;

  DoControlsMenu(kControlsPlayFile);
  run(100);
  gRemoteCommandAvailable[kRemoteSyncStart] = true;
  PostRemoteCommand(kRemoteSyncStart, 0);
  CheckRemoteCommands();
  EXPECT_EQ(gAction.load(), PlayingDumb);  // while playing it does nothing
  EXPECT_EQ(gP0, -5);
}

TEST_F(PlaybackTest, TwoSongPositionsAreCarriedOutInOrderAndTheSecondWins) {
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).note(0, 700, 800, 62, 100).end(4000).beats(500, 4000);
  open(b.build());
  PostRemoteCommand(kRemoteSyncSongPosition, 4);
  PostRemoteCommand(kRemoteSyncSongPosition, 6);  // halfway into the second beat: 750 ms
  CheckRemoteCommands();
  EXPECT_EQ(gMusicTime.load(), 750);
}

TEST_F(PlaybackTest, UnavailableCommandsAreDroppedWhenTaken) {
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).end(1000);
  open(b.build(), 1000);  // at the end: Play File is unavailable
  EXPECT_FALSE(gRemoteCommandAvailable[kRemotePlayFile].load());
  PostRemoteCommand(kRemotePlayFile, 0);
  CheckRemoteCommands();
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_EQ(RemoteCommandCount(), 0);
}

TEST_F(PlaybackTest, PlayingToTheEndPostsStopThroughTheQueue) {
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).end(300);
  open(b.build());
  PostRemoteCommand(kRemotePlayFile, 0);
  run(1);
  EXPECT_EQ(gAction.load(), PlayingDumb);
  run(298);
  EXPECT_EQ(gAction.load(), PlayingDumb);
  run(3);
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_EQ(gMusicTime.load(), 300);
}

}  // namespace

namespace {

// The fault: rows 12, 14-24, 26 and 27 of the availability table were never computed, so after a
// reset (every command available) the mode remotes, for one, ran while playing.
TEST_F(PlaybackTest, EveryRemoteCommandsAvailabilityIsComputed) {
  struct Row {
    const char* state;
    std::vector<int> on, off;
  };
  auto check = [](const Row& row) {
    for (int c : row.on) EXPECT_TRUE(gRemoteCommandAvailable[c].load()) << row.state << ": remote " << c;
    for (int c : row.off) EXPECT_FALSE(gRemoteCommandAvailable[c].load()) << row.state << ": remote " << c;
  };
  ManageTransportAvailability();  // no piece
  check({"no piece", {12, 15, 19, 20, 21}, {14, 16, 17, 18, 22, 23, 24, 26, 27}});

  PieceBuilder b(2);
  b.note(0, 0, 2000, 72, 90).note(1, 0, 2000, 48, 90).end(2000).beats(500, 2000);
  b->displayTrack = {0, 1};
  b->followTrack = {0, 1};
  open(b.build());
  SetRightLeftHands(gPiece.get());
  ManageTransportAvailability();
  // Both hands followed: Left Hand and Right Hand may be chosen, Both Hands is what it is already.
  check({"resting, both followed", {12, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24}, {17, 26, 27}});
  gPiece->followTrack = {gRightHandTrack, -1};
  ManageTransportAvailability();
  check({"resting, right hand followed", {16, 17}, {18}});

  DoControlsMenu(kControlsPlayFile);
  run(10);
  ASSERT_EQ(gAction.load(), PlayingDumb);
  ManageTransportAvailability();
  check({"playing", {12, 15, 22, 23, 24}, {14, 16, 17, 18, 19, 20, 21, 26, 27}});
}

}  // namespace
