// The capture of Play File: what was sent, per output, as a MIDI file that reads back.
#include "PlaybackHarness.h"
#include "piece/FileSource.h"
#include "piece/LoadFile.h"
#include "playback/ControlsMenu.h"
#include "playback/PlayCapture.h"

namespace {

TEST_F(PlaybackTest, CaptureKeepsEveryOutputInOrderWithSystemBytesAsEscapes) {
  connectSync(kSyncBeatClock);
  PieceBuilder b(2);
  b.sysex(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true);
  b.note(0, 0, 400, 60, 100).note(1, 200, 450, 40, 80).channel(1, 16 + 2);
  b.end(500).beats(250, 500);
  open(b.build());
  clock->advanceTo(1000);  // the capture counts from its own start, not from the clock's origin
  PlayCapture capture;
  capture.start(clock->now());
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  capture.stop();
  SmfFile file = capture.toFile();

  ASSERT_EQ(file.tracks.size(), 3u);
  EXPECT_EQ(file.division, 1000);
  ASSERT_EQ(file.conductor.events.size(), 1u);
  const auto& a = file.tracks[0].events;
  ASSERT_GE(a.size(), 3u);
  EXPECT_EQ(a[0].kind, SmfEventKind::kSysEx);
  EXPECT_EQ(a[1].status, 0x90);
  EXPECT_EQ(a[1].ticks, 0);
  const auto& bTrack = file.tracks[1].events;
  ASSERT_FALSE(bTrack.empty());
  EXPECT_EQ(bTrack[1].status, 0x92);  // B-3
  EXPECT_EQ(bTrack[1].ticks, 200);
  const auto& sync = file.tracks[2].events;
  ASSERT_GE(sync.size(), 4u);
  for (const auto& e : sync) EXPECT_EQ(e.kind, SmfEventKind::kEscape);
  EXPECT_EQ(sync[0].bytes, (std::vector<uint8_t>{0xF2, 0x00, 0x00}));
  EXPECT_EQ(sync[1].bytes, (std::vector<uint8_t>{0xFA}));
  EXPECT_EQ(sync[2].bytes, (std::vector<uint8_t>{0xF8}));
  EXPECT_EQ(sync.back().bytes, (std::vector<uint8_t>{0xF2, 0x08, 0x00}));  // two beats
  for (size_t i = 1; i < sync.size(); ++i) EXPECT_LE(sync[i - 1].ticks, sync[i].ticks);

  // The file reads back: the notes keep their times (1 tick = 1 ms).
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeStandardMidiFile(file, bytes, error)) << error;
  MemoryFileSource source(bytes);
  std::unique_ptr<Piece> back;
  LoadResult loaded = LoadStandardMidiFile(FileSpec{"capture.mid", "capture.mid"}, back, source,
                                           [](const std::string&) { return true; });
  ASSERT_EQ(loaded.code, kLoadOk);
  ASSERT_TRUE(back);
  bool found = false;
  for (int t = 0; t < back->numberOfTracks; ++t) {
    for (const MidiEvent& e : back->trackDataHandle[t].midiDataHandle) {
      if (e.status == 0x90 && e.data1 == 40 && e.data2 == 80) {
        EXPECT_EQ(e.time, 200);
        found = true;
      }
    }
  }
  EXPECT_TRUE(found);
}

// Each click is labelled with the beat it sounds, on the click's own output just before its note,
// so that a reader needs no guess to tell which beat a click was.
TEST_F(PlaybackTest, CaptureLabelsEveryMetronomeClickWithItsBeat) {
  gGlobalSettings.metronomeOn = true;
  gGlobalSettings.metronomeChannel = 16 + 9;  // Output B, channel 10
  PieceBuilder b(1);
  b.note(0, 0, 900, 60, 100);
  b.end(1500).beats(500, 1500, 3);
  open(b.build());
  PlayCapture capture;
  capture.start(clock->now());
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  capture.stop();
  const SmfFile file = capture.toFile();
  ASSERT_EQ(file.tracks.size(), 3u);
  for (const SmfEvent& e : file.tracks[0].events) EXPECT_NE(e.kind, SmfEventKind::kMeta);
  const auto& events = file.tracks[1].events;
  std::vector<std::string> labels;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != SmfEventKind::kMeta) continue;
    labels.emplace_back(events[i].bytes.begin(), events[i].bytes.end());
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(events[i + 1].status, 0x99);  // the click's note comes next, at the same time
    EXPECT_EQ(events[i + 1].ticks, events[i].ticks);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"click 0 0", "click 1 500", "click 2 1000", "click 3 1500"}));
}

}  // namespace
