/*
 * Checks how a settings record gets its defaults, turns into text, copes with damage to that text
 * and reaches the disk. A typical test takes a record from Defaults() or ChangedSettings(),
 * formats or writes it, alters the text or the file, reads it back and compares whole records.
 * Tests that touch the disk use a fixture that gives each one its own temporary folder and resets
 * the global settings state around it. The startup and exit test works on that shared state, so
 * its steps depend on their order; the folder test changes environment variables and restores them
 * at its end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/Settings.h"

// googletest finds this overload through the argument's type, so a failed comparison prints the
// four edges as numbers instead of raw bytes. It stays outside the unnamed namespace for that
// lookup.
void PrintTo(const WinRect& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

// Binary mode keeps every byte as stored, which the before-and-after comparison of a failed save
// relies on. A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces whatever the file held. The stream closes when the function returns, so the text is in
// the file before the caller reads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Replaces the value of one key in a saved text, or appends the line when the key is absent.
std::string WithLine(std::string text, const std::string& key, const std::string& value) {
  // Searching with the newline in front ties the match to the start of a line, so a key never
  // matches the tail of a longer one such as recentFiles[0].fileSpec.name. A key on the very first
  // line is therefore treated as absent.
  std::string prefix = key + " = ";
  size_t at = text.find("\n" + prefix);
  if (at == std::string::npos) return text + prefix + value + "\n";
  // Starts one past the newline that opened the match, otherwise the search would find that same
  // newline. With "a = 1\nb = 2\nc = 3\n", key b and value 9, the pieces are "a = 1\n", "b = 9"
  // and "\nc = 3\n".
  size_t end = text.find('\n', at + 1);
  return text.substr(0, at + 1) + prefix + value + text.substr(end);
}

// Cuts from the newline before the key up to the newline that ends its line, so exactly one of the
// two remains: "a = 1\nb = 2\nc = 3\n" without b becomes "a = 1\nc = 3\n". Text without the key
// comes back unchanged.
std::string WithoutLine(std::string text, const std::string& key) {
  size_t at = text.find("\n" + key + " = ");
  if (at == std::string::npos) return text;
  size_t end = text.find('\n', at + 1);
  return text.substr(0, at) + text.substr(end);
}

// A record where every field differs from its default, so a field the file format forgets fails
// the round trip.
GlobalSettings ChangedSettings() {
  // Each value must also be one the parser accepts, because a refused value would come back as the
  // default and fail the round trip for the wrong reason. A field added to the record needs a line
  // here.
  GlobalSettings s;
  for (int i = 0; i < kNumberOfRecentFiles; ++i) {
    s.recentFiles[i].fileSpec.path = "/home/u/music/piece " + std::to_string(i) + ".mid";
    s.recentFiles[i].fileSpec.name = "piece " + std::to_string(i) + ".mid";
    s.recentFiles[i].title = "piece " + std::to_string(i);
  }
  // Blanks at both ends, a backslash, a tab, a newline and a two-byte UTF-8 letter: the line-based
  // format has to escape or preserve each of these for the title to come back equal.
  s.recentFiles[3].title = "  back\\slash\tand\nnewline \xC3\xA9  ";
  s.midiFolder = "/srv/midi files/";
  s.windowRect = {WinRect{1, 2, 300, 400}, WinRect{-5, 6, 700, 800}};
  s.followingMode = 0;
  s.volumeController = 11;
  s.stopAfterMs = 12000;
  s.automaticJumping = 1;
  s.notationSize = 2;
  s.pianoRollScale = 1;
  s.viewType = 1;
  s.metronomeDownbeatNote = 76;
  s.metronomeDownbeatVolume = 120;
  s.metronomeBeatNote = 77;
  s.metronomeBeatVolume = 90;
  s.metronomeChannel = 25;
  s.loopRestartDelay = 0;
  s.echoPort = 2;
  s.echoChannel = -3;
  s.syncType = 2;
  s.keyboardHighestNote = 96;
  s.keyboardLowestNote = 36;
  s.builtInSynthGainDb = -7;
  // Mixes both accepted forms: entry 3 becomes 259, which is 256 plus controller 3, while entry 4
  // stays the plain note 4.
  for (int i = 0; i < kNumberOfRemoteControls; ++i) s.remoteControls[i] = i % 3 == 0 ? 256 + i : i;
  s.midiInputName = "Keyboard: MIDI 1 20:0";
  s.outputAName = "Synth A";
  s.outputBName = "Synth B";
  s.syncOutputName = "Sync Out";
  s.syncInputName = "Sync In";
  // 0.37 has no exact binary form, so the saved text must convert back to the very same float.
  s.volumeSensitivity = 0.37f;
  s.windowMaximized = {false, false};
  for (int i = 0; i < 16; ++i) s.inputChannelOn[i] = i % 2 == 1;
  s.metronomeOn = s.muteAccompaniment = s.echoMidiInput = s.processFirst = true;
  s.trackVolumeByController = s.absoluteVolume = s.tapCountOff = s.countOffFourBeats = true;
  s.jamWaitForFirstNote = s.performWaitForFirstNote = true;
  s.startAutomatically = false;
  s.stopAutomatically = true;
  s.adaptiveFollowing = true;
  s.jamObserveMarkers = s.performObserveMarkers = false;
  s.showKeyboard = false;
  s.showVelocityMeters = true;
  s.showPedals = false;
  s.showMixer = true;
  s.showPerformanceMarkers = s.showLoopRegion = false;
  s.pianoRollShowPerformanceMarkers = s.pianoRollShowLoopPoints = s.pianoRollClickChangesLocation = false;
  s.showRehearsalPoints = false;
  s.loopOn = true;
  s.loopRestart = false;
  s.setLoopWhilePlaying = s.nextPagePartialTurn = s.previousPagePartialTurn = true;
  return s;
}

// A fixed work area, program folder and synthesizer name, so that the machine-dependent defaults
// do not vary with the computer running the tests.
const SettingsEnvironment kEnvironment{WinRect{0, 0, 1280, 800}, "/opt/sonaverde", "FluidSynth"};

GlobalSettings Defaults() {
  GlobalSettings s;
  SetDefaultSettings(s, kEnvironment);
  return s;
}

// Gives each test an empty folder of its own. The global state is reset both before and after, so
// a test neither inherits settings nor passes them on.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsState();
    // mkdtemp writes the chosen name over the X characters, so this has to be a modifiable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/sonaverde-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Taking an error code keeps a failed removal from throwing out of the teardown, so the reset
    // after it still runs.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    ResetSettingsState();
  }
  std::string File() const { return SettingsFilePath(dir_); }

  std::string dir_;
};

TEST(SettingsDefaults, MachineDependentDefaults) {
  GlobalSettings s = Defaults();
  // The notation window is the work area less 10 on each side. For the piano roll below, (1280 -
  // 945) / 2 truncates to 167, so its left edge is 167 - 4 = 163 and its right edge 167 + 945 + 4
  // = 1116.
  EXPECT_EQ(s.windowRect[0], (WinRect{10, 10, 1270, 790}));
  // Piano roll: 945 wide, centred on (right - 945) / 2, then 4 wider on each side.
  EXPECT_EQ(s.windowRect[1], (WinRect{163, 10, 1116, 790}));
  EXPECT_EQ(s.midiFolder, "/opt/sonaverde/Standard MIDI Files/");
  EXPECT_EQ(s.outputAName, "FluidSynth");
  EXPECT_EQ(s.outputBName, "<none>");
  EXPECT_EQ(s.notationSize, 1);
  EXPECT_EQ(s.signature, 0x53565257);
  EXPECT_TRUE(gGlobalSettingsGood);

  // Medium notation only when the default notation window reaches below y = 590.
  struct Row {
    int32_t workBottom;
    int32_t size;
  };
  // The default window ends 10 above the bottom of the work area: 600 gives 590, which is not yet
  // below the limit, and 601 gives 591, which is.
  for (Row row : {Row{600, 0}, Row{601, 1}, Row{480, 0}}) {
    GlobalSettings small;
    SetDefaultSettings(small, SettingsEnvironment{WinRect{0, 0, 640, row.workBottom}, "", "<none>"});
    EXPECT_EQ(small.notationSize, row.size) << row.workBottom;
  }
}

TEST(SettingsDefaults, SavedWindowRectsOutsideTheWorkAreaAreReplaced) {
  const WinRect work{0, 0, 1024, 768};
  const auto defaults = DefaultWindowRects(work);
  struct Row {
    WinRect saved;
    bool kept;
  };
  const Row rows[] = {
      {{0, 0, 1024, 768}, true},        // corners on the edges count as inside
      {{100, 100, 500, 400}, true},     // well inside
      {{-1, 100, 500, 400}, false},     // left of the area
      {{100, -20, 500, 400}, false},    // above it
      {{100, 100, 1025, 400}, false},   // bottom-right corner past the right edge
      {{100, 100, 500, 769}, false},    // and past the bottom
      {{2000, 100, 2400, 400}, false},  // on a second monitor no longer present
  };
  for (const Row& row : rows) {
    // The same rectangle goes into both slots, so each window is checked against every row and
    // must fall back to its own default, not to the other window's.
    GlobalSettings s;
    s.windowRect = {row.saved, row.saved};
    CheckSavedWindowRects(s, work);
    EXPECT_EQ(s.windowRect[0], row.kept ? row.saved : defaults[0]);
    EXPECT_EQ(s.windowRect[1], row.kept ? row.saved : defaults[1]);
  }
}

TEST_F(SettingsTest, RoundTripKeepsEveryField) {
  const GlobalSettings changed = ChangedSettings();
  ASSERT_TRUE(WriteGlobalSettings(changed, dir_));
  GlobalSettings read;
  ASSERT_TRUE(ReadGlobalSettings(read, kEnvironment, dir_));
  EXPECT_EQ(read, changed);

  // The defaults survive the trip as well (nothing is saved as "unset").
  const GlobalSettings defaults = Defaults();
  ASSERT_TRUE(WriteGlobalSettings(defaults, dir_));
  // The record still holds the changed values from the first read, so a field this read failed to
  // set would show up in the comparison.
  ASSERT_TRUE(ReadGlobalSettings(read, kEnvironment, dir_));
  EXPECT_EQ(read, defaults);
}

TEST_F(SettingsTest, FileIsOneKeyPerFieldNamedAfterIt) {
  // Each expected string has a newline at both ends and so matches a whole line, not part of one.
  // The list also fixes the notation: booleans as 1, an empty string as nothing after the equals
  // sign and the blank, and the signature 0x53565257 in decimal.
  const std::string text = FormatGlobalSettings(Defaults());
  for (const char* line :
       {"\nfollowingMode = 2\n", "\nstopAfterMs = 5000\n", "\nwindowRect[0] = 10 10 1270 790\n",
        "\nremoteControls[25] = -1\n", "\nmidiInputName = <none>\n", "\nrecentFiles[9].fileSpec.name = \n",
        "\ninputChannelOn[15] = 1\n", "\nvolumeSensitivity = 1\n", "\nsignature = 1398166103\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// Each row damages one field of a good file: that field takes its default, the others keep their
// saved values.
TEST_F(SettingsTest, ABadValueFallsBackForItsFieldOnly) {
  const GlobalSettings changed = ChangedSettings();
  const GlobalSettings defaults = Defaults();
  const std::string good = FormatGlobalSettings(changed);
  struct Row {
    const char* key;
    std::string value;
  };
  // Values go into the text as they stand. In the escape rows the doubled backslash is a single
  // one in the file, so the parser meets an unknown escape, a lone backslash at the end of the
  // line, and an escaped zero byte. The long path is 260 characters with its slash.
  const std::vector<Row> rows = {
      {"followingMode", "3"},
      {"followingMode", "two"},
      {"followingMode", "1 2"},
      {"followingMode", ""},
      {"stopAfterMs", "99999999999"},  // beyond int32
      {"stopAfterMs", "500"},          // below the dialog's 1 second
      {"volumeController", "-1"},
      {"metronomeChannel", "32"},
      {"echoChannel", "-4"},
      {"builtInSynthGainDb", "13"},
      {"remoteControls[4]", "200"},  // neither a note nor 256 + a controller
      {"showMixer", "2"},
      {"showMixer", "yes"},
      {"inputChannelOn[3]", "-1"},
      {"windowRect[1]", "10 10 5 400"},  // right left of left
      {"windowRect[1]", "10 10 500"},
      {"windowRect[1]", "10 10 500 400 7"},
      {"volumeSensitivity", "nan"},
      {"volumeSensitivity", "-0.5"},
      {"volumeSensitivity", "1,5"},
      {"volumeSensitivity", " "},
      {"volumeSensitivity", "1e39"},           // beyond float
      {"outputBName", std::string(256, 'x')},  // one past the 255-character limit
      {"outputBName", "bad\\escape"},
      {"outputBName", "cut\\"},
      {"outputBName", "nul\\x00inside"},
      {"recentFiles[2].fileSpec.path", "/" + std::string(259, 'p')},
      {"signature", "1234"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " = " + row.value.substr(0, 40));
    GlobalSettings read;
    // A positive result shows that the other fields were still accepted.
    EXPECT_GT(ParseGlobalSettings(WithLine(good, row.key, row.value), read, kEnvironment), 0);
    // The expected record: the saved one with that single field at its default.
    GlobalSettings expected = changed;
    // The same bad value is also put into a file of defaults. The result must equal the defaults
    // entirely, which shows the fallback is the true default and not some clamped or half-read
    // value.
    GlobalSettings probe;
    ParseGlobalSettings(WithLine(FormatGlobalSettings(defaults), row.key, row.value), probe, kEnvironment);
    // Copy the field from the defaults by re-reading a saved text of `changed` minus that key.
    ParseGlobalSettings(WithoutLine(good, row.key), expected, kEnvironment);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(probe, defaults);
  }
}

TEST_F(SettingsTest, LimitsAreInclusive) {
  const std::string good = FormatGlobalSettings(Defaults());
  GlobalSettings read;
  // Each value is the last one allowed: 383 is 256 plus controller 127, and the 255-character name
  // is one shorter than the name refused in the bad-value rows.
  std::string text = WithLine(good, "outputBName", std::string(255, 'x'));
  text = WithLine(text, "remoteControls[0]", "383");
  text = WithLine(text, "echoChannel", "63");
  text = WithLine(text, "stopAfterMs", "60000");
  ParseGlobalSettings(text, read, kEnvironment);
  EXPECT_EQ(read.outputBName, std::string(255, 'x'));
  EXPECT_EQ(read.remoteControls[0], 383);
  EXPECT_EQ(read.echoChannel, 63);
  EXPECT_EQ(read.stopAfterMs, 60000);
}

TEST_F(SettingsTest, MissingKeysGarbageLinesAndUnknownKeysLoseNothingElse) {
  std::string text =
      "this line has no equals sign\n"
      "\x01\x02\xff garbage \x7f\n"
      "   # an indented comment\n"
      "noSuchSetting = 4\n"
      "= 5\n"
      "followingMode = 1\r\n"  // written on another system
      "outputAName =  two leading blanks\n"
      "showMixer=1\n";
  GlobalSettings read;
  // Three lines count as accepted: followingMode, outputAName and showMixer. The unknown key and
  // the line with an empty key add nothing to the result.
  EXPECT_EQ(ParseGlobalSettings(text, read, kEnvironment), 3);
  GlobalSettings expected = Defaults();
  expected.followingMode = 1;
  // Only one blank after the equals sign belongs to the format; the second is part of the value.
  // Blanks around the sign may also be missing, as showMixer=1 shows.
  expected.outputAName = " two leading blanks";
  expected.showMixer = true;
  EXPECT_EQ(read, expected);
}

TEST_F(SettingsTest, TruncatedFileKeepsTheCompleteLines) {
  const GlobalSettings changed = ChangedSettings();
  const std::string good = FormatGlobalSettings(changed);
  // Cut inside the line of stopAfterMs, which is left as "stopAfterMs " without a value.
  size_t cut = good.find("stopAfterMs = ") + std::string("stopAfterMs = 1").size();
  WriteText(File(), good.substr(0, cut - 3));
  GlobalSettings read;
  ASSERT_TRUE(ReadGlobalSettings(read, kEnvironment, dir_));
  const GlobalSettings defaults = Defaults();
  // Fields saved ahead of the cut keep their values and those after it take defaults, so these
  // checks also depend on the order in which fields are written.
  EXPECT_EQ(read.recentFiles, changed.recentFiles);
  EXPECT_EQ(read.windowRect, changed.windowRect);
  EXPECT_EQ(read.volumeController, changed.volumeController);
  EXPECT_EQ(read.stopAfterMs, defaults.stopAfterMs);
  EXPECT_EQ(read.outputAName, defaults.outputAName);
  EXPECT_EQ(read.showMixer, defaults.showMixer);
}

TEST_F(SettingsTest, ReversedKeyboardRangeTakesTheDefaultRange) {
  // 100 and 40 are each good note numbers; only the pair is wrong. Both ends are then replaced
  // together, rather than swapped or mended one at a time.
  std::string text = WithLine(FormatGlobalSettings(ChangedSettings()), "keyboardLowestNote", "100");
  text = WithLine(text, "keyboardHighestNote", "40");
  GlobalSettings read;
  ParseGlobalSettings(text, read, kEnvironment);
  EXPECT_EQ(read.keyboardLowestNote, 21);
  EXPECT_EQ(read.keyboardHighestNote, 108);
  EXPECT_EQ(read.followingMode, 0);  // the rest is kept
}

TEST_F(SettingsTest, NoFileOrNothingUsableMeansNoSavedSettings) {
  // Starting from changed values proves that a failed read still overwrites the whole record with
  // defaults.
  GlobalSettings read = ChangedSettings();
  EXPECT_FALSE(ReadGlobalSettings(read, kEnvironment, dir_));
  EXPECT_EQ(read, Defaults());

  // The explicit length 5 is needed because the literal begins with a zero byte and would
  // otherwise make an empty string. In the last text "more = junk" has the right form but no known
  // key, so it does not count as saved settings.
  for (std::string text :
       {std::string(), std::string("\0\0\0\xff\xfe", 5), std::string("garbage\nmore = junk\n")}) {
    WriteText(File(), text);
    read = ChangedSettings();
    EXPECT_FALSE(ReadGlobalSettings(read, kEnvironment, dir_));
    EXPECT_EQ(read, Defaults());
  }
}

TEST_F(SettingsTest, FailedWriteLeavesThePreviousFile) {
  ASSERT_TRUE(WriteGlobalSettings(ChangedSettings(), dir_));
  const std::string before = ReadText(File());
  {
    // The new text cannot be written: a file-size limit of a few bytes (which holds even for root,
    // who could write into a read-only folder) makes the write fail part-way.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignoring it first
    // turns the oversized write into an ordinary error that the save can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights.
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is kept and checked after the limit is lifted, because the limit covers the whole
    // process and could also cut off a failure message written to a file.
    const bool written = WriteGlobalSettings(Defaults(), dir_);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
  }
  EXPECT_EQ(ReadText(File()), before);
  GlobalSettings read;
  ASSERT_TRUE(ReadGlobalSettings(read, kEnvironment, dir_));
  EXPECT_EQ(read, ChangedSettings());
  // Nothing is left behind but the settings themselves.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"settings"});
}

TEST_F(SettingsTest, ASaveKeepsTheFilesModeAndANewFileIsNotWorldWritable) {
  ASSERT_TRUE(WriteGlobalSettings(Defaults(), dir_));
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  // 0022 selects the write bits of group and others; neither may be set.
  EXPECT_EQ(st.st_mode & 0022, 0u);
  ASSERT_EQ(::chmod(File().c_str(), 0600), 0);
  ASSERT_TRUE(WriteGlobalSettings(ChangedSettings(), dir_));
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  // A save that put a newly created file in place without copying the mode would lose the 0600 set
  // above.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, WhatIsNoSettingsFileGivesTheDefaultsWithoutWaitingOrReadingItWhole) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"a FIFO with no writer", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
      {"a 2 GB sparse file",
       [](const std::string& path) {
         WriteText(path, FormatGlobalSettings(ChangedSettings()));
         // The file begins with a complete, valid settings text, so its size alone is the reason
         // to refuse it. The off_t operand keeps the shift from overflowing an int.
         ASSERT_EQ(::truncate(path.c_str(), off_t{2} << 30), 0);
       }},
  };
  for (const Case& c : cases) {
    // The previous case may have left a FIFO or a folder under this name, and the next one could
    // not be created over it.
    std::filesystem::remove_all(File());
    c.make(File());
    GlobalSettings read = ChangedSettings();
    EXPECT_FALSE(ReadGlobalSettings(read, kEnvironment, dir_)) << c.what;
    EXPECT_EQ(read, Defaults()) << c.what;
  }
  // A line far longer than any value is ignored, and its field keeps its default; the rest is read.
  const std::string text = FormatGlobalSettings(ChangedSettings());
  // Truncation on opening also turns the sparse file left by the last case back into a small one.
  WriteText(File(), WithLine(text, "outputAName", std::string(100000, 'x')));
  GlobalSettings read;
  ASSERT_TRUE(ReadGlobalSettings(read, kEnvironment, dir_));
  GlobalSettings expected = ChangedSettings();
  expected.outputAName = Defaults().outputAName;
  EXPECT_EQ(read, expected);
}

TEST_F(SettingsTest, TwoProgramsSavingAtOnceNeverLeaveAMixedFile) {
  GlobalSettings other = ChangedSettings();
  other.outputAName = std::string(200, 'b');  // a longer file than the defaults' one
  ASSERT_TRUE(WriteGlobalSettings(Defaults(), dir_));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child alternates the two records in the opposite order to the parent, so the processes
    // often write different contents at the same time.
    for (int i = 0; i < 300; ++i) WriteGlobalSettings(i % 2 ? other : Defaults(), dir_);
    ::_exit(0);
  }
  int mixed = 0, reads = 0;
  for (int i = 0; i < 300; ++i) {
    WriteGlobalSettings(i % 2 ? Defaults() : other, dir_);
    GlobalSettings read;
    if (ReadGlobalSettings(read, kEnvironment, dir_)) {
      ++reads;
      // Either record is correct, since the child may have saved between the parent's write and
      // its read. Anything else is a blend of the two.
      if (!(read == Defaults()) && !(read == other)) ++mixed;
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The file existed before the fork, so every read must succeed; a moment with the file missing
  // or unusable would lower this count.
  EXPECT_EQ(reads, 300);
  EXPECT_EQ(mixed, 0);
}

TEST_F(SettingsTest, WriteReplacesTheFileAndCreatesTheFolder) {
  const std::string nested = dir_ + "/a/b/sonaverde";
  ASSERT_TRUE(WriteGlobalSettings(ChangedSettings(), nested));
  ASSERT_TRUE(WriteGlobalSettings(Defaults(), nested));
  GlobalSettings read;
  ASSERT_TRUE(ReadGlobalSettings(read, kEnvironment, nested));
  EXPECT_EQ(read, Defaults());
  // A default-constructed iterator marks the end, so the distance is the number of entries in the
  // folder: the settings file alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(nested), {}), 1) << "a temporary file was left";
  // A file where the folder should be is a failure, not a crash.
  WriteText(dir_ + "/plain", "x");
  EXPECT_FALSE(WriteGlobalSettings(Defaults(), dir_ + "/plain/sub"));
}

TEST_F(SettingsTest, StartupReadsOrTakesDefaultsAndExitSavesOnlyWhenGood) {
  // No file: defaults, and the run counts as good.
  EXPECT_FALSE(LoadGlobalSettingsAtStartup(kEnvironment, dir_));
  EXPECT_EQ(gGlobalSettings, Defaults());
  EXPECT_TRUE(gGlobalSettingsGood);

  // A saved window on a larger screen than this one's is moved back; the rest is kept.
  GlobalSettings saved = ChangedSettings();
  // Reaches past the 1280 by 800 work area and must be replaced, while the second rectangle lies
  // inside and must stay. This shows that the windows are judged separately.
  saved.windowRect[0] = {100, 100, 1900, 1100};
  saved.windowRect[1] = {50, 60, 700, 700};
  ASSERT_TRUE(WriteGlobalSettings(saved, dir_));
  // Clears what the first startup left in the globals, so the values checked next can only come
  // from the file.
  ResetSettingsState();
  EXPECT_TRUE(LoadGlobalSettingsAtStartup(kEnvironment, dir_));
  EXPECT_EQ(gGlobalSettings.windowRect[0], DefaultWindowRects(kEnvironment.workArea)[0]);
  EXPECT_EQ(gGlobalSettings.windowRect[1], saved.windowRect[1]);
  EXPECT_EQ(gGlobalSettings.outputBName, "Synth B");

  // An emergency stop clears the flag: nothing is written.
  gGlobalSettings.followingMode = 1;
  gGlobalSettingsGood = false;
  EXPECT_FALSE(SaveGlobalSettingsAtExit(dir_));
  gGlobalSettingsGood = true;
  EXPECT_TRUE(SaveGlobalSettingsAtExit(dir_));
  GlobalSettings read;
  ASSERT_TRUE(ReadGlobalSettings(read, kEnvironment, dir_));
  // The file held 0 and the default is 2, so reading 1 shows that the exit save wrote the current
  // global record.
  EXPECT_EQ(read.followingMode, 1);
}

TEST(SettingsLocation, EnvironmentChoosesTheFolder) {
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved;
  for (const char* name : {"SONAVERDE_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    // The value is copied because later setenv calls may invalidate the pointer from getenv. The
    // flag tells an unset variable from an empty one, so each can be restored exactly.
    saved.push_back({name, value ? value : "", value != nullptr});
  }
  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("SONAVERDE_CONFIG_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsDirectory(), "/home/someone/.config/sonaverde");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME.
  EXPECT_EQ(SettingsDirectory(), "/home/someone/.config/sonaverde");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(SettingsDirectory(), "/xdg/sonaverde");
  ::setenv("SONAVERDE_CONFIG_DIR", "/tmp/test-settings", 1);
  // The program's own variable wins over the other two and names the folder itself, with no
  // "sonaverde" added.
  EXPECT_EQ(SettingsDirectory(), "/tmp/test-settings");
  EXPECT_EQ(SettingsFilePath("/tmp/test-settings"), "/tmp/test-settings/settings");
  // The checks above are EXPECTs, which do not leave the test on failure, so this restoration is
  // still reached.
  for (const Saved& s : saved) {
    if (s.set) {
      ::setenv(s.name, s.value.c_str(), 1);
    } else {
      ::unsetenv(s.name);
    }
  }
}

}  // namespace
