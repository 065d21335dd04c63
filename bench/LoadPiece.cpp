// How long a Standard MIDI File takes to become a finished piece, from its bytes in memory (reading
// the file from disk is measured on its own). Targets: the 58-minute GS sound test of the shared corpus
// in under 5 ms, and a generated file of about a million events over 16 tracks in under 0.5 s.
//
//   cmake --preset release && cmake --build --preset release --target bench_LoadPiece
//   build/release/bench/bench_LoadPiece
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../examples/generator/LargePiece.h"
#include "app/Logging.h"
#include "piece/FileSource.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "piece/WriteFile.h"

namespace {

const std::string kGsSoundsPath = std::string(SONAVERDE_DATA_DIR) + "/smf-corpus/test-all-gs-sounds.mid";

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& LargePieceBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    std::string error;
    if (!EncodeStandardMidiFile(examples::LargePiece(), out, error)) out.clear();
    return out;
  }();
  return bytes;
}

// One load from memory per iteration; the piece is released outside the timed part.
void LoadFromMemory(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  LogToFile("");
  const FileSpec fileSpec{"/bench/piece.mid", "piece.mid"};
  size_t events = 0;
  for (auto _ : state) {
    MemoryFileSource source(bytes);
    std::unique_ptr<Piece> piece;
    const LoadResult result =
        LoadStandardMidiFile(fileSpec, piece, source, [](const std::string&) { return true; });
    if (result.code != kLoadOk) {
      state.SkipWithError(("load failed with code " + std::to_string(result.code)).c_str());
      break;
    }
    state.PauseTiming();
    events = 0;
    for (const TrackData& track : piece->trackDataHandle) events += track.midiDataHandle.size();
    DisposePiece(piece);
    state.ResumeTiming();
  }
  state.counters["events"] = static_cast<double>(events);
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadGsSoundsFromDisk(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> bytes = ReadFileBytes(kGsSoundsPath);
    if (bytes.empty()) {
      state.SkipWithError(("cannot read " + kGsSoundsPath).c_str());
      break;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_ReadGsSoundsFromDisk)->Unit(benchmark::kMicrosecond);

void BM_LoadGsSoundsFromMemory(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ReadFileBytes(kGsSoundsPath);
  if (bytes.empty()) {
    state.SkipWithError(("cannot read " + kGsSoundsPath).c_str());
    return;
  }
  LoadFromMemory(state, bytes);
}
BENCHMARK(BM_LoadGsSoundsFromMemory)->Unit(benchmark::kMillisecond);

// The whole road from the disk, for comparison with the two parts above.
void BM_LoadGsSoundsFromDisk(benchmark::State& state) {
  LogToFile("");
  const FileSpec fileSpec{kGsSoundsPath, "test-all-gs-sounds.mid"};
  for (auto _ : state) {
    std::unique_ptr<Piece> piece;
    const LoadResult result = LoadStandardMidiFile(fileSpec, piece, [](const std::string&) { return true; });
    if (result.code != kLoadOk) {
      state.SkipWithError(("load failed with code " + std::to_string(result.code)).c_str());
      break;
    }
    state.PauseTiming();
    DisposePiece(piece);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadGsSoundsFromDisk)->Unit(benchmark::kMillisecond);

void BM_EncodeLargePiece(benchmark::State& state) {
  const SmfFile file = examples::LargePiece();
  std::vector<uint8_t> bytes;
  std::string error;
  for (auto _ : state) {
    if (!EncodeStandardMidiFile(file, bytes, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_EncodeLargePiece)->Unit(benchmark::kMillisecond);

void BM_LoadLargePieceFromMemory(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = LargePieceBytes();
  if (bytes.empty()) {
    state.SkipWithError("cannot encode the large piece");
    return;
  }
  LoadFromMemory(state, bytes);
}
BENCHMARK(BM_LoadLargePieceFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace
