// A loaded piece as JSON, as `sonaverde-cli inspect` prints it. Header-only: the piece library does
// not depend on the JSON library; the CLI and the tests, which both link it, include this.
#pragma once

#include <climits>
#include <nlohmann/json.hpp>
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

inline json TracksJson(const Piece& piece) {
  json tracks = json::array();
  const std::vector<std::string> names = GetTrackNames(&piece);
  for (int i = 0; i < piece.numberOfTracks; ++i) {
    const TrackData& track = piece.trackDataHandle[i];
    int notes = 0;
    for (const MidiEvent& event : track.midiDataHandle) notes += GetStatusType(event) == 0x90;
    tracks.push_back({{"index", i},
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
  return tracks;
}

inline json PieceJson(const Piece& piece, const LoadResult& result) {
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
  out["tracks"] = TracksJson(piece);

  json tempos = json::array();
  MillisecondsCursor toMs(piece.temposHandle, piece.division);
  for (const TempoEntry& t : piece.temposHandle) {
    if (t.clicks == INT32_MAX) continue;  // the sentinel
    tempos.push_back({{"clicks", t.clicks},
                      {"usecs", t.usecs},
                      {"microsecondsPerQuarter", t.microsecondsPerQuarter},
                      {"ms", toMs(t.clicks)}});
  }
  out["tempos"] = tempos;

  json meters = json::array();
  for (const MeterEntry& m : piece.metersHandle) {
    if (m.clicks == INT32_MAX) continue;
    meters.push_back({{"clicks", m.clicks},
                      {"ms", m.time},
                      {"numerator", m.numerator},
                      {"denominatorPower", m.denominatorPower}});
  }
  out["meters"] = meters;

  json keys = json::array();
  for (const KeySignatureEntry& k : piece.keySignatureHandle)
    keys.push_back({{"clicks", k.clicks}, {"ms", k.time}, {"sharps", k.sharpsFlats}, {"minor", k.minor}});
  out["keys"] = keys;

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

  json markers = json::array();
  for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) {
    const char* name = MarkerKindName(m->kind);
    json marker = {{"kind", name ? json(name) : json(m->kind)},
                   {"time", m->time},
                   {"unquantizedTime", m->unquantizedTime},
                   {"endTime", m->endTime},
                   {"args", m->args}};
    if (m->kind == MarkerKind::TextComment) marker["text"] = Text(m->text);
    markers.push_back(marker);
  }
  out["markers"] = markers;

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

// What a failed load prints: its code, whether the question was asked, and the user's message.
inline json LoadErrorJson(const LoadResult& result) {
  json out = {{"result", result.code}, {"askedProceed", result.askedProceed}};
  if (result.code != kLoadUserCancelled)
    if (const char* message = GetString(6003 + result.code)) out["message"] = message;
  return out;
}

}  // namespace piece_json
