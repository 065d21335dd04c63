// sonaverde-cli notation FILE [--display D0,D1] [--size small|medium|large] [--width PIXELS]
//                             [--height PIXELS] [--screen WIDTHxHEIGHT] [--log LOGFILE]
//
// Loads a MIDI file as the program opens one, lays out its notation for a window of the given client
// size and prints the layout as one JSON object: pages, lines, bars with their x ranges, and every
// event with its notes or its marker.
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Command.h"
#include "CommandResults.h"
#include "InspectMusicTime.h"
#include "app/Logging.h"
#include "app/Settings.h"
#include "notation/NotationSizes.h"
#include "notation/NotationView.h"
#include "piece/LoadFile.h"
#include "platform/TextEncoding.h"
#include "resources/Strings.h"

namespace {

using json = nlohmann::ordered_json;

// Shared by Usage, which prints it on a mistake, and by the registration at the end, so both give
// the same text.
constexpr const char* kUsage =
    "notation FILE [--display D0,D1] [--size small|medium|large] [--width PIXELS] [--height PIXELS]\n"
    "        [--screen WIDTHxHEIGHT] [--log LOGFILE]";

// Prints to stderr, so stdout carries nothing but JSON, and returns the exit code so that a caller
// can end with return Usage().
int Usage() {
  std::fprintf(stderr, "usage: sonaverde-cli %s\n", kUsage);
  return kExitUsage;
}

// The names are indexed by the kind's number, so they must stay in the order of NotationKind with
// WaitPoint last. A larger kind gives "unknown" instead of reading past the table.
const char* KindName(uint8_t kind) {
  static constexpr const char* kNames[] = {"chord",        "rest",          "clef",     "keySignature",
                                           "keyCancelled", "timeSignature", "barline",  "doubleBarline",
                                           "finalBarline", "marker",        "waitPoint"};
  return kind <= NotationKind::WaitPoint ? kNames[kind] : "unknown";
}

// Null means there is no accidental to name. EventJson passes it through OrNull and also tests it
// to decide whether a column is given.
const char* AccidentalName(int code) {
  switch (code) {
    case NoteAccidental::DoubleSharp:
      return "doubleSharp";
    case NoteAccidental::Sharp:
      return "sharp";
    case NoteAccidental::Natural:
      return "natural";
    case NoteAccidental::Flat:
      return "flat";
    case NoteAccidental::DoubleFlat:
      return "doubleFlat";
    default:
      return nullptr;
  }
}

// The test comes first because a JSON string cannot be built from a null pointer.
json OrNull(const char* text) { return text ? json(text) : json(nullptr); }

// Writes the keys common to all kinds, then those of the event's own kind. What e.data holds
// depends on the kind: the index of a chord's first note, a key's sharps, or two packed numbers
// for a time signature or marker. beamGroup comes from LayoutJson, with -1 for a chord outside any
// group.
json EventJson(const NotationLayout& layout, const NotationEvent& e, int beamGroup) {
  json out = {{"kind", KindName(e.kind)},
              {"time", e.time},
              {"beat", e.beat},
              {"tick", e.tick},
              {"x", e.x},
              {"width", e.width},
              {"leftSpace", e.leftSpace},
              {"shown", (e.flags & (NotationFlag::NotShownInLine | NotationFlag::NeverShown)) == 0}};
  const bool lower = e.flags & NotationFlag::LowerStaff;
  switch (e.kind) {
    case NotationKind::Chord:
    case NotationKind::Rest: {
      out["staff"] = lower ? 1 : 0;
      out["value"] = e.valueCode;
      // DoubleDotted is tested first, so an event with both flags set counts as 2 dots.
      out["dots"] = (e.flags & NotationFlag::DoubleDotted) ? 2 : (e.flags & NotationFlag::Dotted) ? 1 : 0;
      out["triplet"] = (e.flags & NotationFlag::Triplet) != 0;
      // A rest has no ties, stem or notes to report, and its data must not be read as a note
      // index.
      if (e.kind == NotationKind::Rest) break;
      out["tiedFrom"] = (e.flags & NotationFlag::TiedFromPrevious) != 0;
      out["tiedTo"] = (e.flags & NotationFlag::TiedToNext) != 0;
      out["stem"] = (e.flags & NotationFlag::StemUp) ? "up" : "down";
      out["stemEnd"] = e.stemEnd;
      out["beamGroup"] = beamGroup >= 0 ? json(beamGroup) : json(nullptr);
      out["seconds"] = (e.flags & NotationFlag::Seconds) != 0;
      json notes = json::array();
      for (int k = 0; k < e.noteCount; ++k) {
        // The notes of all chords lie in one array, each chord's in a row: data 40 with noteCount
        // 3 reads notes 40, 41 and 42.
        const NotationNote& n = layout.sgNoteHandle[static_cast<size_t>(e.data + k)];
        const int column = (n.flags & NoteFlag::AccidentalColumn3)   ? 3
                           : (n.flags & NoteFlag::AccidentalColumn2) ? 2
                                                                     : 1;
        // A chord tied from the previous one shows no accidentals, so both accidental and
        // accidentalColumn become null. spelledAccidental still gives the note's own.
        const bool tiedFrom = e.flags & NotationFlag::TiedFromPrevious;
        const char* shown = tiedFrom ? nullptr : AccidentalName(n.ShownAccidental());
        notes.push_back({{"pitch", n.pitch},
                         {"position", n.position},
                         {"clef", (n.flags & NoteFlag::BassClef) ? "bass" : "treble"},
                         {"accidental", OrNull(shown)},
                         {"spelledAccidental", OrNull(AccidentalName(n.OwnAccidental()))},
                         {"accidentalColumn", shown ? json(column) : json(nullptr)},
                         {"shifted", (n.flags & NoteFlag::Shifted) != 0},
                         {"staffNote", n.staffNote}});
      }
      out["notes"] = notes;
      break;
    }
    case NotationKind::KeySignature:
    case NotationKind::KeyCancelled:
      out["sharps"] = e.data;
      break;
    case NotationKind::TimeSignature:
      // Numerator in the upper 16 bits, denominator in the lower: 6/8 is stored as 0x00060008.
      out["numerator"] = e.data >> 16;
      out["denominator"] = e.data & 0xffff;
      break;
    case NotationKind::Marker: {
      // Three fields share data: the kind above bit 15, the closing flag in bit 15 and the value
      // in the 15 bits below. 0x00038005 is kind 3, closing a region, with value 5.
      const int32_t kind = e.data >> 16;
      out["marker"] = OrNull(MarkerKindName(kind));
      out["value"] = e.data & 0x7fff;
      out["closesRegion"] = (e.data & 0x8000) != 0;
      out["placement"] = e.flags & NotationFlag::MarkerPlacementMask;
      out["position"] = e.markerPosition;
      out["height"] = e.markerHeight;
      out["visibilityClass"] = e.extra;
      // The text is converted because its bytes need not be UTF-8, which JSON requires.
      if (kind == MarkerKind::TextComment) out["text"] = TextAsUtf8(e.text);
      break;
    }
    case NotationKind::DoubleBarline:
      out["insideBar"] = e.extra == MarkerClass::InsertedDoubleBarline;
      break;
    // The remaining kinds, such as clefs and plain barlines, have only the common keys.
    default:
      break;
  }
  return out;
}

// Numbers the beam groups over the whole event array first, since EventJson needs the number of
// each event. Then it follows the index ranges from line to bar to event and divides the lines
// into pages.
json LayoutJson(const NotationLayout& layout) {
  // Beam groups numbered in order, per staff.
  std::vector<int> beamGroup(layout.sgEventHandle.size(), -1);
  int groups = 0;
  for (size_t i = 0; i < layout.sgEventHandle.size(); ++i) {
    const NotationEvent& e = layout.sgEventHandle[i];
    // Only the first chord of a beam opens a group: beamed to the next but not to the previous.
    // Later chords get their number from the inner loop, so no beam is counted twice.
    if (e.kind != NotationKind::Chord || !(e.flags & NotationFlag::BeamedToNext) ||
        (e.flags & NotationFlag::BeamedToPrevious))
      continue;
    const int group = groups++;
    const uint16_t staff = e.flags & NotationFlag::LowerStaff;
    beamGroup[i] = group;
    // Events of the two staves are interleaved, so rests, other kinds and the other staff's chords
    // are passed over. If upper chords 3, 5 and 6 are beamed and 4 is a lower chord, then 3, 5 and
    // 6 share a group and 4 is left alone.
    for (size_t j = i + 1; j < layout.sgEventHandle.size(); ++j) {
      const NotationEvent& next = layout.sgEventHandle[j];
      if (next.kind != NotationKind::Chord || (next.flags & NotationFlag::LowerStaff) != staff) continue;
      if (!(next.flags & NotationFlag::BeamedToPrevious)) break;
      beamGroup[j] = group;
      // The last chord of the beam is numbered before the search stops.
      if (!(next.flags & NotationFlag::BeamedToNext)) break;
    }
  }
  const NotationVerticalMetrics& v = layout.vertical;
  json lines = json::array();
  for (const NotationLine& line : layout.sgLineHandle) {
    json bars = json::array();
    for (int b = line.firstBar; b < line.firstBar + line.barCount; ++b) {
      const NotationBar& bar = layout.sgBarHandle[static_cast<size_t>(b)];
      json events = json::array();
      // Start values that any shown event replaces. If none does, the bar's x0 and x1 are written
      // as 0.
      int x0 = INT32_MAX, x1 = INT32_MIN;
      for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount; ++i) {
        const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
        events.push_back(EventJson(layout, e, beamGroup[static_cast<size_t>(i)]));
        // Hidden events are listed above but must not widen the bar's range. A shown one at x 100
        // with leftSpace 12 and width 20 spans 88 to 120.
        if (e.flags & (NotationFlag::NotShownInLine | NotationFlag::NeverShown)) continue;
        x0 = std::min(x0, e.x - e.leftSpace);
        x1 = std::max(x1, e.x + e.width);
      }
      bars.push_back({{"index", b},
                      {"time", bar.time},
                      {"beats", bar.beats},
                      {"x0", x0 == INT32_MAX ? 0 : x0},
                      {"x1", x1 == INT32_MIN ? 0 : x1},
                      {"widthAsFirst", bar.widthAsFirst},
                      {"widthInside", bar.widthInside},
                      {"events", events}});
    }
    lines.push_back({{"time", line.time},
                     {"firstBar", line.firstBar},
                     {"barCount", line.barCount},
                     {"visibleEvents", line.visibleEvents},
                     {"spacingSlots", line.spacingSlots},
                     {"extraPerGap", line.extraPerGap},
                     {"extraRemainder", line.extraRemainder},
                     {"bars", bars}});
  }
  json pages = json::array();
  // At least one line per page, since a step of 0 would keep the loop below from ending.
  const int perPage = std::max(1, v.linesPerPage);
  for (size_t first = 0; first < layout.sgLineHandle.size(); first += static_cast<size_t>(perPage)) {
    // The last page takes what is left: 7 lines at 3 per page give counts of 3, 3 and 1.
    const size_t count = std::min(layout.sgLineHandle.size() - first, static_cast<size_t>(perPage));
    pages.push_back({{"firstLine", first}, {"lineCount", count}});
  }
  return {{"staffType", layout.staffType},
          {"staffTracks", layout.staffTracks},
          {"leftMargin", layout.leftMargin},
          {"lineWidth", layout.lineWidth},
          {"minimumWidth", layout.minimumWidth},
          {"vertical",
           {{"staffStep", v.staffStep},
            {"lineDistance", v.lineDistance},
            {"aboveUpper", v.aboveUpper},
            {"belowUpper", v.belowUpper},
            {"aboveLower", v.aboveLower},
            {"belowLower", v.belowLower},
            {"staffGap", v.staffGap},
            {"staffDistance", v.staffDistance},
            {"systemGap", v.systemGap},
            {"firstStaffTop", v.firstStaffTop},
            {"linePitch", v.linePitch},
            {"pageBottom", v.pageBottom},
            {"linesPerPage", v.linesPerPage},
            {"minimumHeight", v.minimumHeight}}},
          {"pages", pages},
          {"lines", lines}};
}

// Checks all arguments before opening the log or loading anything. Once the piece is loaded, each
// way out must pass through DisposePiece.
int RunNotation(const std::vector<std::string>& args) {
  std::string file, logFile, display;
  int32_t size = 0, width = 1024, height = 768;
  // Without --screen the window may grow as far as the music needs: no fall-back for the screen.
  int32_t screenWidth = 1 << 24, screenHeight = 1 << 24;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option given last without its value matches none of the option branches, and its leading
    // dash sends it to Usage.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--display" && hasValue) {
      display = args[++i];
    } else if (arg == "--size" && hasValue) {
      const std::string& word = args[++i];
      // These numbers index kSizes below, so the two must agree; -1 marks an unknown word.
      size = word == "small" ? 0 : word == "medium" ? 1 : word == "large" ? 2 : -1;
      if (size < 0) return Usage();
    } else if (arg == "--width" && hasValue) {
      if (!ParseInteger(args[++i], 100, 30000, width)) return Usage();
    } else if (arg == "--height" && hasValue) {
      if (!ParseInteger(args[++i], 100, 30000, height)) return Usage();
    } else if (arg == "--screen" && hasValue) {
      const std::string& value = args[++i];
      // "1920x1080" is split at index 4 into 1920 and 1080.
      const size_t x = value.find('x');
      if (x == std::string::npos || !ParseInteger(value.substr(0, x), 100, 100000, screenWidth) ||
          !ParseInteger(value.substr(x + 1), 100, 100000, screenHeight))
        return Usage();
    } else if (arg == "--log" && hasValue) {
      logFile = args[++i];
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();
  if (!OpenCommandLog("notation", logFile)) return kExitFailure;

  std::unique_ptr<Piece> piece;
  // The callback answers yes to the loader's question whether to proceed, as there is nobody to
  // ask here.
  const LoadResult result =
      LoadStandardMidiFile(FileSpec::ForPath(file), piece, [](const std::string&) { return true; });
  if (result.code != kLoadOk) {
    LogFlush();
    // Message numbers follow the result code, so code 2 looks up 6005. The fixed text stands in
    // when there is no such string.
    const char* message = GetString(6003 + result.code);
    std::fprintf(stderr, "%s\n", message ? message : "The file could not be loaded.");
    return kExitFailure;
  }
  piece->sendConcludingMidi = false;  // the CLI sends nothing anywhere
  MusicTimeInspectOptions choice;
  choice.display = display;
  std::string error;
  if (!PrepareMusicTimeInspection(*piece, choice, error)) {
    LogFlush();
    std::fprintf(stderr, "sonaverde-cli notation: %s\n", error.c_str());
    DisposePiece(piece);
    return kExitFailure;
  }

  GlobalSettings settings;
  settings.notationSize = size;
  NotationWindow window;
  window.clientWidth = width;
  window.clientHeight = height;
  // The screen is never smaller than the window: --width 2000 with --screen 1024x768 gives a
  // screen width of 2000.
  window.screenWidth = std::max(width, screenWidth);
  window.screenHeight = std::max(height, screenHeight);
  std::vector<int> messages;
  NotationHooks hooks;
  // Messages are collected for the JSON instead of being shown. The list is captured by reference,
  // so it must outlive the hooks.
  hooks.showMessage = [&messages](int id) { messages.push_back(id); };
  NotationView view;
  const bool laidOut = view.SetUpNotation(piece.get(), settings, window, hooks);
  LogFlush();

  json out;
  out["file"] = TextAsUtf8(file);
  out["result"] = laidOut ? "notation" : "pianoRoll";
  json shown = json::array();
  for (int id : messages) {
    const char* text = GetString(id);
    shown.push_back({{"id", id}, {"text", text ? text : ""}});
  }
  out["messages"] = shown;
  static constexpr const char* kSizes[] = {"small", "medium", "large"};
  out["size"] = kSizes[ClampNotationSize(settings.notationSize)];
  out["window"] = {{"width", window.clientWidth}, {"height", window.clientHeight}};
  if (laidOut) {
    const json layout = LayoutJson(view.layout());
    // The layout's keys are copied one by one to stand at the top level, beside file and window,
    // in their own order.
    for (auto it = layout.begin(); it != layout.end(); ++it) out[it.key()] = it.value();
  }
  // Bytes that are still not valid UTF-8 are replaced; the default handler would throw.
  std::cout << out.dump(1, ' ', false, json::error_handler_t::replace) << std::endl;
  DisposePiece(piece);
  // Without a layout the JSON is still printed, with its messages and the result "pianoRoll", but
  // the exit code reports failure.
  return laidOut ? kExitOk : kExitFailure;
}

// Initialising this constant registers the command at program start; its value is not read here.
const bool registered = RegisterCliCommand({"notation", kUsage, &RunNotation});

}  // namespace
