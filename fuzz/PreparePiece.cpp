// libFuzzer target: any bytes, loaded as a piece and then prepared for the follower exactly as
// opening a piece does: the staff notes of the solo part, its quantization, the score, the wait-for
// and special-signal points submitted to a signed-in follower. Loading alone is fuzzed by LoadPiece;
// this one finds what the later steps make of what the reader lets through, above all inputs that
// make them slow (scripts/fuzz gives each run a short time limit, fuzz/PreparePiece.options).
// The session's own start, open and stop are used, so the sequence is the program's.
#include <cstdint>
#include <memory>
#include <string>

#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/FileSource.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "playback/Session.h"

#define FUZZ_TARGET_NAME "PreparePiece"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetAllState();
  LogToFile("");  // after the reset, which leaves the log unconfigured
  CHECK(StartProgram());

  MemoryFileSource source(data, size);
  std::unique_ptr<Piece> piece;
  const LoadResult result = LoadStandardMidiFile(FileSpec{"/fuzz/input.mid", "input.mid"}, piece, source,
                                                 [](const std::string&) { return true; });
  if (result.code == kLoadOk) {
    CHECK(piece != nullptr);
    piece->sendConcludingMidi = false;  // nothing is connected to send it to
    const int opened = OpenPiece(std::move(piece));
    // The follower may refuse a piece (9); it must never be left half open.
    CHECK(opened == 0 || opened == 9);
  }
  StopProgram();
  return 0;
}
