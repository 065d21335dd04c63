// The bundled example piece, read by the reader and played to the end in simulated time.
#include "PlaybackHarness.h"
#include "piece/LoadFile.h"
#include "playback/ControlsMenu.h"

namespace {

TEST_F(PlaybackTest, ExamplePiecePlaysEveryNoteAndReleasesItInTime) {
  std::unique_ptr<Piece> piece;
  FileSpec spec{std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid", "ode-to-joy.mid"};
  LoadResult loaded = LoadStandardMidiFile(spec, piece, [](const std::string&) { return true; });
  ASSERT_EQ(loaded.code, kLoadOk);
  int32_t endTime = piece->endTime;
  size_t noteOns = 0;
  for (int t = 0; t < piece->numberOfTracks; ++t)
    for (const MidiEvent& e : piece->trackDataHandle[t].midiDataHandle)
      if (e.status == 0x90 && e.data2 > 0) ++noteOns;
  open(std::move(piece));
  DoControlsMenu(kControlsPlayFile);
  runToRest();
  EXPECT_EQ(gMusicTime.load(), endTime);

  // Every note-on sent is released, key by key and channel by channel, and time never runs back.
  int sounding[16][128] = {};
  size_t sentOns = 0;
  int32_t last = 0;
  for (const auto& m : backend->sent("Out A")) {
    EXPECT_GE(m.timeMs, last);
    last = m.timeMs;
    uint8_t type = m.bytes[0] & 0xF0, channel = m.bytes[0] & 0x0F;
    if (type == 0x90 && m.bytes[2] > 0) {
      ++sounding[channel][m.bytes[1]];
      ++sentOns;
    } else if (type == 0x80 || type == 0x90) {
      if (sounding[channel][m.bytes[1]] > 0) --sounding[channel][m.bytes[1]];
    }
  }
  EXPECT_EQ(sentOns, noteOns);
  for (auto& channel : sounding)
    for (int count : channel) EXPECT_EQ(count, 0);
  EXPECT_LE(last, endTime + 10);
}

}  // namespace
