// Automatic quantization: examines a track's note onsets beat by beat and writes Quantization
// region markers that give each passage the coarsest duplet or triplet grid fitting its notes.
// Run by the loader and the notation layout for display tracks not yet examined.
#pragma once

#include <cstdint>

#include "piece/Piece.h"

// Sets the track's autoQuantized flag and the piece's settingsChanged. A track that already has
// Quantization markers is only flagged. False (nothing done) for a track that does not exist.
bool AutoQuantize(Piece& piece, int32_t track);
