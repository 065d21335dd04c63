// The piece names the windows show, kept apart from the playback headers (shared/Names.h names a
// table after the transport's ActionName).
#pragma once

#include <string>

#include "piece/Piece.h"

// As UTF-8, whatever the file's texts were written in.
std::string PieceTitle(const Piece* piece);
std::string PieceFileTitle(const FileSpec& fileSpec);
