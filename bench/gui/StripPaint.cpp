// The control strip's full repaint (target: under 1 ms), on the offscreen platform, at device
// pixel ratios 1 and 2, with the example piece open.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "MainWindow.h"
#include "Messages.h"
#include "Shell.h"
#include "StripWidget.h"
#include "app/Settings.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"
#include "playback/Session.h"

namespace {

// Each pass makes a new painter and draws the whole strip widget into an image, so the time covers
// setting up and ending the painter too.
void BM_StripFullRepaint(benchmark::State& state) {
  const qreal ratio = static_cast<qreal>(state.range(0));
  StripWidget& strip = *CurrentWindow()->strip();
  // The image has the logical size times the ratio, so at ratio 2 it is 2400 pixels wide. With the
  // ratio set on it, the strip still draws in 1200 logical pixels.
  QImage target(QSize(1200, kStripHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(ratio);
  for (auto _ : state) {
    QPainter painter(&target);
    strip.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_StripFullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, which picks its platform as it is made. The 0 keeps a value
  // the environment already has.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SONAVERDE_CONFIG_DIR", "/tmp/sonaverde-bench-config", 0);
  QApplication app(argc, argv);
  auto backend = std::make_shared<VirtualMidiBackend>();
  backend->addOutput("Out A");
  InstallMidiBackend(backend);
  ConnectMidiPort("Out A", true, kOutputA);
  SetMessageAnswerer([](MessageRequest&) { return 1; });
  CreateMainWindows();
  ProgramStartOptions start;
  start.hooks = &ShellUserInterfaceHooks();
  if (!StartProgram(start)) return 1;
  if (OpenTheFile(SONAVERDE_EXAMPLE) != 0) return 1;
  // The benchmark takes the strip from the current window, so the window, the piece and these
  // sizes must be in place before the benchmarks run.
  CurrentWindow()->resize(1200, 760);
  CurrentWindow()->strip()->resize(1200, kStripHeight);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  StopProgram();
  DestroyMainWindows();
  return 0;
}
