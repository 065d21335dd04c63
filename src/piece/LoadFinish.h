// The last steps of loading a piece: markers and loop points, and the muted accompaniment.
#pragma once

#include "piece/Piece.h"

// Automatic quantization of the display tracks not examined before, as loading runs it and as a
// new choice of display tracks must. True when a track was examined; the markers' times then
// belong on the new grids (QuantizeMarkerTimes).
bool AutoQuantizeNewDisplayTracks(Piece& piece);

// Moves every marker but the Quantization markers onto the grid of its own track, from the time it
// was read at.
void QuantizeMarkerTimes(Piece& piece);

// Runs once the reader has built the beat grid. Returns a reader code (0 on success).
int FinishLoadedPiece(Piece& piece);
