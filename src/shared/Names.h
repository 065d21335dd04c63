// How the program names things: the piece's title, its file name, each track, notes; the number check
// of dialog fields; and the code-to-text tables of log lines and dialogs.
//
// All functions are pure reads of their arguments (the piece is not changed) and may be called from
// the user-interface thread; the name tables are constant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "piece/Piece.h"

// Track naming types, the piece's trackDefaultNameType (dialog strings 5240-5244).
constexpr int kTrackNamesFromFile = 0;
constexpr int kTrackNamesGM = 1;
constexpr int kTrackNamesXG = 2;
constexpr int kTrackNamesGS = 3;
constexpr int kTrackNamesGM2 = 4;

constexpr uint8_t kNoProgram = 255;  // a track's initialProgram when it has no program change
constexpr int kDrumChannel = 9;

// The file name without a MIDI extension: blanks stripped; an extension of more than three letters that
// begins with ".mid" (any case: .mid, .MID, .midi) is cut; blanks stripped again.
std::string GetPieceFilename(const FileSpec& fileSpec);

// The piece's display title ("" without a piece): with nameToUse 1 the sequence name, with 2 the
// custom title; a text that is empty after stripping, or reads "untitled" in any case, and nameToUse 0
// give the file name instead.
std::string GetTitle(const Piece* piece);

// A track's display name ("" without a piece or for an index that is not a track of the piece),
// named by the piece's trackDefaultNameType.
std::string GetTrackName(const Piece* piece, int trackIndex);

// Track k's name among the first n of `tracks` under a naming type (0 file, 1 GM, 2 XG, 3 GS, 4 GM2; a
// track whose nameToUse is set uses its custom name). A track without a program change takes the
// patch of the first other track on its output channel that has one; drum tracks (channel 9) are
// named after the drum kits or "Percussion"; a track that gets no name is "(Track k+1)".
std::string GetTrackName2(int trackIndex, const std::vector<TrackData>& tracks, int numberOfTracks,
                          int nameType);
// GetTrackName of every track of the piece, in track order, with one walk over the tracks for the
// patches (GetTrackName2 walks them for each track: quadratic over a piece's many tracks).
std::vector<std::string> GetTrackNames(const Piece* piece);

// Note name and octave, note 60 = "C5". Sharps unless a piece is given whose first key signature is
// minor or has flats; a piece without key signatures counts as C major.
std::string NoteToString(int note, const Piece* piece);

// Whether `text` is an acceptable integer, which is stored in `value`: blanks only before the first
// digit, one sign before any digit when allowSign, at most nine digits. An empty text, or one without
// digits (blanks and a sign), returns allowEmpty with value 0. A refused text leaves value 0.
bool VerifyNumberString(const std::string& text, int32_t& value, bool allowSign, bool allowEmpty);

// Removes leading and trailing blanks (spaces and tabs) in place.
void StripLeadingAndTrailingBlanks(std::string& text);

// {code, text} tables ended by an entry with a negative code.
struct NameTableEntry {
  int code;
  const char* text;
};

extern const NameTableEntry MarkerName[];
extern const NameTableEntry ResolutionName[];
extern const NameTableEntry TupletName[];
extern const NameTableEntry ActionName[];
extern const NameTableEntry FollowingModeName[];

// The text of `code` in `table`, or "Unknown (code)". Returned by value, so unlike a shared buffer it
// stays valid however many calls follow.
std::string Val2Name(int code, const NameTableEntry* table);
