// Where Jump Ahead, Jump Back and Jump Again go (the commands are in playback/ControlsMenu.h): the
// next or previous rehearsal point, or back through the most recent start positions. UI thread.
#pragma once

#include <cstdint>

#include "piece/Piece.h"

// The targets, for a position t: the first rehearsal point after t (else the end), the last one
// before t (else 0), and the start position Jump Again goes to (-1: none recorded there).
int32_t JumpAheadTarget(const Piece& piece, int32_t t);
int32_t JumpBackTarget(const Piece& piece, int32_t t);
int32_t JumpAgainTarget(int32_t t);
