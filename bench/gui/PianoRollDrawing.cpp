// Drawing the piano roll and the keyboard into a 1920 x 1080 offscreen image for a 2,000-note
// piece: a full repaint of each view, and one frame of scrolling during playback (the roll moved by
// one pixel, the uncovered band and the keyboard redrawn) at the rate a 60 Hz screen asks for.
//
//   bench_PianoRollDrawing (QT_QPA_PLATFORM=offscreen is set when missing)
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "KeyboardContent.h"
#include "PianoRollContent.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "playback/PlayGlobals.h"

namespace {

// Two hands, 2,000 notes over about four minutes: a chord of three every beat on the lower staff,
// a melody of eighths with a few held notes on the upper one; 120 beats a minute, 4/4.
void OpenTwoThousandNotePiece() {
  auto piece = NewEmptyPiece(2);
  piece->clickTrackHandle.clear();
  const int beats = 250;
  for (int i = 0; i <= beats; ++i) {
    ClickEntry c;
    c.time = i * 500;
    c.bar = static_cast<int16_t>(i / 4 + 1);
    c.beat = static_cast<int16_t>(i % 4 + 1);
    piece->clickTrackHandle.push_back(c);
  }
  piece->endTime = beats * 500;
  auto note = [](int32_t start, int32_t end, int pitch) {
    StaffNote n;
    n.start = start;
    n.end = end;
    n.pitch = static_cast<uint8_t>(pitch);
    n.velocity = 80;
    return n;
  };
  for (int i = 0; i < 1000; ++i) {
    const int32_t t = i * 250;
    piece->staffHandle[0].push_back(note(t, t + (i % 8 == 0 ? 1000 : 240), 60 + (i * 7) % 30));
  }
  for (int i = 0; i < 333; ++i) {
    const int32_t t = i * 500;
    for (int k = 0; k < 3; ++k) piece->staffHandle[1].push_back(note(t, t + 480, 36 + (i % 12) + 4 * k));
  }
  piece->staffHandle[1].push_back(note(167000, 168000, 28));
  piece->rehearsalPointsHandle = {8000, 32000, 64000, 96000};
  piece->loopStartPoint = 16000;
  piece->loopEndPoint = 48000;
  gPiece = std::move(piece);
  gMusicTime = 60000;
  gSelectionEnd = 60000;
  gGlobalSettings.keyboardLowestNote = 36;
  gGlobalSettings.keyboardHighestNote = 96;
  for (int key : {60, 64, 67}) gIncomingKeyPressed[key] = 1;
}

const QSize kScreen(1920, 1080);

void BM_PianoRollFullRepaint(benchmark::State& state) {
  OpenTwoThousandNotePiece();
  PianoRollContent content;
  content.Resized(kScreen);
  content.Setup();
  QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
  const QRect all(QPoint(0, 0), kScreen);
  for (auto _ : state) {
    QPainter painter(&image);
    content.Paint(painter, all);
  }
  state.SetLabel("1920x1080, 2,000 notes");
}
BENCHMARK(BM_PianoRollFullRepaint)->Unit(benchmark::kMillisecond);

void BM_PianoRollFullRepaintAt2x(benchmark::State& state) {
  OpenTwoThousandNotePiece();
  PianoRollContent content;
  content.Resized(kScreen);
  content.Setup();
  QImage image(kScreen * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  const QRect all(QPoint(0, 0), kScreen);
  for (auto _ : state) {
    QPainter painter(&image);
    content.Paint(painter, all);
  }
  state.SetLabel("1920x1080 logical at device pixel ratio 2");
}
BENCHMARK(BM_PianoRollFullRepaintAt2x)->Unit(benchmark::kMillisecond);

void BM_KeyboardFullRepaint(benchmark::State& state) {
  OpenTwoThousandNotePiece();
  gGlobalSettings.showVelocityMeters = true;
  KeyboardContent content;
  const QSize size(kScreen.width(), KeyboardContent::PreferredHeight());
  content.Resized(size);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  const QRect all(QPoint(0, 0), size);
  for (auto _ : state) {
    QPainter painter(&image);
    content.Paint(painter, all);
  }
  state.SetLabel("notation view's keyboard, 1920 wide, meters and pedals");
}
BENCHMARK(BM_KeyboardFullRepaint)->Unit(benchmark::kMillisecond);

// One 60 Hz frame while playing: the music time moves 16.7 ms, the monitor scrolls the roll, the
// window shifts the pixels and repaints the uncovered band, and the keyboard when it changed. The
// share of one core at 60 frames a second is 60 x the time per frame.
void BM_PianoRollScrollFrame(benchmark::State& state) {
  OpenTwoThousandNotePiece();
  PianoRollContent content;
  content.Resized(kScreen);
  content.Setup();
  QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
  QRect pending;
  PianoRollContent::Hooks hooks;
  hooks.invalidate = [&](const QRect& r) { pending |= r; };
  hooks.scroll = [&](int dy, const QRect& r) {
    pending |= QRect(r.left(), r.top(), r.width(), std::abs(dy));
  };
  content.SetHooks(hooks);
  int32_t time = 60000;
  int frame = 0;
  for (auto _ : state) {
    time += (frame++ % 3 == 2) ? 16 : 17;
    if (time > 120000) time = 60000;
    gMusicTime = time;
    content.Monitor();
    if (!pending.isEmpty()) {
      QPainter painter(&image);
      content.Paint(painter, pending);
      pending = QRect();
    }
  }
}
BENCHMARK(BM_PianoRollScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
