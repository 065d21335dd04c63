// Program-wide values the marker rules and the views share.
#pragma once

#include <cstdint>

// The solo tracks assigned to the right and left hand (-1 = none). Written by SetRightLeftHands on
// the user-interface thread (loading, score submission); read by marker edits and the views.
extern int16_t gRightHandTrack;
extern int16_t gLeftHandTrack;

// Staff arrangement of the notation: 0 two staffs (treble and bass), 1 one treble staff, 2 one
// bass staff. Decided by the notation layout (DecideStaffType); read by MarkIgnoredMarkers, the
// drawing and the piano roll. User-interface thread.
extern int16_t gStaffType;

// Back to the start-up values (no hands, two staffs).
void ResetMarkerGlobals();
