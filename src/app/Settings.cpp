/*
 * Keeps the program's settings record and moves it to and from a text file of "key = value" lines.
 * One table of fields, each with a formatter and a validating parser, drives both directions, so a
 * key is declared in a single place. Reading fills the record with defaults first, then lets each
 * valid line replace its field, so damage costs single fields and not the whole record. Writing
 * goes through a temporary file under a folder lock that readers share. At startup the global
 * record is loaded or defaulted, and it is saved at exit only if its flag is set.
 */
#include "app/Settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "app/Logging.h"
#include "platform/ReplacingFile.h"

// Stands in for the output name when the environment's default name is too long to be stored.
const char* const kNoPortName = "<none>";

GlobalSettings gGlobalSettings;
// SaveGlobalSettingsAtExit writes nothing while this is false. SetDefaultSettings raises it and
// ResetSettingsState lowers it.
bool gGlobalSettingsGood = false;

namespace {

constexpr const char* kSettingsFileName = "settings";
constexpr size_t kMaxSettingsLineLength = 4096;
constexpr const char* kMidiFolderName = "Standard MIDI Files";  // string 2031

// ---- defaults -----------------------------------------------------------------------------------

void FillDefaults(GlobalSettings& settings, const SettingsEnvironment& environment) {
  // Starts from the record's own initial values, so nothing of the caller's earlier contents
  // survives. The lines below replace only what depends on the environment.
  settings = GlobalSettings{};
  settings.midiFolder = environment.applicationPath + "/" + kMidiFolderName + "/";
  // StringField refuses a longer text on reading, so an overlong default would be saved and then
  // rejected at the next start. The name limit on outputAName below serves the same end.
  if (settings.midiFolder.size() > kMaxSettingsPathLength) settings.midiFolder.clear();
  settings.windowRect = DefaultWindowRects(environment.workArea);
  // Needs windowRect filled in first. Its bottom is the work area's minus 10, so a work area
  // ending at 768 gives 758 and size 1, while one ending at 600 gives exactly 590 and size 0.
  settings.notationSize = settings.windowRect[0].bottom > 590 ? 1 : 0;
  settings.outputAName = environment.defaultOutputName.size() <= kMaxSettingsNameLength
                             ? environment.defaultOutputName
                             : std::string(kNoPortName);
}

// ---- value text ---------------------------------------------------------------------------------

std::string Trim(const std::string& text) {
  // Only blanks and tabs count, and a text made of nothing else comes back empty.
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// A whole value of the text between blanks (an int32_t or a float); nothing else may follow it.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  // from_chars does not skip leading blanks, so they must go first. The trimmed copy also has to
  // outlive the end pointer compared below.
  std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  Number parsed{};
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), parsed);
  // The end check refuses "12abc", which from_chars alone would accept as 12. A number too large
  // for the type sets error. In both cases value stays as it was.
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) return false;
  value = parsed;
  return true;
}

// Strings are stored with backslash escapes for the backslash and control characters, so a value is
// always one line and keeps its blanks.
std::string EscapeString(const std::string& text) {
  std::string out;
  // The unsigned type matters: as negative chars, bytes from 0x80 up would pass the c < 0x20 test
  // below. This way UTF-8 text goes through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static const char* const kHex = "0123456789ABCDEF";
          out += "\\x";
          // The high four bits come first, then the low four: byte 0x1B has 1 and 11, which gives
          // \x1B.
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// Takes lower-case digits too, although EscapeString writes upper-case ones, so a hand-edited file
// still reads. Returns -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses EscapeString. A backslash at the end, an unknown escape or a bad hex pair fails the
// whole text, and value is then left untouched because the result is built in a local string.
bool UnescapeString(const std::string& text, std::string& value) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Here i stands on the x, and both digits must still lie inside the text. In a text that
        // is just \x1B, i is 1 and the size 4, so i + 2 = 3 just fits.
        if (i + 2 >= text.size()) return false;
        int high = HexDigit(text[i + 1]);
        int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        // Moves to the second digit; the loop's own ++i then steps past it.
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  value = std::move(out);
  return true;
}

std::string FormatFloat(float value) {
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same float,
  // whatever the locale: 0.1f becomes "0.1". It adds no terminating zero, hence the string built
  // from two pointers.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "1";
  return std::string(buffer, end);
}

// ---- the field table ----------------------------------------------------------------------------

// One saved field: its key, its text form, and a parser that changes the record only when the text
// is a valid value.
struct Field {
  std::string key;
  // Must produce text that parse accepts for a valid value, or the field would fall back to its
  // default at the next reading.
  std::function<std::string(const GlobalSettings&)> format;
  std::function<bool(const std::string&, GlobalSettings&)> parse;
};

using IntRef = std::function<int32_t&(GlobalSettings&)>;
using BoolRef = std::function<bool&(GlobalSettings&)>;
using StringRef = std::function<std::string&(GlobalSettings&)>;

// Builds a field from an accessor that returns a reference, so one lambda serves both reading and
// writing. The const_cast exists only because of that shared accessor; the formatter just reads
// through it.
Field IntField(std::string key, IntRef ref, std::function<bool(int32_t)> valid) {
  return {std::move(key),
          [ref](const GlobalSettings& s) { return std::to_string(ref(const_cast<GlobalSettings&>(s))); },
          [ref, valid](const std::string& text, GlobalSettings& s) {
            // Parsing goes into a local, so a number that is well formed but out of range never
            // reaches the record.
            int32_t value = 0;
            if (!ParseNumber(text, value) || !valid(value)) return false;
            ref(s) = value;
            return true;
          }};
}

// Both limits are allowed values.
Field RangeField(std::string key, IntRef ref, int32_t low, int32_t high) {
  return IntField(std::move(key), std::move(ref), [low, high](int32_t v) { return v >= low && v <= high; });
}

Field BoolField(std::string key, BoolRef ref) {
  return {
      std::move(key),
      [ref](const GlobalSettings& s) { return std::string(ref(const_cast<GlobalSettings&>(s)) ? "1" : "0"); },
      [ref](const std::string& text, GlobalSettings& s) {
        int32_t value = 0;
        // Any other number is refused, not treated as true: 2 is a bad value, and so is the word
        // "true".
        if (!ParseNumber(text, value) || (value != 0 && value != 1)) return false;
        ref(s) = value == 1;
        return true;
      }};
}

Field StringField(std::string key, StringRef ref, size_t maxLength) {
  return {std::move(key),
          [ref](const GlobalSettings& s) { return EscapeString(ref(const_cast<GlobalSettings&>(s))); },
          [ref, maxLength](const std::string& text, GlobalSettings& s) {
            std::string value;
            // The length is checked after unescaping, so the limit applies to the stored text:
            // \x1B counts as one character, not four.
            if (!UnescapeString(text, value) || value.size() > maxLength) return false;
            // The escape \x00 decodes to a zero byte, which would cut the string short wherever it
            // is used through c_str().
            if (value.find('\0') != std::string::npos) return false;
            ref(s) = std::move(value);
            return true;
          }};
}

Field RectField(std::string key, int index) {
  return {std::move(key),
          [index](const GlobalSettings& s) {
            const WinRect& r = s.windowRect[index];
            return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
                   " " + std::to_string(r.bottom);
          },
          [index](const std::string& text, GlobalSettings& s) {
            // The stream only splits the text at blanks. ParseNumber then judges each part, so
            // "10x" is refused where reading straight into an integer would stop after 10.
            std::istringstream in(text);
            std::string parts[4], extra;
            WinRect rect;
            int32_t* values[4] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
            for (int i = 0; i < 4; ++i) {
              if (!(in >> parts[i]) || !ParseNumber(parts[i], *values[i])) return false;
            }
            // A fifth part makes the whole value invalid.
            if (in >> extra) return false;
            // Empty and reversed rectangles are refused: "10 10 5 700" fails because left 10 is
            // not below right 5. Only after this check is the record's rectangle replaced, all
            // four sides together.
            if (rect.left >= rect.right || rect.top >= rect.bottom) return false;
            s.windowRect[index] = rect;
            return true;
          }};
}

// The key is a parameter, but the value is tied to volumeSensitivity; a second float field would
// need an accessor as in IntField.
Field FloatField(std::string key) {
  return {std::move(key), [](const GlobalSettings& s) { return FormatFloat(s.volumeSensitivity); },
          [](const std::string& text, GlobalSettings& s) {
            float value = 0;
            if (!ParseNumber(text, value)) return false;
            // The dialog shows it as a percentage bar; anything outside a sane factor is damage.
            if (!std::isfinite(value) || value < 0.0f || value > 10.0f) return false;
            s.volumeSensitivity = value;
            return true;
          }};
}

// Gives the key form used for array elements, such as remoteControls[3]. Saved files depend on it.
std::string Indexed(const char* name, int index) {
  return std::string(name) + "[" + std::to_string(index) + "]";
}

bool ValidRemoteControl(int32_t value) {
  // The accepted values are -1, 0 to 127 and 256 to 383; the gap from 128 to 255 is refused.
  return value == -1 || (value >= 0 && value <= 127) || (value >= 256 && value <= 256 + 127);
}

// The fields in the record's order. Built once; the table is immutable afterwards.
const std::vector<Field>& Fields() {
  // The order here is the order of lines in the file. ParseGlobalSettings keeps pointers to these
  // elements, so the vector must not be changed after it is built. A record member without an
  // entry here is neither saved nor read.
  static const std::vector<Field> fields = [] {
    std::vector<Field> f;
    // Each lambda captures i by value, because it runs long after the loop has ended.
    for (int i = 0; i < kNumberOfRecentFiles; ++i) {
      std::string base = Indexed("recentFiles", i);
      f.push_back(StringField(
          base + ".fileSpec.path",
          [i](GlobalSettings& s) -> std::string& { return s.recentFiles[i].fileSpec.path; },
          kMaxSettingsPathLength));
      f.push_back(StringField(
          base + ".fileSpec.name",
          [i](GlobalSettings& s) -> std::string& { return s.recentFiles[i].fileSpec.name; },
          kMaxSettingsPathLength));
      f.push_back(StringField(
          base + ".title", [i](GlobalSettings& s) -> std::string& { return s.recentFiles[i].title; },
          kMaxSettingsNameLength));
    }
    f.push_back(StringField(
        "midiFolder", [](GlobalSettings& s) -> std::string& { return s.midiFolder; },
        kMaxSettingsPathLength));
    f.push_back(RectField("windowRect[0]", 0));
    f.push_back(RectField("windowRect[1]", 1));
// The member's name is also its key in the file, through #name. Renaming a member therefore turns
// its line in existing files into an unknown key, and the setting falls back to its default. The
// same holds for SV_STRING and SV_BOOL.
#define SV_RANGE(name, low, high) \
  f.push_back(RangeField(         \
      #name, [](GlobalSettings& s) -> int32_t& { return s.name; }, low, high))
    SV_RANGE(followingMode, 0, 2);
    SV_RANGE(volumeController, 0, 127);
    SV_RANGE(stopAfterMs, 1000, 60000);  // the dialog offers 1-60 seconds
    SV_RANGE(automaticJumping, 0, 2);
    SV_RANGE(notationSize, 0, 2);
    SV_RANGE(pianoRollScale, 0, 2);
    SV_RANGE(viewType, 0, 1);
    SV_RANGE(metronomeDownbeatNote, 0, 127);
    SV_RANGE(metronomeDownbeatVolume, 0, 127);
    SV_RANGE(metronomeBeatNote, 0, 127);
    SV_RANGE(metronomeBeatVolume, 0, 127);
    SV_RANGE(metronomeChannel, 0, 31);
    SV_RANGE(loopRestartDelay, 0, 3600);
    SV_RANGE(echoPort, 0, 2);
    // -3..-1 name the input's or a solo track's channel; above 15 is the older form that keeps the
    // output in bits 4-5, which the MIDI setup dialog still reads.
    SV_RANGE(echoChannel, -3, 63);
    SV_RANGE(syncType, -1, 3);
    SV_RANGE(keyboardHighestNote, 0, 127);
    SV_RANGE(keyboardLowestNote, 0, 127);
    SV_RANGE(builtInSynthGainDb, -40, 12);
#undef SV_RANGE
    for (int i = 0; i < kNumberOfRemoteControls; ++i) {
      f.push_back(IntField(
          Indexed("remoteControls", i), [i](GlobalSettings& s) -> int32_t& { return s.remoteControls[i]; },
          ValidRemoteControl));
    }
#define SV_STRING(name)    \
  f.push_back(StringField( \
      #name, [](GlobalSettings& s) -> std::string& { return s.name; }, kMaxSettingsNameLength))
    SV_STRING(midiInputName);
    SV_STRING(outputAName);
    SV_STRING(outputBName);
    SV_STRING(syncOutputName);
    SV_STRING(syncInputName);
#undef SV_STRING
    f.push_back(FloatField("volumeSensitivity"));
    for (int i = 0; i < 2; ++i) {
      f.push_back(BoolField(Indexed("windowMaximized", i),
                            [i](GlobalSettings& s) -> bool& { return s.windowMaximized[i]; }));
    }
    for (int i = 0; i < 16; ++i) {
      f.push_back(BoolField(Indexed("inputChannelOn", i),
                            [i](GlobalSettings& s) -> bool& { return s.inputChannelOn[i]; }));
    }
#define SV_BOOL(name) f.push_back(BoolField(#name, [](GlobalSettings& s) -> bool& { return s.name; }))
    SV_BOOL(metronomeOn);
    SV_BOOL(muteAccompaniment);
    SV_BOOL(echoMidiInput);
    SV_BOOL(processFirst);
    SV_BOOL(trackVolumeByController);
    SV_BOOL(absoluteVolume);
    SV_BOOL(tapCountOff);
    SV_BOOL(countOffFourBeats);
    SV_BOOL(jamWaitForFirstNote);
    SV_BOOL(performWaitForFirstNote);
    SV_BOOL(startAutomatically);
    SV_BOOL(stopAutomatically);
    SV_BOOL(adaptiveFollowing);
    SV_BOOL(jamObserveMarkers);
    SV_BOOL(performObserveMarkers);
    SV_BOOL(showKeyboard);
    SV_BOOL(showVelocityMeters);
    SV_BOOL(showPedals);
    SV_BOOL(showMixer);
    SV_BOOL(showPerformanceMarkers);
    SV_BOOL(showLoopRegion);
    SV_BOOL(pianoRollShowPerformanceMarkers);
    SV_BOOL(pianoRollShowLoopPoints);
    SV_BOOL(pianoRollClickChangesLocation);
    SV_BOOL(showRehearsalPoints);
    SV_BOOL(loopOn);
    SV_BOOL(loopRestart);
    SV_BOOL(setLoopWhilePlaying);
    SV_BOOL(nextPagePartialTurn);
    SV_BOOL(previousPagePartialTurn);
#undef SV_BOOL
    // Exactly one number is valid. Another one is handled like any bad value: it is logged and not
    // counted, while the other lines still take effect.
    f.push_back(IntField(
        "signature", [](GlobalSettings& s) -> int32_t& { return s.signature; },
        [](int32_t v) { return v == kGlobalSettingsSignature; }));
    return f;
  }();
  return fields;
}

// A line's text for the log, cut short so that a damaged file cannot flood it.
std::string ForLog(const std::string& text) {
  // Cuts by bytes, so a text of 61 bytes shows its first 60 and three dots, and a multi-byte
  // character may be split.
  std::string shown = text.size() > 60 ? text.substr(0, 60) + "..." : text;
  for (char& c : shown) {
    // Replaces control characters so that a damaged value cannot break up the log line. The cast
    // keeps UTF-8 bytes from looking like values below 0x20.
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return shown;
}

// Creates each missing folder from the top down: for "/a/b" it tries "/a" and then "/a/b". The
// search starts one past the last slash, which also skips the leading one.
bool MakeDirectories(const std::string& directory) {
  if (directory.empty()) return false;
  std::string partial;
  size_t position = 0;
  while (position != std::string::npos) {
    position = directory.find('/', position + 1);
    partial = directory.substr(0, position);
    if (partial.empty()) continue;
    // EEXIST is the normal case for the upper folders, but mkdir reports it for a plain file too.
    // The stat below is what proves that the full path is a folder.
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// The first rectangle is the work area less a 10 pixel margin. The second is 945 wide plus 4 on
// either side. For a work area of 0, 0, 1920, 1080, left is 975 / 2 = 487, so the second runs from
// 483 to 1436 and from 10 to 1070.
std::array<WinRect, 2> DefaultWindowRects(const WinRect& workArea) {
  std::array<WinRect, 2> rects{};
  rects[0] = {workArea.left + 10, workArea.top + 10, workArea.right - 10, workArea.bottom - 10};
  int32_t left = (workArea.right - 945) / 2;
  rects[1] = {left - 4, workArea.top + 10, left + 945 + 4, workArea.bottom - 10};
  return rects;
}

// Unlike FillDefaults, this also logs and raises the flag that permits saving at exit.
void SetDefaultSettings(GlobalSettings& settings, const SettingsEnvironment& environment) {
  LOG("Using default settings");
  FillDefaults(settings, environment);
  gGlobalSettingsGood = true;
}

// Judges each window on its own, with the work area's edges counted as inside. If a window was
// saved with its right side at 2500 and the work area now ends at 1920, it gets its default back
// and the other one keeps its place.
void CheckSavedWindowRects(GlobalSettings& settings, const WinRect& workArea) {
  auto inside = [&workArea](int32_t x, int32_t y) {
    return x >= workArea.left && x <= workArea.right && y >= workArea.top && y <= workArea.bottom;
  };
  std::array<WinRect, 2> defaults = DefaultWindowRects(workArea);
  for (int i = 0; i < 2; ++i) {
    const WinRect& r = settings.windowRect[i];
    // Two opposite corners are enough, since RectField admits only rectangles with left below
    // right and top below bottom.
    if (!inside(r.left, r.top) || !inside(r.right, r.bottom)) settings.windowRect[i] = defaults[i];
  }
}

std::string SettingsDirectory() {
  // The first source that is set wins. This variable names the folder itself, so no "sonaverde" is
  // appended, and an empty value counts as unset.
  if (const char* dir = std::getenv("SONAVERDE_CONFIG_DIR"); dir && *dir) return dir;
  // A relative path is ignored, as the XDG base directory rules require.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    return std::string(xdg) + "/sonaverde";
  }
  std::string home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    // The passwd entry lives in storage owned by the C library, so its folder name is copied into
    // home at once.
    home = env;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  }
  return home + "/.config/sonaverde";
}

std::string SettingsFilePath(const std::string& directory) { return directory + "/" + kSettingsFileName; }

// Writes all the fields, including those still at their defaults. The heading starts with #, which
// ParseGlobalSettings skips.
std::string FormatGlobalSettings(const GlobalSettings& settings) {
  std::string text = "# Sonaverde program settings: one \"key = value\" line per field.\n";
  for (const Field& field : Fields()) {
    text += field.key;
    text += " = ";
    text += field.format(settings);
    text += '\n';
  }
  return text;
}

// Returns how many different fields got a valid value, not how many lines were good. Every field
// holds a usable value afterwards, even when the count is 0.
int ParseGlobalSettings(const std::string& text, GlobalSettings& settings,
                        const SettingsEnvironment& environment) {
  FillDefaults(settings, environment);
  // Built on the first call and kept. The pointers stay good because the table they point into is
  // static as well.
  static const std::map<std::string, const Field*> byKey = [] {
    std::map<std::string, const Field*> map;
    for (const Field& field : Fields()) map[field.key] = &field;
    return map;
  }();

  std::map<std::string, bool> read;  // key -> a valid value was read
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Handles files with CRLF line ends. A carriage return that belongs to a value is stored as an
    // escape, so nothing real is lost.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // No field's value comes near this; a longer line is damage, and its field keeps its default.
    if (line.size() > kMaxSettingsLineLength) {
      LOGf("Settings: line %d ignored, longer than %d characters", lineNumber,
           static_cast<int>(kMaxSettingsLineLength));
      continue;
    }
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    // The first equals sign ends the key, and later ones belong to the value, so a path containing
    // "=" survives. The untrimmed line is split here to keep the blanks at the end of a string.
    size_t equals = line.find('=');
    if (equals == std::string::npos) {
      LOGf("Settings: line %d ignored, not \"key = value\": %s", lineNumber, ForLog(line).c_str());
      continue;
    }
    std::string key = Trim(line.substr(0, equals));
    std::string value = line.substr(equals + 1);
    // Removes just the one blank that FormatGlobalSettings puts after the equals sign. A title
    // starting with a blank is written with two after the sign and gets its own back.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    auto found = byKey.find(key);
    if (found == byKey.end()) {
      LOGf("Settings: line %d ignored, unknown key: %s", lineNumber, ForLog(key).c_str());
      continue;
    }
    if (found->second->parse(value, settings)) {
      // When a key occurs twice, the later valid value wins, and the field is still counted once.
      read[key] = true;
    } else {
      LOGf("Settings: bad value for %s, using its default: %s", key.c_str(), ForLog(value).c_str());
      // emplace does not replace an entry, so a bad duplicate leaves an earlier good value both in
      // the record and in the count. Recording the failure also keeps the loop below from
      // reporting the field as missing.
      read.emplace(key, false);
    }
  }

  int count = 0;
  for (const Field& field : Fields()) {
    auto entry = read.find(field.key);
    if (entry == read.end()) {
      LOGf("Settings: %s missing, using its default", field.key.c_str());
    } else if (entry->second) {
      ++count;
    }
  }

  // A reversed keyboard range would give the keyboard views a negative width.
  if (settings.keyboardLowestNote > settings.keyboardHighestNote) {
    LOGf("Settings: keyboard range %d..%d reversed, using the default range", settings.keyboardLowestNote,
         settings.keyboardHighestNote);
    // Both ends are replaced, because one default paired with one saved note could still be
    // reversed. The count stays as it was.
    GlobalSettings defaults;
    settings.keyboardLowestNote = defaults.keyboardLowestNote;
    settings.keyboardHighestNote = defaults.keyboardHighestNote;
  }
  return count;
}

namespace {

// A settings file is a few kilobytes; anything far larger is not one, and is not read into memory.
constexpr off_t kMaxSettingsFileSize = 1 << 20;

// An advisory lock on the settings folder for as long as it lives (flock works on directories);
// nothing when the folder cannot be opened, since the lock only orders our own programs.
class FolderLock {
 public:
  // Waits until the lock is granted, and a signal only restarts the wait. Any other flock failure
  // ends the loop, and the program goes on without a lock.
  FolderLock(const std::string& directory, int operation)
      : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, operation) != 0 && errno == EINTR) {
      }
    }
  }
  // A copy would close the same descriptor a second time and drop the lock early.
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

 private:
  // Negative when the folder could not be opened; the destructor then has nothing to close.
  int fd_;
};

// The settings file's text; false, logged, when there is none to use: no file, not a regular file
// (a FIFO would hold start-up for ever, so it is opened without waiting and refused), or too large.
bool ReadSettingsText(const std::string& directory, const std::string& path, std::string& text) {
  // Shared, so several programs can read together while a writer waits. The lock is on the folder
  // because saving replaces the settings file, and a lock on the old file would not hold back
  // anyone opening the new one.
  const FolderLock lock(directory, LOCK_SH);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    LOGf("Settings: no saved settings in %s", path.c_str());
    return false;
  }
  struct stat info {};
  // Asks about the open descriptor, not the path, so the checks apply to the very file that is
  // read below.
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && !S_ISREG(info.st_mode)) {
    LOGf("Settings: %s is not a regular file, using the defaults", path.c_str());
    ok = false;
  } else if (ok && info.st_size > kMaxSettingsFileSize) {
    LOGf("Settings: %s is larger than %d bytes, using the defaults", path.c_str(),
         static_cast<int>(kMaxSettingsFileSize));
    ok = false;
  }
  char buffer[8192];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Zero means the end of the file and success; a negative result is a read error. On failure
      // text may hold a part of the file, so the caller must not use it.
      ok = got == 0;
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > static_cast<size_t>(kMaxSettingsFileSize)) {  // it grew while being read
      LOGf("Settings: %s is larger than %d bytes, using the defaults", path.c_str(),
           static_cast<int>(kMaxSettingsFileSize));
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

// The record is complete whatever the result: false means that it holds only defaults. One valid
// field is enough for true, and an empty file gives false.
bool ReadGlobalSettings(GlobalSettings& settings, const SettingsEnvironment& environment,
                        const std::string& directory) {
  std::string path = SettingsFilePath(directory);
  std::string contents;
  if (!ReadSettingsText(directory, path, contents)) {
    FillDefaults(settings, environment);
    return false;
  }
  int count = ParseGlobalSettings(contents, settings, environment);
  if (count == 0) {
    LOGf("Settings: nothing usable in %s", path.c_str());
    return false;
  }
  return true;
}

bool WriteGlobalSettings(const GlobalSettings& settings, const std::string& directory) {
  // Has to come before the lock, which needs an existing folder to open.
  if (!MakeDirectories(directory)) {
    LOGf("Settings: cannot create the folder %s: %s", directory.c_str(), std::strerror(errno));
    return false;
  }
  std::string path = SettingsFilePath(directory);
  // Two programs saving at once take turns; each writes its own temporary file beside the
  // settings and renames it over them, so a reader sees one whole file or the other.
  const FolderLock lock(directory, LOCK_EX);
  // Declared after the lock and so destroyed before it: the temporary file is finished with while
  // other writers still wait.
  ReplacingFile file;
  std::string error;
  if (!file.open(path, error, 0644)) {
    LOGf("Settings: %s", error.c_str());
    return false;
  }
  const std::string text = FormatGlobalSettings(settings);
  file.write(text.data(), text.size());
  if (!file.commit(error)) {
    LOGf("Settings: %s", error.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  if (int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// False means that defaults are in use, not that startup failed. Only saved rectangles are
// checked, since the default ones are computed from the current work area.
bool LoadGlobalSettingsAtStartup(const SettingsEnvironment& environment, const std::string& directory) {
  if (ReadGlobalSettings(gGlobalSettings, environment, directory)) {
    CheckSavedWindowRects(gGlobalSettings, environment.workArea);
    return true;
  }
  SetDefaultSettings(gGlobalSettings, environment);
  return false;
}

// False covers both a save that was not permitted and one that failed; only a failed one leaves a
// line in the log.
bool SaveGlobalSettingsAtExit(const std::string& directory) {
  if (!gGlobalSettingsGood) return false;
  return WriteGlobalSettings(gGlobalSettings, directory);
}

void ResetSettingsState() {
  // Uses FillDefaults because SetDefaultSettings would log and raise the flag that is cleared
  // here.
  FillDefaults(gGlobalSettings, SettingsEnvironment{});
  gGlobalSettingsGood = false;
}
