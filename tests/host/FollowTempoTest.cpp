// sonaverde-cli follow --tempo: the piece tempo a musician sets on the slider before playing reaches
// the follower at the start, in the follower-only form and in the whole Play and Follow. The fixture
// is the bundled soloist played at half speed, which is slower than the follower may go on its own
// from the written tempo; with --tempo 50 it must follow the slowed soloist as closely as it follows
// the original at the written tempo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CliRun.h"
#include "piece/LoadFile.h"
#include "piece/WriteFile.h"

namespace {

const std::string kExamples = std::string(SONAVERDE_SOURCE_DIR) + "/examples/";
const std::string kPiece = kExamples + "ode-to-joy.mid";

// Per process, so that builds testing side by side never share a file.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "follow-tempo-" + std::to_string(::getpid()) + "-" + name;
}

// The bundled soloist up to `untilMs` with every time multiplied by `stretch`, written with
// 1 tick = 1 ms.
bool WriteStretchedSoloist(double stretch, const std::string& path, int32_t untilMs = INT32_MAX) {
  FileSpec spec{kExamples + "ode-to-joy-soloist.mid", "ode-to-joy-soloist.mid"};
  std::unique_ptr<Piece> soloist;
  if (LoadStandardMidiFile(spec, soloist, [](const std::string&) { return true; }).code != kLoadOk)
    return false;
  SmfFile file;
  file.format = 0;
  file.division = 500;
  file.conductor.events.push_back(SmfTempo(0, 500000));
  SmfTrack track;
  for (const TrackData& t : soloist->trackDataHandle)
    for (const MidiEvent& e : t.midiDataHandle)
      if (e.status >= 0x80 && e.status < 0xF0 && e.time <= untilMs)
        track.events.push_back(SmfChannelEvent(static_cast<int64_t>(e.time * stretch + 0.5),
                                               static_cast<uint8_t>(e.status | (t.fileChannel & 15)), e.data1,
                                               e.data2));
  std::stable_sort(track.events.begin(), track.events.end(),
                   [](const SmfEvent& a, const SmfEvent& b) { return a.ticks < b.ticks; });
  file.tracks.push_back(std::move(track));
  std::string error;
  return WriteStandardMidiFile(file, path, error);
}

// Real time -> the follower's music time, probed every 500 ms of the original performance's time,
// scaled by `stretch`.
std::map<int, int> Probe(const std::string& soloist, double stretch, const std::string& extra) {
  const std::string probes = TempPath("probes-" + std::to_string(static_cast<int>(stretch * 100)));
  {
    std::ofstream p(probes);
    for (int t = 0; t <= 30000; t += 500) p << static_cast<int>(t * stretch) << "\n";
  }
  std::string out;
  std::map<int, int> answers;
  if (RunCli("follow " + kPiece + " --soloist " + soloist + " --follow upper --probe " + probes + " " + extra,
             out) != 0)
    return answers;
  std::istringstream lines(out);
  int real, music;
  while (lines >> real >> music) answers[real] = music;
  return answers;
}

TEST(FollowTempo, AHalfSpeedSoloistIsFollowedWithTheMatchingPieceTempo) {
  SONAVERDE_REQUIRE_CLI();
  const std::string slow = TempPath("slow.mid");
  ASSERT_TRUE(WriteStretchedSoloist(2.0, slow));

  const std::map<int, int> written = Probe(kExamples + "ode-to-joy-soloist.mid", 1.0, "");
  const std::map<int, int> matched = Probe(slow, 2.0, "--tempo 50");
  const std::map<int, int> unset = Probe(slow, 2.0, "");
  ASSERT_EQ(written.size(), 61u);
  ASSERT_EQ(matched.size(), written.size());
  ASSERT_EQ(unset.size(), written.size());

  // At the same place in the performance, the slowed run is where the original run was.
  int worstMatched = 0, worstUnset = 0;
  for (const auto& [t, music] : written) {
    worstMatched = std::max(worstMatched, std::abs(matched.at(2 * t) - music));
    worstUnset = std::max(worstUnset, std::abs(unset.at(2 * t) - music));
  }
  EXPECT_LE(worstMatched, 50);
  // Without the tempo the follower cannot slow down that far: it runs ahead of the soloist.
  EXPECT_GT(worstUnset, 1000);
}

// The times of the metronome's clicks (note-ons on channel 10) in a capture of follow --capture,
// where one tick is one millisecond. A minimal reader: the capture holds channel messages, SysEx,
// escapes and meta events only.
std::vector<int64_t> MetronomeClicks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int64_t> clicks;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
  auto u32 = [&](size_t i) {
    return uint32_t{byte(i)} << 24 | uint32_t{byte(i + 1)} << 16 | uint32_t{byte(i + 2)} << 8 | byte(i + 3);
  };
  if (data.size() < 14 || data.compare(0, 4, "MThd") != 0) return clicks;
  size_t pos = 8 + u32(4);
  while (pos + 8 <= data.size()) {
    const size_t end = std::min(data.size(), pos + 8 + u32(pos + 4));
    const bool track = data.compare(pos, 4, "MTrk") == 0;
    size_t i = pos + 8;
    pos = end;
    if (!track) continue;
    int64_t tick = 0;
    uint8_t running = 0;
    auto number = [&] {
      uint32_t v = 0;
      while (i < end) {
        const uint8_t b = byte(i++);
        v = v << 7 | (b & 0x7F);
        if (b < 0x80) break;
      }
      return v;
    };
    while (i < end) {
      tick += number();
      if (i >= end) break;
      const uint8_t status = byte(i);
      if (status == 0xFF) {
        i += 2;
        i += number();
      } else if (status == 0xF0 || status == 0xF7) {
        ++i;
        i += number();
      } else {
        if (status >= 0x80) running = byte(i++);
        const bool oneByte = (running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0;
        if (running == 0x99 && i + 1 < end && byte(i + 1) > 0) clicks.push_back(tick);
        i += oneByte ? 1 : 2;
      }
    }
  }
  return clicks;
}

TEST(FollowTempo, PlayAndFollowClicksForAHalfSpeedSoloistComeAtTwiceTheTimes) {
  SONAVERDE_REQUIRE_CLI();
  // The first 12 s of the performance are enough to tell. Without the tempo the follower cannot
  // slow down that far (the test above), so the clicks would drift by seconds.
  const std::string written = TempPath("written-pf.mid"), slow = TempPath("slow-pf.mid");
  ASSERT_TRUE(WriteStretchedSoloist(1.0, written, 12000));
  ASSERT_TRUE(WriteStretchedSoloist(2.0, slow, 12000));
  auto capture = [&](const std::string& soloist, const std::string& name, const std::string& extra) {
    const std::string path = TempPath(name);
    std::string out;
    EXPECT_EQ(RunCli("follow " + kPiece + " --soloist " + soloist + " --follow upper --metronome --capture " +
                         path + " " + extra,
                     out),
              0);
    return MetronomeClicks(path);
  };
  const std::vector<int64_t> atWritten = capture(written, "written.mid", "");
  const std::vector<int64_t> matched = capture(slow, "matched.mid", "--tempo 50");
  ASSERT_GT(atWritten.size(), 15u);

  // While the soloist plays, every click of the slowed run comes at twice the time.
  int64_t worst = 0;
  for (size_t i = 0; i < atWritten.size() && atWritten[i] <= 12000; ++i) {
    ASSERT_LT(i, matched.size());
    worst = std::max(worst, std::abs(matched[i] - 2 * atWritten[i]));
  }
  EXPECT_LE(worst, 10);
}

TEST(FollowTempo, RefusesATempoOutsideTheSlidersRange) {
  SONAVERDE_REQUIRE_CLI();
  const std::string noProbes = ::testing::TempDir() + "follow-tempo-no-probes.txt";
  std::ofstream(noProbes).close();
  const std::string base =
      "follow " + kPiece + " --soloist " + kExamples + "ode-to-joy-soloist.mid --probe " + noProbes;
  std::string out;
  EXPECT_EQ(RunCli(base + " --tempo 100", out), 0);
  for (const char* bad : {"0", "1001", "-5", "50x", ""}) {
    EXPECT_EQ(RunCli(base + " --tempo '" + bad + "'", out), 1) << "--tempo '" << bad << "'";
  }
  EXPECT_EQ(RunCli(base + " --tempo", out), 1);
}

}  // namespace
