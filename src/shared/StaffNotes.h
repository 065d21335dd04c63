// Note extraction: the solo part as staff notes (quantized start and end, notated duration in
// beats and beat ticks) from the piece's display tracks, on one or two staffs. The score
// submission stores its arrays in the piece (staffHandle) for the follower, the piano roll and the
// keyboard; the notation layout builds its own. User-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "piece/Piece.h"

struct StaffNotesResult {
  std::array<std::vector<StaffNote>, 2> staff;  // staff 0 is the upper staff
};

struct GetNotesOptions {
  bool twoStaffs = false;
  bool swapStaffs = false;                   // the first display track goes to the lower staff
  bool alwaysUseSecondDisplayTrack = false;  // else only when a second follow track is set
  bool leaveOutIgnoredRanges = false;        // notes in DontFollowTrack ranges of their track
  bool keepVelocities = false;
};

// Builds the staff note arrays. Order within a staff: ascending start position, a chord by
// descending pitch (compared as signed 8-bit values), no two notes with the same position and pitch.
bool GetNotes(const Piece& piece, StaffNotesResult& result, const GetNotesOptions& options);

// The staff arrangement the notation uses for the piece (gStaffType's values): 0 two staffs when a
// second display track is set, else 1 treble or 2 bass by where the first track's notes lie.
int16_t DecideStaffType(const Piece& piece);

// Display preparation of the notation's arrays (not the follower's): notes under an Octave region
// of their staff's track move to the written pitch, and the notes of a chord share the shortest
// duration among them. A displacement that would carry a note outside 0..127 is skipped for it.
void PrepareNotesForDisplay(const Piece& piece, StaffNotesResult& notes,
                            const std::array<int32_t, 2>& staffTracks);

// What the notation layout does before laying out a full page: examines the display tracks not
// yet auto-quantized, decides gStaffType, picks the tracks of the upper and lower staff (the right
// hand, gRightHandTrack, on the upper one), brings marker flags and region ends up to date for
// them, and builds its own staff note arrays with the display preparation applied.
bool BuildNotationStaffNotes(Piece& piece, StaffNotesResult& notes, std::array<int32_t, 2>& staffTracks);

// What score submission does before handing the solo part to the follower: assigns the hands,
// brings marker flags and region ends up to date, rebuilds the piece's staffHandle arrays (the
// display tracks' notes without ignore-soloist ranges, on two staffs when a second follow track is
// set) and re-derives the working point lists.
bool BuildScoreStaffNotes(Piece& piece);
