// Drawing the notation into a 1920 x 1080 offscreen image: one whole page of a two-staff score
// (the Mozart sonata movement of the follow-eval data, or the example piece without it) in each
// size, and the frames of a page turn: the turn's first paint of the music area, and a frame of the
// reveal with the next page above the boundary and the old page below.
//
//   bench_NotationDrawing (QT_QPA_PLATFORM=offscreen is set when missing)
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "NotationFont.h"
#include "NotationPainter.h"
#include "app/Settings.h"
#include "notation/NotationPaging.h"
#include "notation/NotationView.h"
#include "piece/LoadFile.h"
#include "shared/StaffNotes.h"

namespace {

struct Score {
  std::unique_ptr<Piece> piece;
  FontNotationMetrics metrics{NotationFont::Shared()};
  NotationView view{&metrics};
};

std::unique_ptr<Score> LayOutScore(int size) {
  auto score = std::make_unique<Score>();
  std::string file = std::string(SONAVERDE_DATA_DIR) + "/follow-eval/mozart_sonata12-2_WuuE03/score.mid";
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) file = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  if (LoadStandardMidiFile(FileSpec::ForPath(file), score->piece, [](const std::string&) {
        return true;
      }).code != kLoadOk)
    return nullptr;
  score->piece->sendConcludingMidi = false;
  BuildScoreStaffNotes(*score->piece);
  GlobalSettings settings;
  settings.notationSize = size;
  settings.showKeyboard = false;
  NotationWindow window;
  window.clientWidth = 1920;
  window.clientHeight = 1080;
  if (!score->view.SetUpNotation(score->piece.get(), settings, window)) return nullptr;
  return score;
}

void BM_DrawNotationPage(benchmark::State& state) {
  const auto score = LayOutScore(static_cast<int>(state.range(0)));
  if (!score) {
    state.SkipWithError("the score did not lay out");
    return;
  }
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  NotationPainter painter;
  NotationScene scene;
  for (auto _ : state) {
    QPainter p(&image);
    painter.Paint(p, image.rect(), score->view.layout(), scene, 1920);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_DrawNotationPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The frames of a turn: the whole music area with the next page above a boundary halfway down.
void BM_PageTurnFrame(benchmark::State& state) {
  const auto score = LayOutScore(1);
  if (!score || !NotationNextPageExists(score->view.layout(), 0)) {
    state.SkipWithError("the score has one page");
    return;
  }
  const NotationLayout& layout = score->view.layout();
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  NotationPainter painter;
  NotationScene scene;
  scene.boundaryBottom = (kNotationHeaderBottom + layout.vertical.pageBottom) / 2;
  scene.pageBottom = layout.vertical.pageBottom;
  scene.drawBoundaryBar = true;
  scene.eraseToPageBottom = true;
  const QRect music(0, kNotationHeaderBottom, 1920, 1080 - kNotationHeaderBottom);
  for (auto _ : state) {
    QPainter p(&image);
    painter.Paint(p, music, layout, scene, 1920);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_PageTurnFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
