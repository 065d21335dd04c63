// The piece subsystem's globals.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "piece/Piece.h"

// The open piece, or null. Written by opening and closing pieces on the user-interface thread; read
// there and, while playing, by the play routine (which holds its own pointer for that time).
extern std::unique_ptr<Piece> gPiece;

// Display widths of the location indicator, set by the beat-grid builder at the end of loading and
// read by the control strip: gBeatDigits 1 when every meter numerator is below 10, else 2;
// gBarDigits the decimal digits (1..4) of the last bar number.
extern int16_t gBeatDigits;
extern int16_t gBarDigits;

// Each track's play flag before "mute accompaniment" cleared the non-solo ones (one byte per track;
// empty = not in use). Written at the end of loading, read when that setting is switched off.
extern std::vector<uint8_t> gSavePlaySettings;

// Back to the start-up state: no piece (disposed of without sending anything), default widths.
void ResetPieceGlobals();
