// The marker model: which nodes of a piece's marker list are in force (ignored flags, region
// pairing) and the look-ups other parts use (ignore-soloist ranges, enharmonic spellings, tempo
// regions, the hands). Markers from a file can be anything; inconsistent ones are logged and left
// without effect. User-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "piece/Piece.h"

constexpr int16_t kMarkerIgnored = 1;  // SVRMarker::flags bit 0

bool IsRegionKind(int32_t kind);
// The fewest arguments a node of the kind needs to take part in the rules: 3 for Crescendo,
// Octave and Tempo, 2 for every other kind.
size_t MinimumMarkerArgs(int32_t kind);
// A region's opening node carries endTime >= 0; its closing node -1.
inline bool IsBeginNode(const SVRMarker& m) { return m.endTime >= 0; }
inline bool IsIgnored(const SVRMarker& m) { return (m.flags & kMarkerIgnored) != 0; }
// The kind's name as the log and the program show it ("Unknown (%d)" for other codes).
std::string MarkerLogName(int32_t kind);

// Recomputes every ignored flag: removes zero-length regions, ignores identical markers at one
// time (an end and a begin that join, a tempo replaced by a new one), and clef regions that only
// repeat the staff's own clef. Tracks a and b are the tracks on the upper and lower staff.
void MarkIgnoredMarkers(Piece& piece, int32_t a, int32_t b);

// Sets every region begin's endTime to the time of its matching end (for Tempo, of the next tempo
// marker of the same tracks).
void SetSVRRegionMarkerEndTimes(Piece& piece);

// Whether `time` lies in a DontFollowTrack range of `track`.
bool IsInIgnoreSoloistRange(const Piece& piece, int32_t track, int32_t time);

// The letter (0 = C ... 6 = B, -1 and 7 beyond) an Enharmonic region covering `time` chooses for
// pitch class 0..11, or false when no region overrides the key signature there.
bool CheckEnharmonic(const Piece& piece, int32_t time, int pitchClass, int* letter);

// Tempo factor of the Tempo region covering `time` (third argument / 100), else 1.0.
float MarkerTempo(const Piece& piece, int32_t time);

// The track the right hand plays: with two display tracks the one whose note-ons have the higher
// mean pitch (the first on equal means).
int32_t GetRightHandPart(const Piece& piece);
// gRightHandTrack and gLeftHandTrack for the piece (both -1 without one).
void SetRightLeftHands(const Piece* piece);
// The track is one of the piece's follow tracks (the second only when set).
bool isSoloTrack(int32_t track, const Piece& piece);
// The earliest start at or after `time` among the notes of the two solo staves, or -1.
int32_t FindNextNoteTime(const Piece& piece, int32_t time);

// Which point markers the views show while following. The caller passes the transport and
// following state: playAndFollow is gAction == PlayingSmart; mode the following mode (0 Learn,
// 1 Jam, 2 Perform).
bool ShowSpecialMarkersForLearning(const Piece* piece, bool playAndFollow, int mode,
                                   bool specialSignalDefined);
bool ShowSpecialMarkersForJamming(const Piece* piece, bool playAndFollow, int mode, bool jamObserveMarkers,
                                  bool specialSignalDefined);
