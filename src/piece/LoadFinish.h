// The last steps of loading a piece: markers and loop points, and the muted accompaniment.
#pragma once

#include "piece/Piece.h"

// Runs once the reader has built the beat grid. Returns a reader code (0 on success).
int FinishLoadedPiece(Piece& piece);
