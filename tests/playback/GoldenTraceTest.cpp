// Golden traces: a piece and a script of commands give exact bytes, outputs and times.
#include "PlaybackHarness.h"
#include "platform/midi/MidiVocabulary.h"
#include "playback/ChaseAndRelease.h"
#include "playback/ControlsMenu.h"
#include "playback/TransportCommands.h"

namespace {

TEST_F(PlaybackTest, EqualTimesPlayClicksThenNoteOffsThenControllersThenNoteOns) {
  gGlobalSettings.metronomeOn = true;
  PieceBuilder b(3);
  b.event(0, 0, 0xB0, 7, 100).event(0, 0, 0xC0, 5).event(0, 0, 0x90, 60, 100);
  // At 500 track 0 lists the note-on of 62 ahead of the note-off of 60, which sets the file order
  // kept inside a track against the order by kind used between tracks.
  b.event(0, 500, 0x90, 62, 90).event(0, 500, 0x80, 60, 64).event(0, 1000, 0x80, 62, 0);
  // The second event of key 48 is a note-on of velocity 0, which in MIDI means a note-off, so it
  // has to sort with the note-offs.
  b.event(1, 0, 0x90, 48, 80).event(1, 500, 0x90, 48, 0).event(1, 500, 0xB0, 10, 30);
  b.event(1, 500, 0xE0, 0, 70).event(1, 500, 0xC0, 7);
  b.event(2, 500, 0x90, 72, 70).event(2, 500, 0xA0, 72, 20).event(2, 900, 0x80, 72, 0);
  b.sysex(500, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7});
  b.end(1000).beats(500, 1000);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  expectGolden("equal_times",
               "Play File from 0: across tracks clicks, note-offs, controllers/SysEx, note-ons; within a "
               "track file order");
}

// The fault: the file's GM System On at 0 went out after the chase, so the guitar (program 24) and
// volume 90 chased at the start were reset to piano and volume 100.
TEST_F(PlaybackTest, SetUpSysExGoesOutBeforeTheChasedControllersAndPrograms) {
  PieceBuilder b(1);
  b.sysex(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);
  b.event(0, 0, 0xB0, 7, 90).event(0, 0, 0xC0, 24).note(0, 0, 400, 64, 100);
  b.end(500).beats(500, 500);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  const std::string sent = takeTrace();
  // Finding the same offset from the back and from the front proves a single occurrence. Offsets
  // in the trace then stand for sending order: 5A is volume 90 and 18 is program 24.
  const size_t reset = sent.rfind("A F0 7E 7F 09 01 F7");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_EQ(sent.find("A F0 7E 7F 09 01 F7"), reset) << "sent once";
  EXPECT_LT(reset, sent.find("A B0 07 5A"));
  EXPECT_LT(reset, sent.find("A C0 18"));
  // takeTrace emptied the trace, and expectGolden takes it again itself, so the text is put back
  // first.
  trace = sent;
  expectGolden("setup_sysex",
               "Play File from 0: the set-up GM System On, then the chased volume and program");
}

TEST_F(PlaybackTest, ChaseSendsControllersProgramsBendAndReattacksSoundingNotes) {
  PieceBuilder b(2);
  b.event(0, 0, 0xB0, 7, 90).event(0, 0, 0xB0, 0, 1).event(0, 0, 0xB0, 32, 2).event(0, 0, 0xC0, 40);
  // Key 60 is struck twice before the start position, with velocities 50 and 110, and its two
  // note-offs fall at 1000 and 1200: one exactly on the start position and one after it.
  b.event(0, 100, 0x90, 60, 50).event(0, 200, 0x90, 60, 110).event(0, 300, 0xE0, 10, 66);
  b.event(0, 1000, 0xB0, 64, 127).event(0, 1000, 0x80, 60, 0).event(0, 1000, 0x90, 64, 99);
  b.event(0, 1200, 0x80, 60, 0).event(0, 1500, 0x80, 64, 0);
  // Of these two notes, 40 is over by 1000 and 43 still sounds until 1400, so the trace tells
  // finished notes from held ones.
  b.note(1, 400, 600, 40, 70).note(1, 700, 1400, 43, 70);
  b.end(1500).beats(500, 1500);
  open(b.build(), 1000);
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  expectGolden("chase", "Play File from 1000: chase of controllers (ctlmap order), program, bend, notes");
}

TEST_F(PlaybackTest, StopReleasesEverySoundingNoteAndCentresTheBend) {
  PieceBuilder b(2);
  // Key 60 is struck a second time while it still sounds, so Stop meets two open note-ons of one
  // key on one channel.
  b.event(0, 0, 0xE0, 0, 80).note(0, 0, 2000, 60, 100).note(0, 100, 2000, 60, 90).note(0, 200, 2000, 67, 80);
  // Channels from 16 up belong to Output B, so 17 is its second channel and the release has to
  // reach both outputs.
  b.note(1, 0, 2000, 36, 100).channel(1, 17);
  b.end(2000).beats(500, 2000);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  run(750);
  mark("Stop");
  PostRemoteCommand(kRemoteStop, 0);
  run(5);
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_EQ(gMusicTime.load(), 751);  // carried out by the next idle pass
  mark("Play File again from 751: notes re-attacked with their velocities");
  DoControlsMenu(kControlsPlayFile);
  // All four notes last until 2000, so playing resumes at 751 in the middle of each of them.
  run(10);
  DoControlsMenu(kControlsStop);
  expectGolden("stop_releases", "Stop at 751 with notes held on A and B, then resume");
}

TEST_F(PlaybackTest, OutputBMappingAndTransposition) {
  PieceBuilder b(3);
  b.channel(0, 3).channel(1, 16 + 4).channel(2, 16 + 9);
  b->transposeAccompaniment = 2;
  b->dontTransposeChannel[16 + 9] = true;
  b.note(0, 0, 400, 60, 100).note(0, 100, 400, 126, 100);  // 126 + 2 leaves the key range: dropped
  // Key pressure (A0) carries a key number just as a note does, while the first data byte of a
  // controller is no key; together they show which messages the shift by 2 touches.
  b.note(1, 0, 400, 50, 90).event(1, 200, 0xA0, 50, 30).event(1, 300, 0xB0, 1, 64);
  b.note(2, 0, 400, 36, 80);  // drums on an exempt channel of Output B stay untransposed
  b.end(500).beats(500, 500);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  expectGolden("output_b", "tracks on A-4, B-5 and B-10 (exempt), accompaniment transposed +2");
}

TEST_F(PlaybackTest, VolumeAndTempoChangesWhilePlaying) {
  PieceBuilder b(1);
  for (int i = 0; i < 8; ++i) b.note(0, i * 250, i * 250 + 200, 60 + i, 100);
  b.end(2000).beats(500, 2000);
  b->trackDataHandle[0].volume = 200;
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  run(600);
  mark("tempo 2.0 at music time 600");
  // Tempo is a fixed-point number with 0x10000 as 1.0. The next 200 ms therefore cover about 400
  // ms of music, up to 1000, and the 100 ms after them reach about 1200. At 0x8000 the remaining
  // 800 ms of music then take about 1600 ms.
  SetTempoFromSlider(0x20000);
  run(200);
  mark("piece volume 128");
  // Volume counts in 256ths, so 128 halves the velocities.
  gPiece->volume = 128;
  run(100);
  mark("tempo 0.5");
  SetTempoFromSlider(0x8000);
  runToRest();
  expectGolden("volume_tempo", "track volume 200; tempo x2 at 600 ms, piece volume 0.5, tempo x0.5");
}

TEST_F(PlaybackTest, MetronomeClicksAfterTheSetUpSysExAndSendsDelayedNoteOffs) {
  gGlobalSettings.metronomeOn = true;
  gGlobalSettings.metronomeChannel = 16 + 9;  // Output B, channel 10
  PieceBuilder b(1);
  b.sysex(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);
  b.note(0, 0, 900, 60, 100);
  b.end(1500).beats(500, 1500, 3);
  b->volume = 192;
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  // A click is released 50 ms after it sounds, so the one at 1500 gets its note-off after the
  // piece has ended. The 60 ms that runToRest adds bring it into the trace.
  runToRest();
  expectGolden("metronome", "metronome on B-10: the set-up SysEx goes out first, so the click at 0 sounds");
}

TEST_F(PlaybackTest, BeatClockWithSongPositionStartContinueStop) {
  connectSync(kSyncBeatClock);
  PieceBuilder b(1);
  b.note(0, 0, 400, 60, 100).note(0, 500, 900, 62, 100);
  b.end(1000).beats(500, 1000);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  mark("Play File from 625 (between clicks)");
  // Beats of 500 ms hold four sixteenths of 125 ms each, so 625 is exactly the fifth sixteenth and
  // the song position needs no rounding.
  SetMusicTime(625, false);
  ManageTransportAvailability();
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  expectGolden("beat_clock", "beat clock: SPP and Start from 0, Stop at the end; SPP and Continue from 625");
}

// The name is both the golden file's name and the suffix of the test's name, so it has to be
// unique and keep to letters, digits and underscores, as GoogleTest demands.
struct MtcCase {
  const char* name;
  int32_t syncType;
  int32_t endTime;
  int32_t from;
};

class TimeCodeTrace : public PlaybackTest, public ::testing::WithParamInterface<MtcCase> {};

TEST_P(TimeCodeTrace, QuarterAndFullFrames) {
  const MtcCase& c = GetParam();
  connectSync(c.syncType);
  PieceBuilder b(1);
  b.note(0, 0, c.endTime, 60, 100);
  b.end(c.endTime).beats(500, c.endTime);
  open(b.build(), c.from);
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  expectGolden(c.name,
               std::string("time code ") + c.name + ": full frame, quarter frames, full frame at the stop");
}

INSTANTIATE_TEST_SUITE_P(Rates, TimeCodeTrace,
                         ::testing::Values(MtcCase{"mtc24", kSyncMtc24, 1400, 0},
                                           MtcCase{"mtc25", kSyncMtc25, 1000, 250},
                                           MtcCase{"mtc30", kSyncMtc30, 600, 0},
                                           MtcCase{"mtc30drop", kSyncMtc30Drop, 600, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, AllNotesOffSilencesEveryKeyThenMidiResetSendsTheSetUpAgain) {
  PieceBuilder b(1);
  b.sysex(0, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, true);
  b.note(0, 0, 100, 60, 100).end(500);
  open(b.build());
  // Output B is disconnected so that the expected text needs lines for Output A alone.
  ConnectMidiPort("<none>", true, kOutputB);
  DoControlsMenu(kControlsAllNotesOff);
  EXPECT_TRUE(gRemoteCommandAvailable[kRemoteAllNotesOff].load());
  // The rule: all sound off and all notes off on every channel at once, then a note-on of velocity
  // 0 for every key, one channel every 16 ms, to each open output (here Output A alone).
  std::string expected;
  // Builds lines in the very format of the harness's send observer. Comparing the whole text then
  // checks times, order and bytes at once, and a change of that format has to be made here too.
  auto line = [&](int32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
    char text[40];
    std::snprintf(text, sizeof text, "%6d A %02X %02X %02X\n", static_cast<int>(time), status, data1, data2);
    expected += text;
  };
  for (uint8_t channel = 0; channel < 16; ++channel) {
    line(0, kControlChange | channel, kAllSoundOff, 0);
    line(0, kControlChange | channel, kAllNotesOff, 0);
  }
  for (uint8_t channel = 0; channel < 16; ++channel)
    for (uint8_t key = 0; key < 128; ++key) line(16 * channel, kNoteOn | channel, key, 0);
  // No run stands between the command and this check, so all 2080 messages, 32 controllers and 16
  // times 128 note-ons, must have been sent by the time the command returns, with the last channel
  // at 240 ms.
  EXPECT_EQ(takeTrace(), expected);

  mark("MIDI Reset");
  DoControlsMenu(kControlsMidiReset);
  expectGolden("midi_reset",
               "MIDI Reset after All Notes Off: the reset, GM System On, the piece's set-up SysEx");
}

TEST_F(PlaybackTest, LoopEndStopsAtTheLoopEndAndRestartsFromTheLoopStart) {
  gGlobalSettings.loopOn = true;
  gGlobalSettings.loopRestartDelay = 1;
  PieceBuilder b(1);
  for (int i = 0; i < 6; ++i) b.note(0, i * 500, i * 500 + 400, 60 + i, 100);
  b.end(3000).beats(500, 3000);
  b->loopStartPoint = 1000;
  b->loopEndPoint = 2000;
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  // Playing begins at the loop start, so 1000 ms reach the loop end at 2000 and the remaining 100
  // ms fall into the restart delay of one second.
  run(1100);
  EXPECT_EQ(gAction.load(), Resting);
  EXPECT_EQ(gMusicTime.load(), 2000);
  // The restart comes about 900 ms into this run, which leaves some 600 ms of playing: the loop is
  // switched off near 1600, before its end is reached again.
  run(1500);
  EXPECT_EQ(gAction.load(), PlayingDumb);
  mark("loop switched off");
  gGlobalSettings.loopOn = false;
  runToRest();
  expectGolden("loop", "loop 1000-2000 with a restart after 1 s, then the loop is switched off");
}

TEST_F(PlaybackTest, FastForwardAndPreviewPlayAtHalfVelocity) {
  PieceBuilder b(1);
  for (int i = 0; i < 12; ++i) b.note(0, i * 500, i * 500 + 400, 60 + i, 100);
  b.end(6000).beats(500, 6000);
  open(b.build(), 500);
  // This has to follow open, because moving the position also sets the selection end to the new
  // position.
  gSelectionEnd = 1500;
  mark("Preview from 500 with a selection to 1500");
  DoControlsMenu(kControlsPreview);
  // Checked directly after the command: Preview must leave the cursor and the selection end where
  // they were.
  EXPECT_EQ(gMusicTime.load(), 500);
  EXPECT_EQ(gSelectionEnd.load(), 1500);
  mark("Fast Forward from 500: four times the speed");
  // The 5500 ms left of the piece take about 1375 ms at this speed.
  DoControlsMenu(kControlsFastForward);
  runToRest();
  expectGolden("fast_forward_preview", "Preview for 4 s and Fast Forward, both at half velocity");
}

}  // namespace

namespace {

TEST_F(PlaybackTest, SwitchingATrackOffReleasesItAndOnChasesIt) {
  PieceBuilder b(2);
  b.event(0, 0, 0xB0, 7, 80).event(0, 0, 0xC0, 12);
  // At 200 only key 60 of this track sounds, so it is the one to release. At 500 both 60 and 64
  // are in progress but stay silent, and the track is next heard with 67 at 700.
  b.note(0, 0, 600, 60, 100).note(0, 400, 900, 64, 100).note(0, 700, 900, 67, 100);
  // This note on the other track sounds through both switches and must not be disturbed by them.
  b.note(1, 0, 900, 40, 100);
  b.end(1000).beats(500, 1000);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  run(200);
  mark("track 0 off");
  SwitchTrackPlaying(0, false);
  run(300);
  mark("track 0 on");
  SwitchTrackPlaying(0, true);
  runToRest();
  expectGolden("switch_track", "track 0 switched off at 200 (released) and on at 500 (chased, no re-attack)");
}

}  // namespace

namespace {

TEST_F(PlaybackTest, DamagedPieceValuesStayInBounds) {
  // Values a damaged file or a careless caller could leave: a channel beyond 31, data bytes above
  // 127, SysEx indexes past the list, a beat grid out of order. Nothing may read out of bounds
  // (AddressSanitizer) or send a malformed message.
  connectSync(kSyncBeatClock);
  gGlobalSettings.metronomeOn = true;
  PieceBuilder b(2);
  b.note(0, 0, 300, 200, 100).event(0, 100, 0xB0, 130, 200).event(0, 150, 0xE0, 255, 255);
  b.note(1, 50, 250, 60, 100).channel(1, 45);
  b.sysex(0, {0xF0, 0x01, 0xF7}, true);
  b.end(600).beats(200, 600);
  b->firstMusicalSysEx = -3;
  b->firstConcludingSysEx = 10;
  b->clickTrackHandle[1].time = 0;  // two clicks at the same time
  b->clickTrackHandle[2].sixteenths = 0;
  // Against a full volume of 256 each of these is a factor of about 128, so the scaled velocities
  // go far past 127 unless they are limited. The loop over the sent bytes checks that.
  b->volume = 32767;
  b->trackDataHandle[0].volume = 32767;
  open(b.build(), 100);
  SendManualPositionChangeMessage(0);
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  SyncSetPos(3);
  for (const auto& m : backend->sent("Out A")) {
    // A SysEx ends in F7, which is rightly above 7F, so the data byte rule applies to the other
    // messages only.
    if (m.bytes[0] == 0xF0) continue;
    for (size_t i = 1; i < m.bytes.size(); ++i) EXPECT_LT(m.bytes[i], 0x80) << "data byte sent";
  }
  EXPECT_EQ(gAction.load(), Resting);
}

}  // namespace

namespace {

TEST_F(PlaybackTest, PlayFileShowsTheSoloTracksPedalsOnTheKeyboardOnly) {
  PieceBuilder b(3);
  b.event(0, 100, 0xB0, 64, 127).event(0, 100, 0xB0, 7, 90);  // an accompaniment pedal
  b.event(1, 200, 0xB0, 66, 100).event(1, 300, 0xB0, 64, 127);
  b.event(1, 300, 0xB0, 11, 50);  // not a pedal
  b.note(2, 0, 400, 60, 100).end(500);
  b->followTrack = {1, -1};
  open(b.build());
  // No controller can have the value 255, since MIDI data ends at 127, so an entry that still
  // holds it was not written.
  for (auto& v : gIncomingControllerValue) v = 255;
  DoControlsMenu(kControlsPlayFile);
  // This passes the accompaniment's pedal at 100 but stops short of the solo track's first one at
  // 200. The next two runs take in 200 and then 300.
  run(150);
  EXPECT_EQ(gIncomingControllerValue[64].load(), 255);
  run(100);
  EXPECT_EQ(gIncomingControllerValue[66].load(), 100);
  run(100);
  EXPECT_EQ(gIncomingControllerValue[64].load(), 127);
  EXPECT_EQ(gIncomingControllerValue[11].load(), 255);
  EXPECT_EQ(gIncomingControllerValue[7].load(), 255);
  DoControlsMenu(kControlsStop);

  // Without the pedal display nothing is shown.
  gGlobalSettings.showPedals = false;
  // The marker has to be set again, as the first pass left real values in entries 64 and 66.
  for (auto& v : gIncomingControllerValue) v = 255;
  SetMusicTime(0, false);
  ManageTransportAvailability();
  DoControlsMenu(kControlsPlayFile);
  run(400);
  EXPECT_EQ(gIncomingControllerValue[64].load(), 255);
  EXPECT_EQ(gIncomingControllerValue[66].load(), 255);
  DoControlsMenu(kControlsStop);

  // The piano roll's keyboard shows its pedals whatever Show Pedals says.
  gGlobalSettings.viewType = 1;
  for (auto& v : gIncomingControllerValue) v = 255;
  SetMusicTime(0, false);
  ManageTransportAvailability();
  DoControlsMenu(kControlsPlayFile);
  run(400);
  EXPECT_EQ(gIncomingControllerValue[64].load(), 127);
  EXPECT_EQ(gIncomingControllerValue[66].load(), 100);
}

}  // namespace
