// The host's out-of-memory paths, with an allocator that fails on demand.
#include <gtest/gtest.h>

#include "../playback/PlaybackHarness.h"
#include "FailingAllocator.h"
#include "app/Settings.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLibState.h"
#include "piece/PieceGlobals.h"
#include "playback/UiSeam.h"

namespace {

// Stands still: code 0 reads 1000 on each call and other codes read 0, so no result depends on
// real time.
int32_t Clock(int32_t code, int32_t, int32_t, int32_t) { return code == 0 ? 1000 : 0; }

// Both records are globals so that the captureless lambdas in SetUp can write them; SetUp clears
// them, so the exact counts hold for each test.
int gFatalErrors = 0;
std::vector<std::string> gMessages;

class HostOutOfMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsState();
    ResetPieceGlobals();
    ResetKelvoLibForTesting();
    ASSERT_EQ(kvSignIn(&Clock, 256, 1000), 1);
    gFatalErrors = 0;
    gMessages.clear();
    // Static because its address is handed over and must outlive SetUp; TearDown takes it back
    // with null.
    static const UserInterfaceHooks hooks = [] {
      UserInterfaceHooks h;
      h.fatalMemoryError = [] { ++gFatalErrors; };
      return h;
    }();
    SetUserInterfaceHooks(&hooks);
    SetScoreSubmissionMessageProc([](const char* text) { gMessages.emplace_back(text); });
    gPiece = PieceBuilder(1).note(0, 0, 400, 60, 80).note(0, 500, 900, 62, 80).end(1000).build();
    // 500 is the onset of the second note.
    gPiece->originalWaitForPointsHandle = {500};
  }
  void TearDown() override {
    SetUserInterfaceHooks(nullptr);
    SetScoreSubmissionMessageProc(nullptr);
    ResetKelvoLibForTesting();
    ResetPieceGlobals();
    ResetSettingsState();
  }
};

// The fault: the engine's bad_alloc escaped, so the fatal memory error was never shown.
TEST_F(HostOutOfMemoryTest, RefusedWaitForPointsShowTheFatalMemoryError) {
  // Submitted while memory is still available, so that the only step that runs out is the
  // submission of the points.
  ASSERT_TRUE(SubmitTheScore(false));
  bool ok;
  {
    // The failing scope ends before the expectations, which may allocate themselves.
    FailingAllocations failing(0);
    ok = SubmitWaitForPoints(*gPiece);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(gFatalErrors, 1);
  // The same call succeeds once memory is back, and the count stays at 1: the refusal left the
  // piece and the engine usable.
  EXPECT_TRUE(SubmitWaitForPoints(*gPiece));
  EXPECT_EQ(gFatalErrors, 1);
}

// GetNotes out of memory now fails the submission: message 6026, and the piece is closed.
TEST_F(HostOutOfMemoryTest, ASubmissionOutOfMemoryClosesThePieceWithMessage6026) {
  bool ok;
  {
    FailingAllocations failing(0);
    ok = SubmitTheScore(true);
  }
  EXPECT_FALSE(ok);
  // The failed submission itself cleared the global, so nothing after it may dereference gPiece.
  EXPECT_EQ(gPiece, nullptr);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "There is not enough memory available for Sonaverde to keep this file open.");
}

}  // namespace
