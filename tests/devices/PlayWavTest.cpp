// sonaverde-cli play --simulated --wav: the built-in synthesizer's audio of a short piece.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "CliRun.h"
#include "DeviceTestSupport.h"
#include "SmallMidiFile.h"
#include "platform/midi/fluidsynth/BuiltInSynth.h"

namespace {

TEST(PlayWavTest, SimulatedRunRendersAudibleNotesAtTheirTimesTheSameEveryTime) {
  if (access(kDefaultSoundFontPath, R_OK) != 0) GTEST_SKIP() << "no SoundFont at " << kDefaultSoundFontPath;
  const std::vector<uint32_t> onsMs = {300, 900, 1500, 2100};
  std::vector<TimedMessage> track = {{0, {0xC0, 0}}};
  for (uint32_t on : onsMs) {
    track.push_back({on, {0x90, 60, 100}});
    track.push_back({on + 250, {0x80, 60, 0}});
  }
  const std::string piece = TempPath("wav-piece.mid");
  ASSERT_TRUE(WriteSmallMidiFile(piece, {track}));
  const std::string first = TempPath("first.wav"), second = TempPath("second.wav");
  CliRun run1 = RunCli("play '" + piece + "' --simulated --wav '" + first + "'");
  CliRun run2 = RunCli("play '" + piece + "' --simulated --wav '" + second + "'");
  ASSERT_EQ(run1.exitCode, 0) << run1.output;
  ASSERT_EQ(run2.exitCode, 0) << run2.output;

  WavData wav;
  ASSERT_TRUE(ReadWav(first, wav));
  for (uint32_t on : onsMs) {
    const int32_t t = static_cast<int32_t>(on);
    EXPECT_GT(PeakDbfs(wav, t * 44, (t + 250) * 44), -40.0) << "note at " << on;
    EXPECT_NEAR(OnsetMs(wav, t - 100, t + 200), t, 20) << "note at " << on;
  }
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_TRUE(read(first) == read(second)) << "two simulated runs gave different audio";
  for (const auto& path : {piece, first, second}) std::remove(path.c_str());
}

// The fault: at FluidSynth's default gain the demo peaked near -28 dBFS and sounded as if nothing
// played. The densest file of the corpus (three channels of chords) now peaks near -3 dBFS without
// clipping, the example's two parts sit at a normal level, and --synth-gain moves the level.
TEST(PlayWavTest, TheBuiltInSynthesizerPlaysADenseArrangementNearFullScale) {
  if (access(kDefaultSoundFontPath, R_OK) != 0) GTEST_SKIP() << "no SoundFont at " << kDefaultSoundFontPath;
  SONAVERDE_REQUIRE_SHARED_DATA();
  auto peakOf = [](const std::string& file, const std::string& options) {
    const std::string wavPath = TempPath("level.wav");
    CliRun run = RunCli("play '" + file + "' --simulated --wav '" + wavPath + "' " + options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    WavData wav;
    EXPECT_TRUE(ReadWav(wavPath, wav));
    std::remove(wavPath.c_str());
    return PeakDbfs(wav, 0, wav.samples.size() / 2);
  };
  const std::string dense = SharedDataDir() + "/smf-corpus/test-multichannel-chords-0.mid";
  const std::string example = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  const double densePeak = peakOf(dense, "");
  EXPECT_GT(densePeak, -6.0);
  EXPECT_LT(densePeak, -1.0);
  const double examplePeak = peakOf(example, "");
  EXPECT_GT(examplePeak, -16.0);
  EXPECT_LT(examplePeak, -6.0);
  EXPECT_NEAR(peakOf(dense, "--synth-gain -6"), densePeak - 6.0, 0.5);
}

}  // namespace
