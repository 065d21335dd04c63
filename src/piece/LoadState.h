// What the reader's steps share while one file loads (not part of the piece). Internal to piece/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "piece/Piece.h"

struct LoadState {
  // "SVRSetting " seen in the preliminary pass: the legacy block is then dropped.
  bool fileHasSVRSettings = false;
  // Display 0, display 1, follow 0, follow 1 as given by settings; -2 = not given.
  std::array<int32_t, 4> givenTracks{-2, -2, -2, -2};
  // Per track: the channel was set by a setting or the legacy block, so the first channel event
  // does not set it.
  std::vector<bool> channelFixed;
  // Point-marker positions in clicks, in the order wait-for, rehearsal, special signal, restore
  // tempo; their room was counted in the preliminary pass.
  std::array<std::vector<int32_t>, 4> pointClicks;
  // Where new marker nodes are appended (the end of piece.markerList).
  std::unique_ptr<SVRMarker>* markerTail = nullptr;
};

enum PointList : int {
  kWaitForPoints = 0,
  kRehearsalPoints = 1,
  kSpecialSignalPoints = 2,
  kRestoreTempoPoints = 3
};

// Big-endian fields, of the file's chunks and of the legacy block.
inline uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Names and titles read from a file keep at most this many characters.
constexpr size_t kNameLimit = 255;

constexpr std::string_view kSettingPrefix = "SVRSetting ";
constexpr std::string_view kMarkerPrefix = "SVRMarker ";
// A legacy settings block follows these bytes in a sequencer-specific meta event.
constexpr std::array<uint8_t, 5> kVornPrefix = {0x00, 0x01, 0x21, 0x04, 0x00};

// The point list a marker kind fills, or -1 for the other kinds.
int PointListOfMarkerKind(int32_t kind);
// The kind whose name begins the text (ignoring case, followed by a blank), or 0.
int32_t LookUpMarkerKind(std::string_view text);

// One "SVRSetting " event (text after the prefix) at `clicks`, applied to the piece.
void ApplySettingEvent(Piece& piece, LoadState& state, int32_t clicks, std::string_view text);
// One "SVRMarker " event (text after the prefix) at `clicks`: its nodes go to the end of the marker
// list, a point marker's clicks to its point list.
void ApplyMarkerEvent(LoadState& state, int32_t clicks, std::string_view text);
// Chooses the display and follow tracks from the settings, the legacy block, a keyboard-channel meta
// event or the tracks themselves; trackMap lists the tracks that hold events. Returns 0, or 7 when
// no track can be shown.
int ChooseDisplayTracks(Piece& piece, const std::array<int32_t, 4>& given, bool& vornLoaded, bool& yamahaFlag,
                        const std::vector<int>& trackMap);
// Applies the copied legacy block; true on success. The block is released in every case.
bool LoadVornFileSettings(Piece& piece);
