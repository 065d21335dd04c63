// The program-wide settings record: preferences that belong to no piece (recent files, window
// placement, views, following, metronome and loop, MIDI devices, remote controls).
//
// The record lives in gGlobalSettings for the whole run. It is made at start-up from the saved file or
// from the defaults, edited by the preference dialogs on the user-interface thread and written back at
// the end of the run. The saved form is a text file, one "key = value" line per field (arrays one line
// per element, key[index]), in $XDG_CONFIG_HOME/sonaverde/ (~/.config/sonaverde/ when unset), or in
// $SONAVERDE_CONFIG_DIR when that is set (tests). Reading checks every field on its own: a missing or
// bad value keeps that field's default and is logged, the other fields are kept. Writing goes to a
// temporary file that is renamed over the old one, so a failed write leaves the previous settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct WinRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const WinRect&) const = default;
};

constexpr int kNumberOfRecentFiles = 10;
constexpr int kNumberOfRemoteControls = 28;
constexpr int kSpecialSignalRemoteControl = 25;  // the remote control that is the follower's signal
constexpr size_t kMaxSettingsPathLength = 259;   // paths and file names (char[260] with its zero)
constexpr size_t kMaxSettingsNameLength = 255;   // port names and titles (char[256])
constexpr int32_t kGlobalSettingsSignature = ('S' << 24) | ('V' << 16) | ('R' << 8) | 'W';
extern const char* const kNoPortName;  // "<none>"

// One entry of the recent-files list. The file part has the fields of the piece's FileSpec (path and
// name); an entry whose fileSpec.name is empty is an empty entry.
struct RecentFile {
  struct Spec {
    std::string path;  // full path, at most 259 characters
    std::string name;  // file name with extension, at most 259 characters
    bool operator==(const Spec&) const = default;
  } fileSpec;
  std::string title;  // the name as shown, at most 255 characters
  bool operator==(const RecentFile&) const = default;
};

namespace settings_detail {
inline std::array<int32_t, kNumberOfRemoteControls> MakeUnassignedRemoteControls() {
  std::array<int32_t, kNumberOfRemoteControls> controls{};
  controls.fill(-1);  // -1 unassigned, 0-127 a note, 256 + n controller n
  return controls;
}
inline std::array<bool, 16> MakeAllChannelsOn() {
  std::array<bool, 16> on{};
  on.fill(true);
  return on;
}
}  // namespace settings_detail

// The members' initializers are the defaults of a fresh installation, except those that depend on
// the machine (the window rectangles, notationSize, midiFolder, outputAName): SetDefaultSettings
// fills those in.
struct GlobalSettings {
  std::array<RecentFile, kNumberOfRecentFiles> recentFiles{};  // newest first
  std::string midiFolder;                                      // at most 259 characters
  std::array<WinRect, 2> windowRect{};                         // notation view, piano-roll view
  int32_t followingMode = 2;                                   // 0 Learn, 1 Jam, 2 Perform
  int32_t volumeController = 7;
  int32_t stopAfterMs = 5000;
  int32_t automaticJumping = 2;  // 0 off, 1 a few beats only, 2 anywhere
  int32_t notationSize = 0;      // 0 small, 1 medium, 2 large
  int32_t pianoRollScale = 0;
  int32_t viewType = 0;  // 0 notation, 1 piano roll
  int32_t metronomeDownbeatNote = 75;
  int32_t metronomeDownbeatVolume = 127;
  int32_t metronomeBeatNote = 75;
  int32_t metronomeBeatVolume = 100;
  int32_t metronomeChannel = 9;  // channel in bits 0-3, output B when bit 4 is set
  int32_t loopRestartDelay = 3;  // seconds
  int32_t echoPort = 0;
  int32_t echoChannel = 0;
  int32_t syncType = -1;
  int32_t keyboardHighestNote = 108;
  int32_t keyboardLowestNote = 21;
  int32_t builtInSynthGainDb = 0;  // the built-in synthesizer's level, dB from its default (-40..12)
  std::array<int32_t, kNumberOfRemoteControls> remoteControls =
      settings_detail::MakeUnassignedRemoteControls();
  std::string midiInputName = "<none>";
  std::string outputAName = "<none>";
  std::string outputBName = "<none>";
  std::string syncOutputName = "<none>";
  std::string syncInputName = "<none>";
  float volumeSensitivity = 1.0f;
  std::array<bool, 2> windowMaximized{true, true};
  std::array<bool, 16> inputChannelOn = settings_detail::MakeAllChannelsOn();
  bool metronomeOn = false;
  bool muteAccompaniment = false;
  bool echoMidiInput = false;
  bool processFirst = false;
  bool trackVolumeByController = false;
  bool absoluteVolume = false;
  bool tapCountOff = false;
  bool countOffFourBeats = false;
  bool jamWaitForFirstNote = false;
  bool performWaitForFirstNote = false;
  bool startAutomatically = true;
  bool stopAutomatically = false;
  // Adaptive following (our own, beyond the classic following; off keeps that exactly): see
  // kvSetAdaptiveFollowing.
  bool adaptiveFollowing = false;
  bool jamObserveMarkers = true;
  bool performObserveMarkers = true;
  bool showKeyboard = true;
  bool showVelocityMeters = false;
  bool showPedals = true;
  bool showMixer = false;
  bool showPerformanceMarkers = true;
  bool showLoopRegion = true;
  bool pianoRollShowPerformanceMarkers = true;
  bool pianoRollShowLoopPoints = true;
  bool pianoRollClickChangesLocation = true;
  bool showRehearsalPoints = true;
  bool loopOn = false;
  bool loopRestart = true;
  bool setLoopWhilePlaying = false;
  bool nextPagePartialTurn = false;
  bool previousPagePartialTurn = false;
  int32_t signature = kGlobalSettingsSignature;

  bool operator==(const GlobalSettings&) const = default;
};

// What the defaults depend on: the screen's work area, the program's folder and the name of the
// default MIDI output port.
struct SettingsEnvironment {
  WinRect workArea{0, 0, 1280, 800};
  std::string applicationPath;
  std::string defaultOutputName = "<none>";
};

// The record, written on the user-interface thread (start-up, dialogs, exit) and read everywhere.
extern GlobalSettings gGlobalSettings;
// Set when start-up succeeded or the defaults were taken; cleared by an emergency stop, which keeps
// the settings of a failed run from being saved.
extern bool gGlobalSettingsGood;

// Default window rectangles for a work area: the notation window is the area shrunk by 10 pixels on
// every side; the piano-roll window is 945 pixels wide, centred, shrunk by 10 at top and bottom and
// then widened by 4 on each side.
std::array<WinRect, 2> DefaultWindowRects(const WinRect& workArea);
// Every field to its default (logs "Using default settings" and sets gGlobalSettingsGood).
void SetDefaultSettings(GlobalSettings& settings, const SettingsEnvironment& environment);
// The start-up check of saved settings: a window rectangle whose top-left or bottom-right corner
// lies outside the work area (edges included in the area) is replaced by its default.
void CheckSavedWindowRects(GlobalSettings& settings, const WinRect& workArea);

// Folder of the settings file: $SONAVERDE_CONFIG_DIR, else $XDG_CONFIG_HOME/sonaverde (when it is an
// absolute path), else $HOME/.config/sonaverde.
std::string SettingsDirectory();
// The settings file inside a folder.
std::string SettingsFilePath(const std::string& directory);

// The saved text form of a record, and the reading of one: `settings` starts from the defaults of
// `environment`; every valid line sets its field; bad values, unknown keys, lines that are no
// "key = value" and missing keys are logged. Returns how many fields were read successfully.
std::string FormatGlobalSettings(const GlobalSettings& settings);
int ParseGlobalSettings(const std::string& text, GlobalSettings& settings,
                        const SettingsEnvironment& environment);

// Reads the file of `directory` into `settings`. Returns true when a saved record was found (the file
// exists and at least one field was valid); otherwise `settings` holds the defaults.
bool ReadGlobalSettings(GlobalSettings& settings, const SettingsEnvironment& environment,
                        const std::string& directory);
// Writes `settings` atomically (creating the folder when needed). False, logged, when it failed; the
// previous file is then untouched.
bool WriteGlobalSettings(const GlobalSettings& settings, const std::string& directory);

// Start-up step for the settings: read the saved record and check its window rectangles against the
// work area, or take the defaults ("Using default settings"). Returns whether saved settings were read.
bool LoadGlobalSettingsAtStartup(const SettingsEnvironment& environment, const std::string& directory);
// End of the run: writes gGlobalSettings only while gGlobalSettingsGood is set. Returns whether a
// file was written.
bool SaveGlobalSettingsAtExit(const std::string& directory);

// Tests: gGlobalSettings back to the defaults of SettingsEnvironment{}, gGlobalSettingsGood cleared.
void ResetSettingsState();
