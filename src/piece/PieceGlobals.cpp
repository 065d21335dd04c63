/*
 * Defines the state shared around the open piece, and a reset that frees it silently.
 */
#include "piece/PieceGlobals.h"

std::unique_ptr<Piece> gPiece;
int16_t gBeatDigits = 1;
int16_t gBarDigits = 1;
std::vector<uint8_t> gSavePlaySettings;

void ResetPieceGlobals() {
  if (gPiece) gPiece->sendConcludingMidi = false;
  gPiece.reset();
  gBeatDigits = 1;
  gBarDigits = 1;
  gSavePlaySettings.clear();
}
