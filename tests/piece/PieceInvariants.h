// What every loaded piece must satisfy, checked with gtest expectations.
#pragma once

#include <gtest/gtest.h>

#include "LoadedPieceChecks.h"
#include "piece/Piece.h"

inline void ExpectLoadedPieceInvariants(const Piece& piece) {
  if (const char* broken = BrokenLoadedPieceInvariant(piece))
    ADD_FAILURE() << "loaded piece breaks: " << broken;
}
