#include "PieceNames.h"

#include "shared/Names.h"

std::string PieceTitle(const Piece* piece) { return GetTitle(piece); }
std::string PieceFileTitle(const FileSpec& fileSpec) { return GetPieceFilename(fileSpec); }
