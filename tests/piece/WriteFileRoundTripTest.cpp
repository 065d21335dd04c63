// What the writer writes, the reader reads back: tracks, channels, events and their order, the
// conductor's tempo, meter, key, SysEx, names, settings and markers, in both formats and with or
// without running status.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "piece/FileSource.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "piece/PieceGlobals.h"
#include "piece/WriteFile.h"

namespace {

struct Loaded {
  LoadResult result;
  std::unique_ptr<Piece> piece;
  std::vector<uint8_t> bytes;
};

Loaded Load(const SmfFile& file) {
  Loaded loaded;
  std::string error;
  EXPECT_TRUE(EncodeStandardMidiFile(file, loaded.bytes, error)) << error;
  MemoryFileSource source(loaded.bytes);
  loaded.result = LoadStandardMidiFile(FileSpec{"/memory/written.mid", "written.mid"}, loaded.piece, source,
                                       [](const std::string&) { return false; });
  return loaded;
}

class WriteFileRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPieceGlobals(); }
  void TearDown() override {
    if (loaded_.piece) {
      loaded_.piece->sendConcludingMidi = false;
      DisposePiece(loaded_.piece);
    }
    ResetPieceGlobals();
  }

  // Division 480; 600000 us per quarter (1.25 ms a tick) until tick 960, then 400000.
  static SmfFile TwoTrackFile() {
    SmfFile file;
    file.division = 480;
    file.conductor.name = "Round trip";
    file.conductor.events = {
        SmfSysEx(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}),
        SmfTempo(0, 600000),
        SmfMeter(0, 3, 2),
        SmfKeySignature(0, -3, true),
        SmfSetting(0, "VolumeSetting 0.75"),
        SmfSetting(0, "TrackChannelSetting 2 17"),
        SmfSetting(0, "TrackPlaySetting 1 0"),
        SmfMarker(480, "Dynamic 0 -1 5"),
        SmfTempo(960, 400000),
        SmfMarker(960, "RehearsalPoint 0 -1"),
    };
    SmfTrack melody;
    melody.name = "Melody";
    melody.events = {SmfProgram(0, 0, 0),       SmfNoteOn(0, 0, 60, 100), SmfNoteOff(480, 0, 60),
                     SmfNoteOn(480, 0, 62, 90), SmfNoteOn(960, 0, 62, 0), SmfNoteOn(960, 0, 64, 80),
                     SmfNoteOff(1440, 0, 64)};
    SmfTrack bass;
    bass.name = "Bass";
    bass.events = {SmfController(0, 5, 7, 99),       SmfProgram(0, 5, 33),
                   SmfPitchBend(240, 5, 8192 + 100), SmfNoteOn(0, 5, 40, 70),
                   SmfNoteOff(1440, 5, 40, 10),      SmfSysEx(480, {0xF0, 0x43, 0x10}),
                   SmfEscape(480, {0x4C, 0xF7})};
    file.tracks = {melody, bass};
    return file;
  }

  Loaded loaded_;
};

TEST_F(WriteFileRoundTripTest, TracksEventsAndConductorReadBack) {
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "running status" : "no running status");
    SmfFile file = TwoTrackFile();
    file.runningStatus = running;
    if (loaded_.piece) DisposePiece(loaded_.piece);
    loaded_ = Load(file);
    ASSERT_EQ(loaded_.result.code, kLoadOk);
    EXPECT_FALSE(loaded_.result.askedProceed);
    const Piece& piece = *loaded_.piece;

    EXPECT_EQ(piece.division, 480);
    EXPECT_EQ(piece.numberOfTracks, 2);
    EXPECT_EQ(piece.sequenceNameHandle, "Round trip");
    EXPECT_EQ(piece.trackDataHandle[0].trackNameHandle, "Melody");
    EXPECT_EQ(piece.trackDataHandle[1].trackNameHandle, "Bass");

    // The melody keeps its events, times in ms through the tempo change, and the writer's order at
    // equal ticks (the note-off of 62 before the note-on of 64).
    struct Expected {
      int32_t time;
      uint8_t status, data1, data2;
    };
    const std::vector<Expected> melody = {{0, 0xC0, 0, 0},     {0, 0x90, 60, 100},  {600, 0x80, 60, 64},
                                          {600, 0x90, 62, 90}, {1200, 0x90, 62, 0}, {1200, 0x90, 64, 80},
                                          {1600, 0x80, 64, 64}};
    const std::vector<MidiEvent>& events = piece.trackDataHandle[0].midiDataHandle;
    ASSERT_EQ(events.size(), melody.size());
    for (size_t i = 0; i < melody.size(); ++i) {
      EXPECT_EQ(events[i].time, melody[i].time) << i;
      EXPECT_EQ(events[i].status, melody[i].status) << i;
      EXPECT_EQ(events[i].data1, melody[i].data1) << i;
      EXPECT_EQ(events[i].data2, melody[i].data2) << i;
    }

    const TrackData& bass = piece.trackDataHandle[1];
    ASSERT_EQ(bass.midiDataHandle.size(), 5u);
    EXPECT_EQ(bass.midiDataHandle[3].status, 0xE0);
    EXPECT_EQ(bass.midiDataHandle[3].time, 300);
    EXPECT_EQ(bass.midiDataHandle[3].data1, 100);
    EXPECT_EQ(bass.midiDataHandle[3].data2, 64);
    EXPECT_EQ(bass.initialProgram, 33);
    EXPECT_EQ(bass.controllerValue[7], 99);

    ASSERT_GE(piece.temposHandle.size(), 3u);
    EXPECT_EQ(piece.temposHandle[0].microsecondsPerQuarter, 600000);
    EXPECT_EQ(piece.temposHandle[1].clicks, 960);
    EXPECT_EQ(piece.temposHandle[1].usecs, 1200000);
    EXPECT_EQ(piece.temposHandle[1].microsecondsPerQuarter, 400000);
    ASSERT_GE(piece.metersHandle.size(), 2u);
    EXPECT_EQ(piece.metersHandle[0].numerator, 3);
    EXPECT_EQ(piece.metersHandle[0].denominatorPower, 2);
    ASSERT_EQ(piece.keySignatureHandle.size(), 1u);
    EXPECT_EQ(piece.keySignatureHandle[0].sharpsFlats, -3);
    EXPECT_TRUE(piece.keySignatureHandle[0].minor);

    // The conductor's GM reset, and the track's SysEx continued by an F7 escape: one packet.
    ASSERT_EQ(piece.sysExTrackHandle.size(), 2u);
    EXPECT_TRUE(piece.sawGMReset);
    EXPECT_EQ(piece.sysExTrackHandle[1].time, 600);
    EXPECT_EQ(piece.sysExTrackHandle[1].theData, (std::vector<uint8_t>{0xF0, 0x43, 0x10, 0x4C, 0xF7}));
  }
}

TEST_F(WriteFileRoundTripTest, SettingsAndMarkersReadBack) {
  loaded_ = Load(TwoTrackFile());
  ASSERT_EQ(loaded_.result.code, kLoadOk);
  const Piece& piece = *loaded_.piece;
  EXPECT_EQ(piece.volume, 192);
  EXPECT_EQ(piece.trackDataHandle[1].channel, 16);  // output B, channel 1
  EXPECT_EQ(piece.trackDataHandle[1].fileChannel, 16);
  EXPECT_FALSE(piece.trackDataHandle[0].play);
  EXPECT_EQ(piece.originalRehearsalPointsHandle, (std::vector<int32_t>{1200}));
  // The reader may add markers of its own (automatic quantization); the written one is among them.
  const SVRMarker* dynamic = piece.markerList.get();
  while (dynamic && dynamic->kind != MarkerKind::Dynamic) dynamic = dynamic->next.get();
  ASSERT_NE(dynamic, nullptr);
  EXPECT_EQ(dynamic->unquantizedTime, 600);
  EXPECT_EQ(dynamic->args, (std::vector<int32_t>{0, -1, 5}));
}

// The writer's conductor chunk holds no notes, so the tracks keep their numbers even with settings in
// the file, and the reader finds the conductor's End-of-Track where the writer put it.
TEST_F(WriteFileRoundTripTest, ConductorIsAChunkOfItsOwn) {
  loaded_ = Load(TwoTrackFile());
  ASSERT_EQ(loaded_.result.code, kLoadOk);
  const std::vector<uint8_t>& bytes = loaded_.bytes;
  const uint32_t conductorLength =
      (uint32_t{bytes[18]} << 24) | (uint32_t{bytes[19]} << 16) | (uint32_t{bytes[20]} << 8) | bytes[21];
  // The End-of-Track event is the last 3 bytes of the chunk, after a one-byte delta time.
  EXPECT_EQ(loaded_.piece->conductorEndOfTrackOffset, static_cast<int32_t>(14 + 8 + conductorLength - 4));
  EXPECT_EQ(loaded_.piece->trackDataHandle[0].trackNameHandle, "Melody");
}

// Format 0: one chunk; the reader gives each MIDI channel a track of its own.
TEST_F(WriteFileRoundTripTest, FormatZeroSplitsByChannel) {
  SmfFile file = TwoTrackFile();
  file.format = 0;
  loaded_ = Load(file);
  ASSERT_EQ(loaded_.result.code, kLoadOk);
  const Piece& piece = *loaded_.piece;
  EXPECT_EQ(piece.numberOfTracks, 16);
  EXPECT_EQ(piece.sequenceNameHandle, "Round trip");
  EXPECT_EQ(piece.trackDataHandle[0].midiDataHandle.size(), 7u);
  EXPECT_EQ(piece.trackDataHandle[5].midiDataHandle.size(), 5u);
  for (int t : {1, 2, 3, 4, 6, 15}) EXPECT_TRUE(piece.trackDataHandle[t].midiDataHandle.empty()) << t;
  EXPECT_EQ(piece.sysExTrackHandle.size(), 2u);
}

}  // namespace
