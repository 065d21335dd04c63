// The real program on a real X server, driven with real mouse events: open the example piece,
// press Play File on the control strip, then Stop. A JACK client records what the program sent to
// Output A: the notes of the first bars arrive, and Stop releases every note that was sounding.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "JackTestClient.h"
#include "RealWindowFixture.h"
#include "TestData.h"
#include "piece/LoadFile.h"

TEST_F(RealWindow, PlayFileFromTheStripIsHeardAndStopReleasesTheNotes) {
  JackTestClient recorder("svtest-window");
  ASSERT_TRUE(recorder.ok()) << "no JACK server " << (std::getenv("JACK_DEFAULT_SERVER") ?: "");
  const std::string piece = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  startProgram(
      {"--no-splash", "--log", folder + "/program.log", "--out", recorder.fullName() + ":in", piece});
  const std::string where = waitForLog("Window: the control strip at ");
  ASSERT_FALSE(where.empty()) << ReadFile(folder + "/program.log");
  int x = 0, y = 0, width = 0;
  ASSERT_EQ(
      std::sscanf(where.c_str() + where.find(" at ") + 4, "%d,%d on the screen, %d wide", &x, &y, &width), 3)
      << where;
  ASSERT_GE(width, 945);

  click(x + kPlayFileX, y + kButtonY);
  ASSERT_FALSE(waitForLog("Play File: musictime = 0", 10000).empty()) << ReadFile(folder + "/program.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  click(x + kStopX, y + kButtonY);
  ASSERT_FALSE(waitForLog("Stop: action was PlayingDumb", 10000).empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto received = recorder.received();

  // The notes of the first two seconds of the piece, as Play File sends them to output A.
  std::unique_ptr<Piece> loaded;
  ASSERT_EQ(
      LoadStandardMidiFile(FileSpec::ForPath(piece), loaded, [](const std::string&) { return true; }).code,
      kLoadOk);
  std::map<std::pair<int, int>, int> expected;  // (channel, key) -> note-ons
  for (int t = 0; t < loaded->numberOfTracks; ++t) {
    const TrackData& track = loaded->trackDataHandle[t];
    if (!track.play || track.channel >= 16) continue;
    for (const MidiEvent& e : track.midiDataHandle)
      if (e.status == 0x90 && e.data2 > 0 && e.time < 2000) ++expected[{track.channel, e.data1}];
  }
  ASSERT_FALSE(expected.empty());
  std::map<std::pair<int, int>, int> heard, sounding;
  std::map<int, bool> channelReleased;
  for (const auto& r : received) {
    const int status = r.bytes[0] & 0xF0, channel = r.bytes[0] & 0x0F;
    if (status == 0x90 && r.size >= 3 && r.bytes[2] > 0) {
      ++heard[{channel, r.bytes[1]}];
      ++sounding[{channel, r.bytes[1]}];
      channelReleased[channel] = false;
    } else if ((status == 0x80 || status == 0x90) && r.size >= 3) {
      auto& n = sounding[{channel, r.bytes[1]}];
      if (n > 0) --n;
    } else if (status == 0xB0 && r.size >= 3 && (r.bytes[1] == 120 || r.bytes[1] == 123)) {
      channelReleased[channel] = true;
    }
  }
  std::printf("received %zu messages; %zu notes of the first two seconds expected\n", received.size(),
              expected.size());
  for (const auto& [note, count] : expected)
    EXPECT_GE(heard[note], count) << "channel " << note.first + 1 << " key " << note.second;
  for (const auto& [note, count] : sounding)
    EXPECT_TRUE(count == 0 || channelReleased[note.first])
        << "channel " << note.first + 1 << " key " << note.second << " left sounding";
}
