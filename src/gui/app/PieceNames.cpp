#include "PieceNames.h"

#include "platform/TextEncoding.h"
#include "shared/Names.h"

// The window shows Unicode: a title from the file's bytes may be in any encoding (TextAsUtf8).
std::string PieceTitle(const Piece* piece) { return TextAsUtf8(GetTitle(piece)); }
std::string PieceFileTitle(const FileSpec& fileSpec) { return TextAsUtf8(GetPieceFilename(fileSpec)); }
