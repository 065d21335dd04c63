// Devices that go away in the middle of a run: a JACK server killed while play sends to it, and the
// soloist's JACK port vanishing while follow listens to it. Each command must notice, say so once,
// stop, keep what it recorded, and fail. These tests start a second private server of their own
// and stop that one, so the shared server of the other device tests keeps running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "DeviceTestSupport.h"
#include "JackTestClient.h"
#include "SmallMidiFile.h"
#include "platform/midi/fluidsynth/BuiltInSynth.h"

namespace {

// A JACK server of this test's own (dummy driver), stopped by the test or at the end. It is named
// after the shared server, so builds side by side never share one, and it is stopped with SIGTERM:
// the server then tells its clients it is going, as one that is shut down under a running program
// does, and leaves JACK's registry of servers (which has room for eight) as it found it.
class OwnJackServer {
 public:
  OwnJackServer() : name_(std::string(std::getenv("JACK_DEFAULT_SERVER")) + "-loss") {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execlp("jackd", "jackd", "-n", name_.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p",
               "1024", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const std::string wait = "jack_wait -s '" + name_ + "' -w -t 10 >/dev/null 2>&1";
    running_ = pid_ > 0 && std::system(wait.c_str()) == 0;
  }
  ~OwnJackServer() { kill(); }
  bool running() const { return running_; }
  const std::string& name() const { return name_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool running_ = false;
};

// Makes JACK clients of this process talk to `server` while it lives.
class DefaultJackServer {
 public:
  explicit DefaultJackServer(const std::string& server) {
    if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) old_ = old;
    ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  }
  ~DefaultJackServer() { ::setenv("JACK_DEFAULT_SERVER", old_.c_str(), 1); }

 private:
  std::string old_;
};

// A command running in the background with its own JACK server, its output gathered at the end.
class BackgroundCli {
 public:
  BackgroundCli(const std::string& server, const std::string& arguments) {
    // A command that never notices is ended by timeout's SIGTERM, which it takes as Stop (exit 0).
    const std::string command =
        "JACK_DEFAULT_SERVER='" + server + "' timeout 60 '" + SONAVERDE_CLI + "' " + arguments + " 2>&1";
    pipe_ = ::popen(command.c_str(), "r");
  }
  // Waits for the command to end; -1 when it did not exit normally.
  CliRun finish() {
    CliRun run;
    if (!pipe_) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe_)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe_);
    pipe_ = nullptr;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  ~BackgroundCli() {
    if (pipe_) finish();
  }

 private:
  std::FILE* pipe_ = nullptr;
};

// A minute of notes, far longer than the test waits.
std::string WriteLongPiece() {
  std::vector<TimedMessage> notes = {{0, {0xC0, 0}}};
  for (uint32_t i = 0; i < 600; ++i) {
    notes.push_back({100 * i, {0x90, static_cast<uint8_t>(60 + i % 12), 80}});
    notes.push_back({100 * i + 80, {0x80, static_cast<uint8_t>(60 + i % 12), 0}});
  }
  const std::string path = TempPath("loss-piece.mid");
  EXPECT_TRUE(WriteSmallMidiFile(path, {notes}));
  return path;
}

TEST(JackLossTest, PlayNoticesItsServerKilledAndFailsKeepingTheCapture) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  OwnJackServer server;
  ASSERT_TRUE(server.running()) << "could not start a JACK server of the test's own";
  std::unique_ptr<JackTestClient> reader;
  {
    const DefaultJackServer own(server.name());
    reader = std::make_unique<JackTestClient>("svtest-loss");
  }
  ASSERT_TRUE(reader->ok());
  const std::string piece = WriteLongPiece(), capture = TempPath("loss-capture.mid");
  std::remove(capture.c_str());

  BackgroundCli play(server.name(), "play '" + piece + "' --out '" + reader->fullName() + ":in' --capture '" +
                                        capture + "'");
  ASSERT_TRUE(WaitFor([&] { return reader->receivedCount() >= 5; })) << "nothing arrived";
  const auto killed = std::chrono::steady_clock::now();
  server.kill();
  const CliRun run = play.finish();
  const auto took = std::chrono::steady_clock::now() - killed;

  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_LT(took, std::chrono::seconds(10)) << "play went on after its server was gone";
  const std::string lost =
      "The MIDI Output Device '" + reader->fullName() + ":in' was lost: the JACK server stopped";
  EXPECT_NE(run.output.find(lost), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(lost), run.output.rfind(lost)) << "said more than once:\n" << run.output;
  EXPECT_NE(run.output.find("a MIDI device was lost while playing"), std::string::npos) << run.output;
  // What was sent before the loss is kept.
  EXPECT_GE(ReadSmallMidiTrack(capture, 1).size(), 5u);
  reader.reset();
  std::remove(piece.c_str());
  std::remove(capture.c_str());
}

TEST(JackLossTest, TheBuiltInSynthesizerNoticesTheJackServerItSoundsThroughStop) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  if (access(kDefaultSoundFontPath, R_OK) != 0) GTEST_SKIP() << "no SoundFont at " << kDefaultSoundFontPath;
  OwnJackServer server;
  ASSERT_TRUE(server.running()) << "could not start a JACK server of the test's own";
  const std::string piece = WriteLongPiece();
  BackgroundCli play(server.name(), "play '" + piece + "'");
  // The synthesizer's audio client appears on the server once it plays.
  ASSERT_TRUE(WaitFor([&] {
    const std::string ports =
        "jack_lsp -s '" + server.name() + "' 2>/dev/null | grep -q 'Sonaverde Synthesizer'";
    return std::system(ports.c_str()) == 0;
  }));
  server.kill();
  const CliRun run = play.finish();
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(
      run.output.find("The MIDI Output Device 'Built-in Synthesizer' was lost: the JACK server stopped"),
      std::string::npos)
      << run.output;
  std::remove(piece.c_str());
}

TEST(JackLossTest, FollowStopsWhenTheSoloistsPortGoesAndKeepsTheRecording) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  OwnJackServer server;
  ASSERT_TRUE(server.running()) << "could not start a JACK server of the test's own";
  std::unique_ptr<JackTestClient> keyboard, listener;
  {
    const DefaultJackServer own(server.name());
    keyboard = std::make_unique<JackTestClient>("svtest-keyboard");
    listener = std::make_unique<JackTestClient>("svtest-listener");
  }
  ASSERT_TRUE(keyboard->ok() && listener->ok());
  const std::string piece = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  const std::string record = TempPath("loss-record.mid");
  std::remove(record.c_str());

  BackgroundCli follow(server.name(), "follow '" + piece + "' --in '" + keyboard->fullName() +
                                          ":out' --out '" + listener->fullName() + ":in' --record '" +
                                          record + "'");
  ASSERT_TRUE(WaitFor([&] { return keyboard->outputConnected(); }))
      << "follow did not connect to the keyboard";
  // The soloist plays the first notes of the tune (E E F G), then the keyboard is unplugged.
  for (uint8_t key : {64, 64, 65, 67}) {
    keyboard->send({0x90, key, 90});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    keyboard->send({0x80, key, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // Time for the last messages to get through a slow (sanitized) run before the keyboard goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string keyboardPort = keyboard->fullName() + ":out";
  keyboard.reset();
  const CliRun run = follow.finish();

  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("The MIDI Input Device '" + keyboardPort + "' was lost: the JACK port is gone"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("a MIDI device was lost while following"), std::string::npos) << run.output;
  // The notes played before the loss are in the recording (the very first may be taken by the
  // start, depending on timing).
  int noteOns = 0;
  for (const TimedMessage& m : ReadSmallMidiTrack(record, 1))
    noteOns += m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0;
  EXPECT_GE(noteOns, 3) << "the recorded notes were not written";
  listener.reset();
  server.kill();
  std::remove(record.c_str());
}

}  // namespace
