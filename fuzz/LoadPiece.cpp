// libFuzzer target: any bytes, loaded as a piece from memory exactly as a file from disk would be.
// "Proceed?" is answered yes (so the reader goes as far as it can), the log stays off, and every piece
// that loads must hold together as the reader's tests require it (tests/piece/LoadedPieceChecks.h):
// lists in time order, sentinels in place, every time within 0..endTime, track references inside the
// piece, display tracks that exist and hold notes. A failed load must leave no piece behind.
#include <cstdint>
#include <memory>
#include <string>

#include "../tests/piece/LoadedPieceChecks.h"
#include "app/Logging.h"
#include "piece/FileSource.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "piece/PieceGlobals.h"

#define FUZZ_TARGET_NAME "LoadPiece"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool logOff = [] {
    LogToFile("");
    return true;
  }();
  (void)logOff;
  ResetPieceGlobals();

  MemoryFileSource source(data, size);
  FileSpec fileSpec{"/fuzz/input.mid", "input.mid"};
  std::unique_ptr<Piece> piece;
  const LoadResult result =
      LoadStandardMidiFile(fileSpec, piece, source, [](const std::string&) { return true; });
  CHECK(loaded_piece_checks::InRange(result.code, kLoadOk, kLoadOutOfMemory));
  CHECK(result.code != kLoadUserCancelled && result.code != kLoadCannotOpen);
  if (result.code != kLoadOk) {
    CHECK(piece == nullptr);
    return 0;
  }
  CHECK(piece != nullptr);
  if (const char* broken = BrokenLoadedPieceInvariant(*piece))
    FuzzCheckFailed(FUZZ_TARGET_NAME, broken, __LINE__);
  DisposePiece(piece);
  CHECK(piece == nullptr);
  return 0;
}
