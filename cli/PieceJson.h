// A loaded piece as JSON, as `sonaverde-cli inspect` prints it. Header-only: the piece library does
// not depend on the JSON library; the CLI and the tests, which both link it, include this.
#pragma once

#include <climits>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "piece/TempoMap.h"
#include "platform/TextEncoding.h"
#include "resources/Strings.h"
#include "shared/Names.h"

namespace piece_json {

// Keys in the order written, so the output reads like the piece.
using json = nlohmann::ordered_json;

// A float setting as the decimal it was written as (0.7, not 0.699999988).
inline double Decimal(float value) { return std::stod(std::to_string(value)); }

// A file's text as a JSON string. The file's bytes need not be UTF-8 (see TextAsUtf8).
inline json Text(const std::string& bytes) { return json(TextAsUtf8(bytes)); }

inline json NullOrText(const std::string& text) { return text.empty() ? json(nullptr) : Text(text); }

// The lists that grow with the file (a piece may hold tens of thousands of tracks or hundreds of
// thousands of tempo changes), made one entry at a time: PieceJson gathers them, and WriteJson
// streams them, so inspect never holds a large piece's whole JSON.
using EntryProc = std::function<void(json&& entry)>;

inline void ForEachTrackJson(const Piece& piece, const EntryProc& take) {
  const std::vector<std::string> names = GetTrackNames(&piece);
  for (int i = 0; i < piece.numberOfTracks; ++i) {
    const TrackData& track = piece.trackDataHandle[i];
    int notes = 0;
    for (const MidiEvent& event : track.midiDataHandle) notes += GetStatusType(event) == 0x90;
    take({{"index", i},
          {"name", NullOrText(track.trackNameHandle)},
          {"displayName", Text(i < static_cast<int>(names.size()) ? names[i] : std::string())},
          {"customName", NullOrText(track.customNameHandle)},
          {"nameToUse", track.nameToUse},
          {"channel", track.channel},
          {"fileChannel", track.fileChannel},
          {"events", track.midiDataHandle.size()},
          {"notes", notes},
          {"play", track.play},
          {"volume", track.volume},
          {"initialProgram", track.initialProgram},
          {"initialBankMSB", track.initialBankMSB},
          {"initialBankLSB", track.initialBankLSB},
          {"autoQuantized", track.autoQuantized}});
  }
}

inline void ForEachTempoJson(const Piece& piece, const EntryProc& take) {
  MillisecondsCursor toMs(piece.temposHandle, piece.division);
  for (const TempoEntry& t : piece.temposHandle) {
    if (t.clicks == INT32_MAX) continue;  // the sentinel
    take({{"clicks", t.clicks},
          {"usecs", t.usecs},
          {"microsecondsPerQuarter", t.microsecondsPerQuarter},
          {"ms", toMs(t.clicks)}});
  }
}

inline void ForEachMeterJson(const Piece& piece, const EntryProc& take) {
  for (const MeterEntry& m : piece.metersHandle) {
    if (m.clicks == INT32_MAX) continue;
    take({{"clicks", m.clicks},
          {"ms", m.time},
          {"numerator", m.numerator},
          {"denominatorPower", m.denominatorPower}});
  }
}

inline void ForEachKeyJson(const Piece& piece, const EntryProc& take) {
  for (const KeySignatureEntry& k : piece.keySignatureHandle)
    take({{"clicks", k.clicks}, {"ms", k.time}, {"sharps", k.sharpsFlats}, {"minor", k.minor}});
}

inline void ForEachMarkerJson(const Piece& piece, const EntryProc& take) {
  for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) {
    const char* name = MarkerKindName(m->kind);
    json marker = {{"kind", name ? json(name) : json(m->kind)},
                   {"time", m->time},
                   {"unquantizedTime", m->unquantizedTime},
                   {"endTime", m->endTime},
                   {"args", m->args}};
    if (m->kind == MarkerKind::TextComment) marker["text"] = Text(m->text);
    take(std::move(marker));
  }
}

// The long lists by their keys in the piece's object.
struct LongList {
  const char* key;
  void (*forEach)(const Piece&, const EntryProc&);
};
inline constexpr LongList kLongLists[] = {{"tracks", &ForEachTrackJson},
                                          {"tempos", &ForEachTempoJson},
                                          {"meters", &ForEachMeterJson},
                                          {"keys", &ForEachKeyJson},
                                          {"markers", &ForEachMarkerJson}};

inline json Gathered(const Piece& piece, void (*forEach)(const Piece&, const EntryProc&)) {
  json list = json::array();
  forEach(piece, [&](json&& entry) { list.push_back(std::move(entry)); });
  return list;
}

// The piece's object with each long list left null, in its place among the keys (see WriteJson).
inline json PieceJsonWithoutLongLists(const Piece& piece, const LoadResult& result) {
  json out;
  out["result"] = result.code;
  out["askedProceed"] = result.askedProceed;
  out["format"] = result.format;
  out["division"] = piece.division;
  out["numberOfTracks"] = piece.numberOfTracks;
  out["endTime"] = piece.endTime;
  out["firstNoteTime"] = piece.firstNoteTime;
  out["sequenceName"] = NullOrText(piece.sequenceNameHandle);
  out["title"] = Text(GetTitle(&piece));
  out["tracks"] = nullptr;
  out["tempos"] = nullptr;
  out["meters"] = nullptr;
  out["keys"] = nullptr;

  json resets = json::array();
  if (piece.sawGMReset) resets.push_back("GM");
  if (piece.sawGM2Reset) resets.push_back("GM2");
  if (piece.sawGSReset) resets.push_back("GS");
  if (piece.sawXGReset) resets.push_back("XG");
  out["sysex"] = {{"count", piece.sysExTrackHandle.size()},
                  {"resets", resets},
                  {"firstMusical", piece.firstMusicalSysEx},
                  {"firstConcluding", piece.firstConcludingSysEx}};

  out["displayTracks"] = {piece.displayTrack[0], piece.displayTrack[1]};
  out["followTracks"] = {piece.followTrack[0], piece.followTrack[1]};
  out["trackMap"] = TrackMap(piece);

  out["markers"] = nullptr;

  out["points"] = {{"waitFor", piece.originalWaitForPointsHandle},
                   {"rehearsal", piece.originalRehearsalPointsHandle},
                   {"specialSignal", piece.originalSpecialSignalPointsHandle},
                   {"restoreTempo", piece.originalRestoreTempoPointsHandle}};
  out["loop"] = {piece.loopStartPoint, piece.loopEndPoint};

  json dontTranspose = json::array();
  for (bool flag : piece.dontTransposeChannel) dontTranspose.push_back(flag);
  out["settings"] = {{"volume", piece.volume},
                     {"tempo", piece.tempo},
                     {"customTitleHandle", NullOrText(piece.customTitleHandle)},
                     {"nameToUse", piece.nameToUse},
                     {"trackDefaultNameType", piece.trackDefaultNameType},
                     {"useCustomKeySignature", piece.useCustomKeySignature},
                     {"customKeySignature", piece.customKeySignature},
                     {"barNumbering", piece.barNumbering},
                     {"transposeKeyboardPlays", piece.transposeKeyboardPlays},
                     {"transposeKeyboardSounds", piece.transposeKeyboardSounds},
                     {"transposeAccompaniment", piece.transposeAccompaniment},
                     {"dontTransposeChannel", dontTranspose},
                     {"loopStartPoint", piece.loopStartPoint},
                     {"loopEndPoint", piece.loopEndPoint},
                     {"tempoSensitivity", Decimal(piece.tempoSensitivity)},
                     {"maximumTempo", Decimal(piece.maximumTempo)},
                     {"minimumTempo", Decimal(piece.minimumTempo)},
                     {"sendConcludingMidi", piece.sendConcludingMidi}};
  return out;
}

inline json PieceJson(const Piece& piece, const LoadResult& result) {
  json out = PieceJsonWithoutLongLists(piece, result);
  for (const LongList& list : kLongLists) out[list.key] = Gathered(piece, list.forEach);
  return out;
}

// `text` (a value dumped with indent 2 at the outermost level) indented by `spaces` more.
inline void WriteIndented(std::ostream& os, const std::string& text, int spaces) {
  const std::string margin(static_cast<size_t>(spaces), ' ');
  size_t from = 0;
  for (size_t newline; (newline = text.find('\n', from)) != std::string::npos; from = newline + 1)
    os.write(text.data() + from, static_cast<std::streamsize>(newline + 1 - from)) << margin;
  os.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
}

inline std::string Dumped(const json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

// Writes `out` (from PieceJsonWithoutLongLists, perhaps with more keys) as out.dump(2) would write
// it with its long lists in place, each list made and written one entry at a time.
inline void WriteJson(std::ostream& os, const json& out, const Piece& piece) {
  os << '{';
  bool firstKey = true;
  for (const auto& item : out.items()) {
    os << (firstKey ? "\n  " : ",\n  ") << Dumped(json(item.key())) << ": ";
    firstKey = false;
    const LongList* list = nullptr;
    for (const LongList& l : kLongLists)
      if (item.value().is_null() && item.key() == l.key) list = &l;
    if (!list) {
      WriteIndented(os, Dumped(item.value()), 2);
      continue;
    }
    bool firstEntry = true;
    os << '[';
    list->forEach(piece, [&](json&& entry) {
      os << (firstEntry ? "\n    " : ",\n    ");
      firstEntry = false;
      WriteIndented(os, Dumped(entry), 4);
    });
    os << (firstEntry ? "]" : "\n  ]");
  }
  os << (firstKey ? "}" : "\n}");
}

// What a failed load prints: its code, whether the question was asked, and the user's message.
inline json LoadErrorJson(const LoadResult& result) {
  json out = {{"result", result.code}, {"askedProceed", result.askedProceed}};
  if (result.code != kLoadUserCancelled)
    if (const char* message = GetString(6003 + result.code)) out["message"] = message;
  return out;
}

}  // namespace piece_json
