// How the reader spreads a file over tracks: format 0 by channel, the conductor passes, the notes of
// the first chunk, SysEx, program and bank, and the choice of display and follow tracks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SmfFixture.h"

namespace {

TEST(FormatZero, SplitsIntoSixteenTracksByChannelAndReadsSysExOnce) {
  Track only;
  only.SysEx(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .Note(0, 0, 60, 96)
      .Note(0, 3, 62, 96)
      .Program(0, 9, 5)
      .Note(0, 9, 36, 10);
  Loaded loaded = LoadBytes(File(0, 96, {only.End()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const Piece& piece = *loaded.piece;
  EXPECT_EQ(piece.numberOfTracks, 16);
  EXPECT_EQ(loaded.result.format, 0);
  for (int m = 0; m < 16; ++m) {
    const size_t expected = m == 0 || m == 3 ? 2 : m == 9 ? 3 : 0;
    EXPECT_EQ(TrackOf(piece, m).midiDataHandle.size(), expected) << m;
    EXPECT_EQ(TrackOf(piece, m).fileChannel, m);
  }
  EXPECT_EQ(TrackOf(piece, 3).midiDataHandle[0].time, 500);
  EXPECT_EQ(TrackOf(piece, 9).initialProgram, 5);
  EXPECT_EQ(piece.sysExTrackHandle.size(), 1u);
  EXPECT_TRUE(piece.sawGMReset);
}

// Channels interleaved in one chunk: each channel's bank select, program, controllers and event order
// belong to its own track only.
TEST(FormatZero, EachChannelKeepsItsOwnBankProgramAndControllers) {
  Track only;
  only.Control(0, 1, 0, 5)
      .Control(0, 2, 32, 3)
      .Program(0, 2, 40)
      .Control(0, 1, 32, 6)
      .Program(0, 1, 20)
      .Control(0, 2, 0, 7)
      .Program(10, 2, 41)
      .On(0, 1, 60)
      .On(5, 2, 64)
      .Off(5, 1, 60)
      .Off(0, 2, 64)
      .Program(0, 4, 9);
  Loaded loaded = LoadBytes(File(0, 96, {only.End()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const Piece& piece = *loaded.piece;

  const TrackData& one = TrackOf(piece, 1);
  EXPECT_EQ(one.initialProgram, 20);
  EXPECT_EQ(one.initialBankMSB, 5);
  EXPECT_EQ(one.initialBankLSB, 6);
  EXPECT_EQ(one.controllerValue[0], 5);
  EXPECT_EQ(one.controllerValue[32], 6);
  ASSERT_EQ(one.midiDataHandle.size(), 5u);
  EXPECT_EQ(one.midiDataHandle[3].status, 0x90);
  EXPECT_EQ(one.midiDataHandle[4].status, 0x80);
  EXPECT_FALSE(one.hasNoNotes);

  const TrackData& two = TrackOf(piece, 2);
  EXPECT_EQ(two.initialProgram, 40);
  EXPECT_EQ(two.initialBankMSB, 0);  // channel 1's bank select is not channel 2's
  EXPECT_EQ(two.initialBankLSB, 3);
  EXPECT_EQ(two.controllerValue[0], 7);
  EXPECT_EQ(two.controllerValue[32], 3);
  ASSERT_EQ(two.midiDataHandle.size(), 6u);
  EXPECT_EQ(two.midiDataHandle[3].data1, 41);
  EXPECT_EQ(two.midiDataHandle[4].time, 78);  // 15 clicks at 96 per quarter, 120 per minute
  EXPECT_EQ(two.midiDataHandle[5].time, 104);

  const TrackData& four = TrackOf(piece, 4);
  EXPECT_EQ(four.initialProgram, 9);
  EXPECT_EQ(four.initialBankMSB, 0);
  EXPECT_EQ(four.initialBankLSB, 0);
  EXPECT_TRUE(four.hasNoNotes);
  EXPECT_EQ(TrackOf(piece, 0).midiDataHandle.size(), 0u);
  EXPECT_EQ(TrackOf(piece, 0).initialProgram, 255);
}

TEST(ConductorPasses, TempoMeterAndKeyComeFromTheConductorOnly) {
  Track conductor;
  conductor.Name("Song").Tempo(0, 600000).Meter(0, 3, 2).Key(0, 2, false).End();
  Track track;
  track.Name("Melody").Tempo(0, 250000).Meter(0, 7, 3).Key(0, -5, true).Note(0, 0, 60, 480).End();
  Loaded loaded = LoadBytes(File(1, 480, {conductor, track}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const Piece& piece = *loaded.piece;
  EXPECT_EQ(piece.numberOfTracks, 1);
  ASSERT_EQ(piece.temposHandle.size(), 2u);
  EXPECT_EQ(piece.temposHandle[0].microsecondsPerQuarter, 600000);
  EXPECT_EQ(piece.temposHandle[1].clicks, INT32_MAX);
  EXPECT_EQ(piece.temposHandle[1].usecs, -1);
  ASSERT_EQ(piece.metersHandle.size(), 2u);
  EXPECT_EQ(piece.metersHandle[0].numerator, 3);
  ASSERT_EQ(piece.keySignatureHandle.size(), 1u);
  EXPECT_EQ(piece.fileKeySignature, 2);
  EXPECT_EQ(piece.sequenceNameHandle, "Song");
  EXPECT_EQ(TrackOf(piece, 0).trackNameHandle, "Melody");
  EXPECT_EQ(TrackOf(piece, 0).midiDataHandle[1].time, 600);
  EXPECT_EQ(piece.nameToUse, 1);
  EXPECT_EQ(piece.trackDefaultNameType, 0);  // a track has a name
}

// Many files keep the first part's notes in the conductor chunk; they form a track of their own.
TEST(ConductorNotes, FormATrackFirstWithoutProgramDataAndLastWithIt) {
  Track conductor;
  conductor.Name("Sonatina").Tempo(0, 500000).Program(0, 2, 0).Note(0, 2, 72, 96).Note(0, 2, 74, 96);
  Track second = SimpleNotes(3, 5);

  Loaded plain = LoadBytes(File(1, 96, {Track(conductor).End(), second}));
  ASSERT_EQ(plain.result.code, kLoadOk);
  ASSERT_EQ(plain.piece->numberOfTracks, 2);
  EXPECT_EQ(TrackOf(*plain.piece, 0).midiDataHandle.size(), 5u);
  EXPECT_EQ(TrackOf(*plain.piece, 0).fileChannel, 2);
  EXPECT_EQ(TrackOf(*plain.piece, 0).initialProgram, 0);
  EXPECT_EQ(TrackOf(*plain.piece, 1).fileChannel, 5);
  EXPECT_EQ(NoteCount(*plain.piece), 5);
  EXPECT_EQ(plain.piece->temposHandle.size(), 2u);
  EXPECT_EQ(plain.piece->sequenceNameHandle, "Sonatina");
  EXPECT_EQ(TrackOf(*plain.piece, 0).trackNameHandle, "");

  // With settings in the file, stored track numbers keep their meaning: the new track goes last.
  Loaded withSettings =
      LoadBytes(File(1, 96, {Track(conductor).Setting("TrackVolumeSetting 1 0.5").End(), second}));
  ASSERT_EQ(withSettings.result.code, kLoadOk);
  ASSERT_EQ(withSettings.piece->numberOfTracks, 2);
  EXPECT_EQ(TrackOf(*withSettings.piece, 0).fileChannel, 5);
  EXPECT_EQ(TrackOf(*withSettings.piece, 0).volume, 128);
  EXPECT_EQ(TrackOf(*withSettings.piece, 1).fileChannel, 2);
  EXPECT_EQ(TrackOf(*withSettings.piece, 1).midiDataHandle.size(), 5u);

  // A file whose only notes are there loads.
  Loaded onlyThere = LoadBytes(File(1, 96, {Track(conductor).End(), Track().End()}));
  ASSERT_EQ(onlyThere.result.code, kLoadOk);
  EXPECT_EQ(onlyThere.piece->displayTrack[0], 0);

  // A first chunk without notes keeps the plain layout: its controllers are not a track.
  Loaded noNotes = LoadBytes(File(1, 96, {Track().Control(0, 0, 7, 90).End(), second}));
  ASSERT_EQ(noNotes.result.code, kLoadOk);
  EXPECT_EQ(noNotes.piece->numberOfTracks, 1);
}

// Track records beyond 16 start on a real MIDI channel, so a track without channel events still has
// an output channel.
TEST(Tracks, ChannelsStayWithinTheOutputsBeyondSixteenTracks) {
  std::vector<Track> tracks(21);
  tracks[20] = SimpleNotes(2, 3);
  for (int i = 1; i < 20; ++i) tracks[i] = (i % 2) ? Track().End() : Track().Control(0, i % 16, 7, 90).End();
  Bytes file = Header(1, 21, 96);
  for (const Track& t : tracks) Append(file, Track(t).data().empty() ? Track().End().Chunk() : t.Chunk());
  Loaded loaded = LoadBytes(file);
  ASSERT_EQ(loaded.result.code, kLoadOk);
  for (const TrackData& track : loaded.piece->trackDataHandle) {
    EXPECT_GE(track.channel, 0);
    EXPECT_LE(track.channel, 31);
    EXPECT_GE(track.fileChannel, 0);
    EXPECT_LE(track.fileChannel, 15);
  }
  EXPECT_EQ(TrackOf(*loaded.piece, 16).fileChannel, 0);
  EXPECT_EQ(TrackOf(*loaded.piece, 19).fileChannel, 3);
}

TEST(Tracks, RunningStatusSurvivesMetaEventsAndVelocityZeroEndsNotes) {
  Track track;
  track.Raw(0, {0x90, 60, 100})
      .Bare({0x10})
      .Bare({62, 90})
      .Text(0, "lyric")
      .Bare({0x10, 60, 0})
      .Bare({0x00, 62, 0});
  Loaded loaded = LoadBytes(File(1, 96, {Track().End(), track.End()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const auto& events = TrackOf(*loaded.piece, 0).midiDataHandle;
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(GetStatusType(events[2]), 0x80);
  EXPECT_EQ(events[2].time, 167);  // 32 clicks at 96 per quarter, 120 per minute
  EXPECT_EQ(NoteCount(*loaded.piece), 2);
}

TEST(Tracks, InitialBankIsTheOneInForceAtTheFirstProgramChange) {
  Track track;
  track.Control(0, 0, 0, 5)
      .Control(0, 0, 32, 2)
      .Program(0, 0, 7)
      .Control(0, 0, 0, 9)
      .Program(0, 0, 8)
      .Note(0, 0, 60, 10);
  Loaded loaded = LoadBytes(File(1, 96, {Track().End(), track.End()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const TrackData& t = TrackOf(*loaded.piece, 0);
  EXPECT_EQ(t.initialProgram, 7);
  EXPECT_EQ(t.initialBankMSB, 5);
  EXPECT_EQ(t.initialBankLSB, 2);
  EXPECT_EQ(t.controllerValue[0], 9);
  EXPECT_EQ(t.controllerValue[32], 2);
  EXPECT_EQ(t.controllerValue[7], 255);
}

TEST(SysEx, SortedStablyWithResetFlagsAndBoundaries) {
  const Bytes gm = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
  const Bytes gs = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const Bytes xg = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  Track conductor;
  conductor.SysEx(0, gm).SysEx(96, {0x01, 0xF7}).End();
  Track track;
  // A packet split over an F7 continuation, at the same click as the conductor's second packet.
  track.SysEx(96, {0x02})
      .Raw(0, {0xF7, 0x02, 0x03, 0xF7})
      .On(0, 0, 60)
      .SysEx(96, gs)
      .Off(0, 0, 60)
      .SysEx(96, xg)
      .End();
  Loaded loaded;
  std::vector<std::string> lines = LogLinesOf([&] { loaded = LoadBytes(File(1, 96, {conductor, track})); });
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const Piece& piece = *loaded.piece;
  ASSERT_EQ(piece.sysExTrackHandle.size(), 5u);
  EXPECT_EQ(piece.sysExTrackHandle[1].theData, (Bytes{0xF0, 0x01, 0xF7}));
  EXPECT_EQ(piece.sysExTrackHandle[2].theData, (Bytes{0xF0, 0x02, 0x03, 0xF7}));
  EXPECT_EQ(piece.sysExTrackHandle[2].time, 500);
  // The first note is at 500 ms: the GS reset at 1000 ms is the first musical packet and is still
  // compared; the XG reset after it is not. The XG packet lies after the last note-off.
  EXPECT_TRUE(piece.sawGMReset);
  EXPECT_TRUE(piece.sawGSReset);
  EXPECT_FALSE(piece.sawXGReset);
  EXPECT_EQ(piece.firstMusicalSysEx, 3);
  EXPECT_EQ(piece.firstConcludingSysEx, 4);
  EXPECT_TRUE(Contains(lines, "Patch resets seen: GM, GS"));
  EXPECT_EQ(piece.trackDefaultNameType, 3);
}

// An F7 event after a SysEx the file closed itself is an escape (capture files store clock bytes
// this way): its bytes come after that packet's 0xF7, so the reset before them is still whole.
// A packet the file left open is continued in place, with one closing 0xF7.
TEST(SysEx, EscapeAfterAClosedPacketKeepsItWhole) {
  Track conductor;
  conductor.SysEx(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .Raw(0, {0xF7, 0x01, 0xF8})
      .Raw(0, {0xF7, 0x01, 0xFA})
      .SysEx(0, {0x43, 0x10})
      .Raw(0, {0xF7, 0x02, 0x4C, 0xF7})
      .Raw(0, {0xF7, 0x01, 0xFC})
      .End();
  Loaded loaded = LoadBytes(File(1, 96, {conductor, SimpleNotes()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const Piece& piece = *loaded.piece;
  ASSERT_EQ(piece.sysExTrackHandle.size(), 2u);
  EXPECT_EQ(piece.sysExTrackHandle[0].theData, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF8, 0xFA, 0xF7}));
  EXPECT_EQ(piece.sysExTrackHandle[1].theData, (Bytes{0xF0, 0x43, 0x10, 0x4C, 0xF7, 0xFC, 0xF7}));
  EXPECT_TRUE(piece.sawGMReset);
}

struct ChoiceCase {
  const char* name;
  Bytes file;
  std::array<int32_t, 2> display;
  std::array<int32_t, 2> follow;
  const char* logLine;
};

Track Piano(int channel, int program = 0) {
  Track t;
  t.Program(0, channel, program).Note(0, channel, 60, 96);
  return t.End();
}

std::vector<ChoiceCase> ChoiceCases() {
  const Track empty = Track().Name("empty").End();
  auto yamaha = [](int c1, int c2) {
    return Track().Meta(0, 0x7F, {0x43, 0x7B, 0x0C, uint8_t(c1), uint8_t(c2)});
  };
  return {
      {"DefaultNoPiano",
       File(1, 96, {Track().End(), empty, Piano(0, 40), Piano(1, 41)}),
       {1, -1},
       {1, -1},
       "Using default tracks, 1 empty tracks, Display/Follow Tracks = 1/-1/1/-1"},
      {"DefaultOnePianoAndAPartnerOnItsChannel",
       File(1, 96, {Track().End(), Piano(3, 40), Piano(2), Piano(2, 33)}),
       {1, 2},
       {1, 2},
       "numGP = 1, firstGPTrk = 1, secondGPTrk = -1"},
      {"DefaultTwoPianos",
       File(1, 96, {Track().End(), Piano(4, 40), Piano(5), Piano(6)}),
       {1, 2},
       {1, 2},
       "numGP = 2, firstGPTrk = 1, secondGPTrk = 2"},
      {"DefaultPianosOnChannelsOneAndTwo",
       File(1, 96, {Track().End(), Piano(5), Piano(1), Piano(9), Piano(0)}),
       {3, 1},
       {3, 1},
       "firstGPTrkOnCh1 = 3, firstGPTrkOnCh2 = 1, firstGPTrkOnCh3 = -1, firstGPTrkOnCh4 = -1"},
      {"SvrTracksCountNonEmptyTracks",
       File(1, 96,
            {Track().Setting("DisplayTrack0Setting 1").Setting("DisplayTrack1Setting 0").End(), Piano(0),
             empty, Piano(1)}),
       {2, 0},
       {2, -1},
       "Adjusted SVR tracks, 1 empty tracks, Display/Follow Tracks = 2/0/2/-1, were 1/0/1/-1"},
      {"SvrFollowFlipped",
       File(1, 96,
            {Track()
                 .Setting("DisplayTrack0Setting 0")
                 .Setting("DisplayTrack1Setting 1")
                 .Setting("FollowTrack0Setting 1")
                 .Setting("FollowTrack1Setting 0")
                 .End(),
             Piano(0), Piano(1)}),
       {0, 1},
       {0, 1},
       "Follow tracks flipped"},
      // A value beyond the map names no track: 11b leaves it, 11f makes it the first track.
      {"SvrValueOutsideTheMap",
       File(1, 96, {Track().Setting("DisplayTrack0Setting 40").End(), Piano(0), Piano(1)}),
       {0, -1},
       {0, -1},
       "Adjusted SVR tracks, 0 empty tracks, Display/Follow Tracks = 0/-1/0/-1, were 40/-1/40/-1"},
      {"SvrDisplayTrackWithoutNotes",
       File(1, 96,
            {Track().Setting("DisplayTrack0Setting 0").Setting("DisplayTrack1Setting 1").End(),
             Track().Control(0, 0, 7, 1).End(), Piano(1)}),
       {1, -1},
       {1, -1},
       "Display track 0 has no notes, setting ignored"},
      // The first track with events has none of them notes: the piece shows the first with notes.
      {"SvrValueOutsideTheMapWhereTheFirstTrackHasNoNotes",
       File(1, 96,
            {Track().Setting("DisplayTrack0Setting 40").End(), Track().Control(0, 0, 7, 1).End(), Piano(1)}),
       {1, -1},
       {1, -1},
       "Display track 0 has no notes, setting ignored"},
      {"YamahaChannelsNoTrackUses",
       File(1, 96, {yamaha(9, 10).End(), Piano(0), Piano(1), Piano(2)}),
       {-1, -1},
       {-1, -1},
       nullptr},
      {"YamahaChannels",
       File(1, 96, {yamaha(3, 1).End(), Piano(0), Piano(2), Piano(1)}),
       {1, 0},
       {1, 0},
       "Yamaha channels: 2/0 => Display tracks 1/0"},
  };
}

class DisplayChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DisplayChoice, PicksTheSoloTracks) {
  const ChoiceCase& c = GetParam();
  Loaded loaded;
  std::vector<std::string> lines = LogLinesOf([&] { loaded = LoadBytes(c.file); });
  if (c.display[0] < 0) {
    EXPECT_EQ(loaded.result.code, kLoadNoNotes);
    EXPECT_TRUE(Contains(lines, "No notes in any tracks"));
    return;
  }
  ASSERT_EQ(loaded.result.code, kLoadOk);
  EXPECT_EQ(loaded.piece->displayTrack, c.display);
  EXPECT_EQ(loaded.piece->followTrack, c.follow);
  if (c.logLine) {
    EXPECT_TRUE(Contains(lines, c.logLine)) << c.logLine;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DisplayChoice, ::testing::ValuesIn(ChoiceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
