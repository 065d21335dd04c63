// The real program on a real X server, driven with real mouse events: open the example piece,
// press Play File on the control strip, then Stop. A JACK client records what the program sent to
// Output A: the notes of the first bars arrive, and Stop releases every note that was sounding.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JackTestClient.h"
#include "TestData.h"
#include "piece/LoadFile.h"

extern char** environ;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The strip's buttons lie at fixed places from its left: Stop (button 1) at x 41-72 and Play File
// (button 4) at x 140-171, both y 5-41.
constexpr int kStopX = 56, kPlayFileX = 155, kButtonY = 23;

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* displayFile = std::getenv("SONAVERDE_TEST_DISPLAY_FILE");
    if (!displayFile) GTEST_SKIP() << "no X server fixture (run through ctest)";
    std::string number = ReadFile(displayFile);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    ASSERT_FALSE(number.empty()) << "the Xvfb fixture wrote no display number";
    display = ":" + number;
    char folderTemplate[] = "/tmp/sonaverde-window-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    folder = folderTemplate;
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
  }

  void startProgram(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
          entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("SONAVERDE_CONFIG_DIR=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_RUNTIME_DIR=" + folder);
    env.push_back("SONAVERDE_CONFIG_DIR=" + folder + "/config");
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {SONAVERDE_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  }
  // Waits for a log line that starts with `prefix`; returns it.
  std::string waitForLog(const std::string& prefix, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
      std::istringstream lines(ReadFile(folder + "/program.log"));
      std::string line;
      while (std::getline(lines, line))
        if (line.find(prefix) != std::string::npos) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  void click(int x, int y) {
    const std::string command = "DISPLAY=" + display + " xdotool mousemove " + std::to_string(x) + " " +
                                std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::string display, folder;
  pid_t pid = -1;
};

}  // namespace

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
