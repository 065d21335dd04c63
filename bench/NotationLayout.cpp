// The notation layout of a two-staff piano piece: a full layout (notes, bars, lines, page), a
// re-breaking for a new window width, and the layout's memory for 3,000 and 30,000 notes.
#include "notation/NotationLayout.h"

#include <benchmark/benchmark.h>

#include "../tests/support/PieceBuilder.h"
#include "notation/NotationView.h"
#include "shared/Markers.h"
#include "time/AutoQuantize.h"

namespace {

// 4/4 at 500 ms a beat, sixteenths and eighths in the right hand, chords on the beat in the left,
// a little unevenness: about `notes` notes on two staffs.
std::unique_ptr<Piece> PianoPiece(int notes) {
  auto f = PieceBuilder::AsLoaded(2);
  unsigned jitter = 12345;
  // A fixed seed makes every run lay out the same piece. The offset is a remainder of 0 to 8 less
  // 4, so -4 to 4 ms.
  auto wobble = [&jitter] {
    jitter = jitter * 1103515245u + 12345u;
    return static_cast<int32_t>((jitter >> 16) % 9) - 4;
  };
  int made = 0;
  // The count is tested only between beats, so the last beat can overshoot. Even beats add 4 + 2
  // notes and odd beats 2 + 2, ten per pair, so 3,000 and 30,000 are met exactly.
  for (int beat = 0; made < notes; ++beat) {
    const int32_t b = beat * 500;
    const int perBeat = beat % 2 == 0 ? 4 : 2;
    for (int i = 0; i < perBeat; ++i) {
      const int32_t on = std::max(0, b + i * 500 / perBeat + wobble());
      // Ending 20 ms short keeps neighbours apart despite the wobble: sixteenths start at least
      // 125 - 8 = 117 ms apart and last 105.
      f.note(0, on, on + 500 / perBeat - 20, 67 + (beat * 3 + i * 5) % 17, 80);
      ++made;
    }
    const int32_t on = std::max(0, b + wobble());
    f.note(1, on, on + 480, 43 + beat % 7, 60).note(1, on, on + 480, 50 + beat % 5, 60);
    made += 2;
  }
  f.display(0, 1);
  auto piece = f.build();
  piece->keySignatureHandle.push_back({0, -2, false, 0});
  AutoQuantize(*piece, 0);
  AutoQuantize(*piece, 1);
  SetRightLeftHands(piece.get());
  return piece;
}

// Counts capacity rather than size, so spare room left by vector growth is included. Memory that
// the elements themselves may own is not.
size_t LayoutBytes(const NotationLayout& layout) {
  return layout.sgLineHandle.capacity() * sizeof(NotationLine) +
         layout.sgBarHandle.capacity() * sizeof(NotationBar) +
         layout.sgEventHandle.capacity() * sizeof(NotationEvent) +
         layout.sgNoteHandle.capacity() * sizeof(NotationNote) +
         layout.markerSlots.capacity() * sizeof(MarkerSlot) +
         (layout.staffNotes.staff[0].capacity() + layout.staffNotes.staff[1].capacity()) * sizeof(StaffNote);
}

void BM_NotationFullLayout(benchmark::State& state) {
  auto piece = PianoPiece(static_cast<int>(state.range(0)));
  GlobalSettings settings;
  NotationWindow window;
  window.clientWidth = 1200;
  size_t bytes = 0, events = 0;
  for (auto _ : state) {
    // A new view each time leaves no earlier layout to reuse; its construction and destruction are
    // timed too.
    NotationView view;
    view.SetUpNotation(piece.get(), settings, window);
    bytes = LayoutBytes(view.layout());
    events = view.layout().sgEventHandle.size();
    benchmark::DoNotOptimize(view.layout().sgLineHandle.data());
  }
  const double notes = static_cast<double>(state.range(0));
  state.counters["layoutKB"] = static_cast<double>(bytes) / 1024.0;
  state.counters["bytesPerNote"] = static_cast<double>(bytes) / notes;
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_NotationFullLayout)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_NotationRebreak(benchmark::State& state) {
  auto piece = PianoPiece(static_cast<int>(state.range(0)));
  GlobalSettings settings;
  NotationWindow window;
  window.clientWidth = 1200;
  NotationView view;
  // The first full layout stays outside the timed loop, which then reuses this view.
  view.SetUpNotation(piece.get(), settings, window);
  int round = 0;
  for (auto _ : state) {
    // Starts with 900 because the set-up above used 1200, so every pass sees a changed width.
    window.clientWidth = (++round % 2) ? 900 : 1200;
    view.SetUpNotation(piece.get(), settings, window);
    benchmark::DoNotOptimize(view.layout().sgLineHandle.data());
  }
  // Checks that the last pass took the re-breaking path, since timings of any other depth would be
  // reported under the wrong name.
  if (view.lastDepth() != NotationDepth::Rebreak) state.SkipWithError("not a re-breaking");
}
BENCHMARK(BM_NotationRebreak)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
