// Every command against hostile but fair input: missing files, directories, FIFOs with no writer,
// /dev/zero, empty and 2 GB sparse files, device nodes and symlinks as output targets, outputs that
// cannot be written, text that is not UTF-8, bad probe files. Each case gets its exit code and a
// message on standard error, and no file in the scratch folder but the named output changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "CliRun.h"
#include "piece/WriteFile.h"

namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(SONAVERDE_SOURCE_DIR) + "/examples/";

struct Outcome {
  int exitCode = -1;
  std::string errors;  // standard error
  std::string output;  // standard output
};

// A scratch folder of inputs, made once for all cases.
class HostileInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/sonaverde-hostile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ + "/work";
    fs::create_directory(dir_);
    fs::copy_file(kExamples + "ode-to-joy.mid", dir_ + "/piece.mid");
    fs::copy_file(kExamples + "ode-to-joy-soloist.mid", dir_ + "/soloist.mid");
    WriteLatin1Piece(dir_ + "/latin1.mid");
    std::ofstream(dir_ + "/empty.mid").close();
    // 2 GB that read as zeros and take no room on the disk.
    const int sparse = ::open((dir_ + "/sparse.mid").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(sparse, 0);
    ASSERT_EQ(::ftruncate(sparse, off_t{2} << 30), 0);
    ::close(sparse);
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
    fs::create_directory(dir_ + "/folder");
    fs::create_symlink("piece.mid", dir_ + "/link.mid");
    std::ofstream(dir_ + "/private.mid") << "old";
    ::chmod((dir_ + "/private.mid").c_str(), 0600);
    std::ofstream(dir_ + "/probes.txt") << "0\n1000\n";
    std::ofstream(dir_ + "/probes-wrap.txt") << "0\n4294967295\n";
    std::ofstream(dir_ + "/probes-negative.txt") << "0\n-5\n";
    std::ofstream(dir_ + "/probes-word.txt") << "0\nten\n";
    std::ofstream(dir_ + "/probes-long.txt") << std::string(100000, '1') << "\n";
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }

  // A piece whose sequence and track names are Latin-1 bytes ("F\xFCr Elise").
  static void WriteLatin1Piece(const std::string& path) {
    SmfFile file;
    file.conductor.name = "F\xFCr Elise";
    SmfTrack track;
    track.name = "Kl\xE4vier";
    for (int i = 0; i < 8; ++i) {
      track.events.push_back(SmfNoteOn(i * 480, 0, 60 + i, 90));
      track.events.push_back(SmfNoteOn(i * 480 + 400, 0, 60 + i, 0));
    }
    file.tracks.push_back(track);
    std::string error;
    ASSERT_TRUE(WriteStandardMidiFile(file, path, error)) << error;
  }

  // Name, size, modification time, mode and kind of every entry of the scratch folder.
  using Listing = std::map<std::string, std::tuple<off_t, long, mode_t>>;
  static Listing List() {
    Listing listing;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      struct stat st {};
      ::lstat(entry.path().c_str(), &st);
      listing[entry.path().filename()] = {st.st_size, st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000L,
                                          st.st_mode};
    }
    return listing;
  }

  // Runs the CLI in the scratch folder with standard output to `stdoutPath` (default: a file
  // outside the folder), and checks that only `changed` (a name in the folder) may differ after.
  static Outcome Run(const std::string& arguments, const std::string& changed = "",
                     const std::string& stdoutPath = "") {
    const std::string out = stdoutPath.empty() ? root_ + "/stdout" : stdoutPath;
    const Listing before = List();
    const std::string command = "cd '" + dir_ + "' && timeout 60 '" + SONAVERDE_CLI + "' " + arguments +
                                " 2>&1 >'" + out + "' </dev/null";
    Outcome outcome;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return outcome;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.errors.append(buffer, n);
    const int status = ::pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (stdoutPath.empty()) {
      std::ifstream in(out);
      outcome.output.assign(std::istreambuf_iterator<char>(in), {});
    }
    Listing after = List();
    Listing expected = before;
    if (!changed.empty()) {
      expected.erase(changed);
      after.erase(changed);
    }
    EXPECT_EQ(after, expected) << arguments << ": a file it was not asked to write changed";
    return outcome;
  }

  static std::string root_, dir_;
};

std::string HostileInput::root_;
std::string HostileInput::dir_;

TEST_F(HostileInput, EveryCommandRefusesBadInputWithAMessageAndTouchesNothingElse) {
  SONAVERDE_REQUIRE_CLI();
  const std::string play = "play piece.mid --simulated ";
  const std::string follow = "follow piece.mid --soloist soloist.mid ";
  const std::string probe = "follow piece.mid --soloist soloist.mid --probe ";
  struct Case {
    std::string arguments;
    int exitCode;
    const char* message;  // part of standard error
    const char* changed = "";
  } cases[] = {
      // Pieces that are not there, not files or not MIDI, for each command that reads one.
      {"inspect missing.mid", 2, "could not be opened"},
      {"inspect folder", 2, "could not be opened"},
      {"inspect fifo", 2, "could not be opened"},
      {"inspect /dev/zero", 2, "could not be opened"},
      {"inspect empty.mid", 2, "(code 3)"},
      {"inspect sparse.mid", 2, "(code 4)"},
      {"time fifo 1000", 2, "could not be opened"},
      {"time sparse.mid 1000", 2, "properly-formatted"},
      {"play fifo --simulated", 2, "could not be opened"},
      {"play /dev/zero --simulated", 2, "could not be opened"},
      {"play empty.mid --simulated", 2, "(code 3)"},
      {"play sparse.mid --simulated", 2, "(code 4)"},
      {"follow sparse.mid --soloist soloist.mid", 2, "(code 4)"},
      {"follow folder --soloist soloist.mid --probe probes.txt", 2, "cannot load folder"},
      {"follow fifo --soloist soloist.mid", 2, "could not be opened"},
      {"follow piece.mid --soloist empty.mid", 2, "soloist"},
      {"follow piece.mid --soloist fifo --trace trace.jsonl", 2, "cannot load fifo"},
      // Output targets that are not regular files are refused, never replaced.
      {play + "--capture /dev/full", 2, "/dev/full: it exists and is not a regular file"},
      {play + "--capture link.mid", 2, "link.mid: it exists and is not a regular file"},
      {play + "--capture folder", 2, "folder: it exists and is not a regular file"},
      {play + "--wav fifo", 2, "fifo: it exists and is not a regular file"},
      {play + "--capture nowhere/out.mid", 2, "cannot write nowhere/out.mid: No such file or directory"},
      {play + "--wav nowhere/out.wav", 2, "cannot write nowhere/out.wav: No such file or directory"},
      {follow + "--record link.mid", 2, "link.mid: it exists and is not a regular file"},
      {follow + "--capture /dev/null", 2, "/dev/null: it exists and is not a regular file"},
      {follow + "--trace /dev/full", 2, "/dev/full: it exists and is not a regular file"},
      // A SoundFont that is missing or no SoundFont is reported as such, naming the file.
      {play + "--soundfont missing.sf2", 2,
       "the SoundFont could not be loaded (SoundFont not found: missing.sf2)"},
      {play + "--soundfont empty.mid", 2,
       "the SoundFont could not be loaded (not a SoundFont file: empty.mid)"},
      {follow + "--soundfont fifo", 2, "the SoundFont could not be loaded (not a SoundFont file: fifo)"},
      // A log that cannot be written fails the command before it starts.
      {"inspect piece.mid --log nowhere/log.txt", 2, "cannot write the log nowhere/log.txt"},
      {play + "--log folder", 2, "cannot write the log folder"},
      // Probe files: only regular files and FIFOs, one whole number of ms a line, in range.
      {probe + "folder", 1, "folder: not a regular file or FIFO"},
      {probe + "/dev/zero", 1, "/dev/zero: not a regular file or FIFO"},
      {probe + "fifo", 1, "fifo: nothing written to it for 3 s"},
      {probe + "missing.txt", 1, "missing.txt: No such file or directory"},
      {probe + "probes-wrap.txt", 1, "probes-wrap.txt line 2: not a time in ms from 0 to 2147483647"},
      {probe + "probes-negative.txt", 1, "probes-negative.txt line 2: not a time in ms"},
      {probe + "probes-word.txt", 1, "probes-word.txt line 2: not a time in ms"},
      {probe + "probes-long.txt", 1, "probes-long.txt line 1: longer than"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.arguments, c.changed);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments << "\n" << outcome.errors;
    EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << c.arguments << "\n" << outcome.errors;
  }
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full was replaced";
}

TEST_F(HostileInput, OutputThatDoesNotGetOutFailsTheCommand) {
  SONAVERDE_REQUIRE_CLI();
  for (const char* command : {"inspect piece.mid", "time piece.mid 1000", "ports",
                              "follow piece.mid --soloist soloist.mid --probe probes.txt"}) {
    const Outcome full = Run(command, "", "/dev/full");
    EXPECT_EQ(full.exitCode, 2) << command;
    EXPECT_NE(full.errors.find("cannot write the output: No space left on device"), std::string::npos)
        << command << "\n"
        << full.errors;
  }
}

TEST_F(HostileInput, AReplacedOutputKeepsItsModeAndAFailedRunLeavesItAlone) {
  SONAVERDE_REQUIRE_CLI();
  const Outcome captured = Run("play piece.mid --simulated --capture private.mid", "private.mid");
  ASSERT_EQ(captured.exitCode, 0) << captured.errors;
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/private.mid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_GT(st.st_size, 3);

  // A run that fails before anything is written leaves the old file as it was.
  const Outcome refused = Run("play piece.mid --simulated --capture private.mid --from 99999999");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.errors.find("nothing to play"), std::string::npos) << refused.errors;
}

TEST_F(HostileInput, TextsThatAreNotUtf8ShowAsLatin1) {
  SONAVERDE_REQUIRE_CLI();
  const Outcome inspected = Run("inspect latin1.mid");
  ASSERT_EQ(inspected.exitCode, 0) << inspected.errors;
  EXPECT_NE(inspected.output.find("\"sequenceName\": \"F\xC3\xBCr Elise\""), std::string::npos)
      << inspected.output;
  EXPECT_NE(inspected.output.find("\"name\": \"Kl\xC3\xA4vier\""), std::string::npos) << inspected.output;
}

}  // namespace
