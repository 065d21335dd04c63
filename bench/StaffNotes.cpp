// Extracting the staff notes of a 2,000-note piano piece and quantizing it: what every score
// submission does (must stay well under 5 ms), and the automatic quantization done once at load.
#include "shared/StaffNotes.h"

#include <benchmark/benchmark.h>

#include "../tests/support/PieceBuilder.h"
#include "piece/LoadFinish.h"
#include "time/AutoQuantize.h"

namespace {

// 250 beats of 4/4 at 500 ms: sixteenths in the right hand (with triplet beats every fourth bar),
// two-note chords on every half beat in the left, played with a few milliseconds of unevenness.
std::unique_ptr<Piece> PianoPiece() {
  auto f = PieceBuilder::AsLoaded(2);
  int notes = 0;
  unsigned jitter = 12345;
  auto wobble = [&jitter] {
    jitter = jitter * 1103515245u + 12345u;
    return static_cast<int32_t>((jitter >> 16) % 17) - 8;
  };
  for (int beat = 0; beat < 250; ++beat) {
    const int32_t b = beat * 500;
    const bool triplets = (beat / 4) % 4 == 3;
    const int perBeat = triplets ? 3 : 4;
    for (int i = 0; i < 4; ++i) {
      const int32_t on = std::max(0, b + (i < perBeat ? i * 500 / perBeat : 250 + i * 40) + wobble());
      f.note(0, on, on + 100, 72 + (beat + i) % 12, 80);
      ++notes;
    }
    for (int half = 0; half < 2; ++half) {
      const int32_t on = std::max(0, b + half * 250 + wobble());
      f.note(1, on, on + 230, 48 + beat % 7, 60).note(1, on, on + 230, 55 + beat % 5, 60);
      notes += 2;
    }
  }
  f.display(0, 1);
  auto piece = f.build();
  piece->originalWaitForPointsHandle = {1000, 20000, 60000, 100000};
  piece->originalRehearsalPointsHandle = {0, 16000, 32000, 64000, 96000};
  return notes == 2000 ? std::move(piece) : nullptr;
}

void BM_SubmitStaffNotes(benchmark::State& state) {
  auto piece = PianoPiece();
  AutoQuantize(*piece, 0);
  AutoQuantize(*piece, 1);
  for (auto _ : state) {
    BuildScoreStaffNotes(*piece);
    benchmark::DoNotOptimize(piece->staffHandle[0].data());
  }
  state.counters["notes"] = static_cast<double>(piece->staffHandle[0].size() + piece->staffHandle[1].size());
}
BENCHMARK(BM_SubmitStaffNotes)->Unit(benchmark::kMillisecond);

void BM_AutoQuantizeAndSubmit(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto piece = PianoPiece();
    state.ResumeTiming();
    AutoQuantize(*piece, 0);
    AutoQuantize(*piece, 1);
    BuildScoreStaffNotes(*piece);
    benchmark::DoNotOptimize(piece->staffHandle[1].data());
  }
}
BENCHMARK(BM_AutoQuantizeAndSubmit)->Unit(benchmark::kMillisecond);

// 75 minutes whose rhythm changes between eighths and triplets on every beat: automatic
// quantization writes 9,000 regions, which every later look-up of the grid meets.
void BM_LongPieceOfChangingRhythm(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto f = PieceBuilder::AsLoaded(2);
    for (int beat = 0; beat < 9000; ++beat) {
      const int n = beat % 2 ? 3 : 2;
      for (int i = 0; i < n; ++i) {
        const int32_t t = beat * 500 + i * 500 / n;
        f.note(0, t, t + 100, 70).note(1, t, t + 100, 40);
      }
    }
    auto piece = f.display(0, 1).build();
    state.ResumeTiming();
    FinishLoadedPiece(*piece);
    BuildScoreStaffNotes(*piece);
    benchmark::DoNotOptimize(piece->staffHandle[0].data());
  }
}
BENCHMARK(BM_LongPieceOfChangingRhythm)->Unit(benchmark::kMillisecond);

// 200,000 note-ons and not one note-off (a damaged or hostile file): every note's end is looked for
// and not found, which once walked the rest of the track for each note.
void BM_NoteOnsWithoutNoteOffs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto f = PieceBuilder::AsLoaded(1);
    for (int i = 0; i < 200000; ++i) f.note(0, i * 10, -1, 36 + (i * 7) % 48);
    auto piece = f.display(0, -1).build();
    state.ResumeTiming();
    BuildScoreStaffNotes(*piece);
    benchmark::DoNotOptimize(piece->staffHandle[0].data());
  }
}
BENCHMARK(BM_NoteOnsWithoutNoteOffs)->Unit(benchmark::kMillisecond);

}  // namespace
