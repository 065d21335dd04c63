// The signals that would end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1...) stop a real-time play
// as Stop does: every sounding note is released, the capture and the WAV file are written whole, and the
// command reports what it played.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "../devices/SmallMidiFile.h"
#include "CliRun.h"

namespace {

TEST(SignalStop, EachEndingSignalStopsPlayAsStopDoes) {
  SONAVERDE_REQUIRE_CLI();
  const std::string piece = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGUSR1}) {
    const std::string capture = ::testing::TempDir() + "signal-capture.mid";
    const std::string wav = ::testing::TempDir() + "signal-audio.wav";
    std::remove(capture.c_str());
    std::remove(wav.c_str());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execl(SONAVERDE_CLI, SONAVERDE_CLI, "play", piece.c_str(), "--wav", wav.c_str(), "--capture",
              capture.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Well into the tune, with notes sounding.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal << " ended the program";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << signal;

    // Every note-on sent to Output A is followed by its note-off.
    const std::vector<TimedMessage> sent = ReadSmallMidiTrack(capture, 1);
    std::map<std::pair<int, int>, int> sounding;  // (channel, key) -> note-ons not yet released
    int noteOns = 0;
    for (const TimedMessage& m : sent) {
      if (m.bytes.size() < 3) continue;
      const int kind = m.bytes[0] & 0xF0, channel = m.bytes[0] & 0x0F;
      if (kind == 0x90 && m.bytes[2] > 0) {
        ++sounding[{channel, m.bytes[1]}];
        ++noteOns;
      } else if (kind == 0x80 || kind == 0x90) {
        sounding[{channel, m.bytes[1]}] = 0;
      } else if (kind == 0xB0 && (m.bytes[1] == 123 || m.bytes[1] == 120)) {
        for (auto& [note, count] : sounding)
          if (note.first == channel) count = 0;
      }
    }
    EXPECT_GT(noteOns, 0) << "signal " << signal << ": nothing was played before it";
    for (const auto& [note, count] : sounding)
      EXPECT_EQ(count, 0) << "signal " << signal << ": key " << note.second << " on channel " << note.first
                          << " left sounding";
    std::FILE* audio = std::fopen(wav.c_str(), "rb");
    ASSERT_NE(audio, nullptr) << "signal " << signal << ": no WAV file";
    char riff[4] = {};
    EXPECT_EQ(std::fread(riff, 1, 4, audio), 4u);
    std::fclose(audio);
    EXPECT_EQ(std::string(riff, 4), "RIFF");
  }
}

}  // namespace
