// The play position, the linear clock and the position messages of the sync output.
#include "PlaybackHarness.h"
#include "playback/ControlsMenu.h"
#include "playback/PlayClock.h"
#include "playback/TransportCommands.h"

namespace {

TEST_F(PlaybackTest, SetMusicTimeClampsToThePiece) {
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).end(5000);
  open(b.build());
  struct Row {
    int32_t asked, got;
  };
  // The last millisecond snaps to the end, so 4999 gives 5000 while 4998 stays. Moving without
  // extending also collapses the selection, which is why its end must equal the position each
  // time.
  for (Row row :
       {Row{-20, 0}, Row{0, 0}, Row{4998, 4998}, Row{4999, 5000}, Row{5000, 5000}, Row{INT32_MAX, 5000}}) {
    SetMusicTime(row.asked, false);
    EXPECT_EQ(gMusicTime.load(), row.got) << row.asked;
    EXPECT_EQ(gSelectionEnd.load(), row.got) << row.asked;
  }
}

TEST_F(PlaybackTest, ExtendSelectionBeforeTheStartMovesTheStartAndKeepsTheEnd) {
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).end(5000);
  open(b.build(), 2000);
  ExtendSelection(3000);
  EXPECT_EQ(gMusicTime.load(), 2000);
  EXPECT_EQ(gSelectionEnd.load(), 3000);
  ExtendSelection(1000);
  EXPECT_EQ(gMusicTime.load(), 1000);
  EXPECT_EQ(gSelectionEnd.load(), 3000);
}

TEST_F(PlaybackTest, FastForwardAdvancesFourTimesRealTime) {
  PieceBuilder b(1);
  b.note(0, 0, 9000, 60, 100).end(10000);
  open(b.build());
  DoControlsMenu(kControlsFastForward);
  int32_t start = clock->now();
  run(1000);
  // The tolerance of 4 is one millisecond of the clock at four times the speed.
  EXPECT_NEAR(GetMusicTime(), 4 * (clock->now() - start), 4);
}

TEST_F(PlaybackTest, RewindingFromTenSecondsReachesZeroInAboutTwoAndAHalfSeconds) {
  PieceBuilder b(1);
  b.note(0, 0, 9000, 60, 100).end(12000);
  open(b.build(), 10000);
  DoControlsMenu(kControlsRewind);
  EXPECT_EQ(gAction.load(), Rewinding);
  // Rewinding also runs at four times the speed: 2400 ms take back about 9600, which leaves some
  // 400, and the next 200 ms are more than enough for those.
  run(2400);
  EXPECT_EQ(gAction.load(), Rewinding);
  EXPECT_GT(gMusicTime.load(), 0);
  run(200);
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_EQ(gMusicTime.load(), 0);
  EXPECT_EQ(takeTrace(), "");  // rewinding makes no sound
}

TEST_F(PlaybackTest, TempoChangeKeepsTheMusicTimeReached) {
  PieceBuilder b(1);
  b.note(0, 0, 9000, 60, 100).end(10000);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  run(1000);
  int32_t before = GetMusicTime();
  SetTempoFromSlider(0x20000);
  // The clock has to be rebased when the tempo changes. Applying the new tempo to all the time
  // since the start would jump from about 1000 to about 2000.
  EXPECT_NEAR(GetMusicTime(), before, 1);
  run(500);
  // At tempo 2.0, 500 ms of the clock make 1000 ms of music.
  EXPECT_NEAR(GetMusicTime(), before + 1000, 2);
  EXPECT_EQ(gPiece->tempo, 0x20000);
  EXPECT_TRUE(gPiece->settingsChanged);
}

TEST_F(PlaybackTest, ZeroTempoHoldsPlayingWithoutDividingByIt) {
  // A tempo of 0 can no longer come from a file, but the play routine must not divide by it.
  PieceBuilder b(1);
  b.note(0, 0, 200, 60, 100).note(0, 300, 400, 62, 100).end(1000);
  b->tempo = 0;
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  run(500);
  EXPECT_EQ(gAction.load(), PlayingDumb);
  EXPECT_EQ(GetMusicTime(), 0);
  std::string held = takeTrace();
  EXPECT_NE(held.find("90 3C 64"), std::string::npos);  // the note at 0 was due at once
  // Music time stands at 0, so the note-off at 200 never falls due, however long the clock runs.
  EXPECT_EQ(held.find("80 3C"), std::string::npos);
  SetTempoFromSlider(0x10000);
  runToRest();
  EXPECT_NE(takeTrace().find("90 3E 64"), std::string::npos);
}

TEST_F(PlaybackTest, LateRoutinePlaysEverythingDueInALoop) {
  // A routine that finds many instants already due plays them one after another in order, without
  // calling itself (20,000 instants would overflow the stack if each one nested).
  PieceBuilder b(1);
  for (int i = 0; i < 10000; ++i) b.note(0, i, i + 1, 60, 100);
  b.end(10002);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  takeTrace();
  CancelPlayRoutine();  // the wake-up is lost: the routine next runs 20 s late
  clock->advanceTo(clock->now() + 20000);
  PlayRoutine();
  auto sent = backend->sent("Out A");
  ASSERT_EQ(sent.size(), 20000u);
  // Each note ends in the millisecond in which the next one starts on the same key. Strict
  // alternation therefore also proves that the old note is released before the new one is struck;
  // the other order would cut the new note short.
  for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(sent[i].bytes[0], i % 2 == 0 ? 0x90 : 0x80) << i;
  EXPECT_EQ(GetMusicTime(), 10002);
}

TEST_F(PlaybackTest, StartingAtTheEndFailsQuietly) {
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).end(1000);
  open(b.build(), 1000);
  // The flag is forced on and the command called directly, so that the attempt reaches the start
  // itself at a position where nothing is left to play.
  gRemoteCommandAvailable[kRemotePlayFile] = true;
  ControlsPlayFile();
  EXPECT_EQ(gAction.load(), Resting);
  // A failed start must not leave the playing piece's pointer set.
  EXPECT_EQ(gPiecePtr.load(), nullptr);
}

TEST_F(PlaybackTest, PlayFileWithALoopStartsAtTheLoopStartWhereverTheCursorIs) {
  gGlobalSettings.loopOn = true;
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).note(0, 1500, 1600, 62, 100).end(3000);
  b->loopStartPoint = 1500;
  b->loopEndPoint = 2500;
  open(b.build(), 200);
  DoControlsMenu(kControlsPlayFile);
  EXPECT_NEAR(GetMusicTime(), 1500, 1);
  EXPECT_EQ(takeTrace(), "     0 A 90 3E 64\n");
}

TEST_F(PlaybackTest, StopWhileRestingCancelsALoopRestartAndKeepsThePosition) {
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).end(3000);
  open(b.build(), 1234);
  // Stands for a restart that is still waiting; INT32_MAX is the value for none pending.
  gLoopRestartTime = 5000;
  DoControlsMenu(kControlsStop);
  EXPECT_EQ(gLoopRestartTime.load(), INT32_MAX);
  EXPECT_EQ(gMusicTime.load(), 1234);
  EXPECT_EQ(takeTrace(), "");
}

struct SppRow {
  int32_t mode;
  int32_t expected;  // sixteenths
};

// Position 800 lies 200 ms into a beat whose sixteenths last 150 ms, so it is 4 + 200/150, about
// 5.33 sixteenths. Modes -1 and 0 give 5, modes 1 and 2 give 6. The pointer is sent with its low
// seven bits first, hence 05 00.
TEST_F(PlaybackTest, SongPositionPointerRoundsByMode) {
  connectSync(kSyncBeatClock);
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).end(3000).beats(600, 3000);
  open(b.build(), 600 + 200);  // a third of the way through the second four-sixteenth beat
  for (SppRow row : {SppRow{-1, 5}, SppRow{0, 5}, SppRow{1, 6}, SppRow{2, 6}}) {
    takeTrace();
    SendManualPositionChangeMessage(row.mode);
    char expected[40];
    std::snprintf(expected, sizeof expected, "     0 S F2 %02X 00\n", row.expected);
    EXPECT_EQ(takeTrace(), expected) << "mode " << row.mode;
  }
}

TEST_F(PlaybackTest, FullFrameTimeCodeWithRateBits) {
  struct Row {
    int32_t syncType, time, mode;
    const char* expected;
  };
  // The hour byte also carries the rate: 00 for 24 frames, 20 for 25, 40 for 30 drop and 60 for
  // 30, so 61 is hour 1 at 30. In the first row .48 of a second makes 12 frames (0C). At 24
  // frames, .999 makes 23.976, which mode -1 cuts to 23 and mode 0 rounds to 24.
  const Row rows[] = {
      {kSyncMtc25, 61480, 0, "     0 S F0 7F 7F 01 01 20 01 01 0C F7\n"},
      {kSyncMtc24, 3999, -1, "     0 S F0 7F 7F 01 01 00 00 03 17 F7\n"},
      {kSyncMtc24, 3999, 0, "     0 S F0 7F 7F 01 01 00 00 04 00 F7\n"},      // frame 24 -> next second
      {kSyncMtc30Drop, 3610, 2, "     0 S F0 7F 7F 01 01 40 00 03 13 F7\n"},  // .3 of a frame counts
      {kSyncMtc30, 3605 * 1000 + 10, 1, "     0 S F0 7F 7F 01 01 61 00 05 01 F7\n"},
  };
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).end(4000 * 1000);
  open(b.build());
  for (const Row& row : rows) {
    gGlobalSettings.syncType = row.syncType;
    // Connecting follows the change of sync type, the same order that connectSync keeps.
    ConnectMidiPort("Sync Out", true, kSyncOutput);
    SetMusicTime(row.time, false);
    takeTrace();
    SendManualPositionChangeMessage(row.mode);
    EXPECT_EQ(takeTrace(), row.expected) << row.time;
  }
  // The last row's position is remembered as hour 1, minute 0, second 5, frame 1.
  EXPECT_EQ(gLastSMPTE, (SmpteTime{1, 0, 5, 1}));
}

}  // namespace

namespace {

TEST_F(PlaybackTest, TempoMarkerRegionSpeedsTheLinearClockInsideIt) {
  PieceBuilder b(1);
  for (int i = 0; i < 12; ++i) b.note(0, i * 250, i * 250 + 100, 60 + i, 100);
  b.end(3000).beats(500, 3000);
  auto marker = std::make_unique<SVRMarker>();
  marker->kind = MarkerKind::Tempo;
  marker->time = 1000;
  marker->endTime = 2000;
  marker->args = {-1, -1, 200};  // twice as fast from 1000 to 2000
  b->markerList = std::move(marker);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  // The region plays its 1000 ms of music in 500 ms, so what follows comes 500 ms early: the last
  // note, at 2750, goes out at 2250.
  std::vector<int32_t> noteOnTimes;
  for (const auto& m : backend->sent("Out A"))
    if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0) noteOnTimes.push_back(m.timeMs);
  // Before the region 250 ms apart, inside it 125 ms, after it 250 ms again.
  EXPECT_EQ(noteOnTimes,
            (std::vector<int32_t>{0, 250, 500, 750, 1000, 1125, 1250, 1375, 1500, 1750, 2000, 2250}));
}

}  // namespace
