// libFuzzer target: any bytes, loaded as a piece from memory exactly as a file from disk would be.
// "Proceed?" is answered yes (so the reader goes as far as it can), the log stays off, and every piece
// that loads must hold together as the reader's tests require it (tests/piece/LoadedPieceChecks.h):
// lists in time order, sentinels in place, every time within 0..endTime, track references inside the
// piece, display tracks that exist and hold notes. A failed load must leave no piece behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/piece/LoadedPieceChecks.h"
#include "app/Logging.h"
#include "piece/FileSource.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "piece/PieceGlobals.h"

namespace {

[[noreturn]] void Fail(const char* condition, int line) {
  std::fprintf(stderr, "LoadPiece: invariant failed at line %d: %s\n", line, condition);
  std::abort();
}

#define CHECK(condition)                          \
  do {                                            \
    if (!(condition)) Fail(#condition, __LINE__); \
  } while (0)

}  // namespace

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
  if (const char* broken = BrokenLoadedPieceInvariant(*piece)) Fail(broken, __LINE__);
  DisposePiece(piece);
  CHECK(piece == nullptr);
  return 0;
}
