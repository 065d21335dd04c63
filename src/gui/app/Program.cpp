#include "Program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "Help.h"
#include "MainWindow.h"
#include "Messages.h"
#include "Shell.h"
#include "SingleInstance.h"
#include "SoloistDemo.h"
#include "StripWidget.h"
#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/fluidsynth/BuiltInSynth.h"
#include "platform/midi/rtmidi/SystemMidiBackends.h"
#include "playback/ControlsMenu.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/Session.h"

const char* const kProgramUsage =
    "sonaverde [FILE.mid] [--no-splash] [--out NAME] [--out-b NAME] [--in NAME] [--soundfont FILE.sf2]\n"
    "                 [--soloist PERF.mid] [--log LOGFILE]\n"
    "       sonaverde --screenshot OUT.png [--view notation|pianoroll] [--size WxH] [--at MS] FILE";

static std::chrono::steady_clock::time_point sgProgramStart = std::chrono::steady_clock::now();
void NoteProgramStart() { sgProgramStart = std::chrono::steady_clock::now(); }

bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    if (a == "--no-splash") {
      o.splash = false;
    } else if (a == "--no-single-instance") {
      o.singleInstance = false;
    } else if (a == "--out") {
      if (!value(o.outA)) return false;
      o.outAGiven = true;
    } else if (a == "--out-b") {
      if (!value(o.outB)) return false;
      o.outBGiven = true;
    } else if (a == "--in") {
      if (!value(o.in)) return false;
      o.inGiven = true;
    } else if (a == "--soundfont") {
      if (!value(o.soundFont)) return false;
    } else if (a == "--soloist") {
      if (!value(o.soloist)) return false;
    } else if (a == "--time-to-first-paint") {
      o.timeToFirstPaint = true;
      o.splash = false;
      o.singleInstance = false;
    } else if (a == "--log") {
      if (!value(o.log)) return false;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (a == "--view") {
      if (!value(text)) return false;
      if (text != "notation" && text != "pianoroll") {
        error = "--view takes notation or pianoroll";
        return false;
      }
      o.view = text == "notation" ? 0 : 1;
    } else if (a == "--size") {
      if (!value(text)) return false;
      int w = 0, h = 0;
      char x = 0;
      if (std::sscanf(text.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 945 || h < 300 ||
          w > 8000 || h > 8000) {
        error = "--size takes WxH, at least 945x300";
        return false;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--at") {
      if (!value(text)) return false;
      char* end = nullptr;
      const long ms = std::strtol(text.c_str(), &end, 10);
      if (!end || *end || ms < 0 || ms > INT32_MAX) {
        error = "--at takes milliseconds (0 or more)";
        return false;
      }
      o.atMs = static_cast<int>(ms);
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      error = "only one FILE";
      return false;
    }
  }
  if (!o.screenshot.empty() && o.file.empty()) {
    error = "--screenshot needs a FILE";
    return false;
  }
  return true;
}

namespace {

SettingsEnvironment Environment() {
  SettingsEnvironment env;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect a = screen->availableGeometry();
    env.workArea = {a.left(), a.top(), a.right() + 1, a.bottom() + 1};
  }
  env.applicationPath = QApplication::applicationDirPath().toStdString();
  env.defaultOutputName = kBuiltInSynthName;
  return env;
}

// The display checks: at least 640 pixels of work area and more than 7 bits per pixel.
bool CheckAndSetEnvironment() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return true;
  if (screen->depth() <= 7) {
    DisplayError(6034);
    return false;
  }
  if (screen->availableGeometry().width() < 640) {
    DisplayError(6028);
    return false;
  }
  return true;
}

// The devices are the program's own: the system's backends and the built-in synthesizer, set up
// before the session starts and finished after it stops.
struct Devices {
  SystemMidiBackends backends;
  explicit Devices(const ProgramOptions& o, bool systemAudio) {
    BuiltInSynthOptions synth;
    synth.soundFontPath = o.soundFont;
    synth.systemAudio = systemAudio;
    synth.gainDb = gGlobalSettings.builtInSynthGainDb;  // the settings are read by now
    backends = InstallSystemMidiBackends(synth);
  }
  ~Devices() {
    std::string ignored;
    if (backends.builtInSynth) backends.builtInSynth->finish(ignored);
    ResetMultimediaState();
  }
};

// Connects the ports the settings name, with the command line's ports in their place for this run
// only. A port that cannot be found is reported (once, through the seam) and its slot left "<none>".
void ConnectPorts(const ProgramOptions& o) {
  GlobalSettings& s = gGlobalSettings;
  const GlobalSettings saved = s;
  if (o.outAGiven) s.outputAName = o.outA;
  if (o.outBGiven) s.outputBName = o.outB;
  if (o.inGiven) s.midiInputName = o.in;
  ConnectDevicesFromSettings();
  struct Slot {
    std::string* name;
    bool given;
    const std::string* savedName;
  };
  const Slot ports[] = {{&s.outputAName, o.outAGiven, &saved.outputAName},
                        {&s.outputBName, o.outBGiven, &saved.outputBName},
                        {&s.midiInputName, o.inGiven, &saved.midiInputName}};
  // The settings keep their own ports: a command-line port is for this run, and a missing device
  // (reported through the seam, its slot left "<none>") may only be unplugged.
  for (const Slot& slot : ports)
    if (slot.given) *slot.name = *slot.savedName;
}

// Reports the first paint of a window's view area and ends the run.
class FirstPaintWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      QTimer::singleShot(0, [] {
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sgProgramStart);
        std::printf("first paint after %.1f ms\n", ms.count());
        std::fflush(stdout);
        QuitProgram();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool done_ = false;
};

// SIGTERM (the session ending) and SIGINT quit the way File > Exit does, so the settings are saved
// and no note is left sounding. The handler only sets a flag; the idle timer acts on it.
std::atomic<bool> sgQuitRequested{false};
void OnQuitSignal(int) { sgQuitRequested = true; }

}  // namespace

int RunProgram(const ProgramOptions& options) {
  QElapsedTimer started;
  started.start();
  // From the start, also while a message waits for its answer.
  std::signal(SIGTERM, OnQuitSignal);
  std::signal(SIGINT, OnQuitSignal);
  QTimer quitWatch;
  QObject::connect(&quitWatch, &QTimer::timeout, [] {
    if (sgQuitRequested.exchange(false)) QuitProgram();
  });
  quitWatch.start(50);
  // Start-up, in order: variables, the single-instance check, the log, the splash, the program's
  // folder, the settings, the windows and menus, the display checks, the follower and the devices.
  InitializeControlsMenu();
  if (options.singleInstance && HandOverToRunningInstance(QString::fromStdString(options.file))) return 0;
  if (options.log.empty())
    LogInit(nullptr, "----", nullptr, false);
  else
    LogToFile(options.log);
  if (options.splash) {
    AboutBox(true);
    QApplication::processEvents();
  }
  const bool savedSettings = LoadGlobalSettingsAtStartup(Environment(), SettingsDirectory());
  gGlobalSettingsGood = true;
  CreateMainWindows();
  std::unique_ptr<SingleInstanceServer> instance;
  if (options.singleInstance) {
    instance = std::make_unique<SingleInstanceServer>([](const QString& path) {
      if (MainWindow* w = CurrentWindow()) {
        if (w->isMinimized()) w->showNormal();
        w->raise();
        w->activateWindow();
      }
      if (gAction.load() == Resting) ProcessCommandLine(path.toStdString());
    });
    if (!instance->listen()) LOG("Single instance: cannot listen; a second start opens its own window");
  }
  if (!CheckAndSetEnvironment()) {
    DestroyMainWindows();
    return 1;
  }
  const bool systemAudio = qgetenv("QT_QPA_PLATFORM") != "offscreen";
  Devices devices(options, systemAudio);
  HoldMessages(true);  // until the window is shown
  ProgramStartOptions start;
  start.hooks = &ShellUserInterfaceHooks();
  if (!StartProgram(start)) {
    HoldMessages(false);
    DestroyMainWindows();
    return 1;
  }
  ConnectPorts(options);
  if (!savedSettings) LOG("Using default settings");
  ManageMenusAndButtons();
  // The splash stays up at least 3 seconds.
  while (options.splash && started.elapsed() < 3000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  if (!options.file.empty()) ProcessCommandLine(options.file);
  ManageMenusAndButtons();
  FirstPaintWatch firstPaint;
  if (options.timeToFirstPaint) CurrentWindow()->viewArea()->installEventFilter(&firstPaint);
  ShowCurrentWindow();
  CloseAboutBox();
  // Where the strip lies on the screen, for the log (tests that drive the real window read it).
  QTimer::singleShot(300, [] {
    if (MainWindow* w = CurrentWindow()) {
      const QPoint at = w->strip()->mapToGlobal(QPoint(0, 0));
      LOGf("Window: the control strip at %d,%d on the screen, %d wide", at.x(), at.y(), w->strip()->width());
    }
  });
  HoldMessages(false);
  std::unique_ptr<SoloistDemo> demo;
  if (!options.soloist.empty()) demo = std::make_unique<SoloistDemo>(options.soloist);
  // A quit asked for while a start-up message waited has ended that message's loop only.
  const int code = gReadyToQuit ? 0 : QApplication::exec();
  demo.reset();
  instance.reset();
  SaveGlobalSettingsAtExit(SettingsDirectory());
  StopProgram();
  DestroyMainWindows();
  LOGt("Exit");
  LogFlush();
  return code;
}

int RunScreenshot(const ProgramOptions& options) {
  LogInit(nullptr, "----", nullptr, false);
  if (!options.log.empty()) LogToFile(options.log);
  // A picture of the window as the settings of a fresh installation show it.
  SetDefaultSettings(gGlobalSettings, Environment());
  gGlobalSettingsGood = false;  // nothing of this run is saved
  if (options.view >= 0) gGlobalSettings.viewType = options.view;
  gGlobalSettings.windowMaximized = {false, false};
  CreateMainWindows();
  Devices devices(options, false);
  ProgramStartOptions start;
  start.hooks = &ShellUserInterfaceHooks();
  if (!StartProgram(start)) {
    std::fprintf(stderr, "sonaverde: the follower did not start\n");
    DestroyMainWindows();
    return 1;
  }
  gGlobalSettings.outputAName = options.outAGiven ? options.outA : kBuiltInSynthName;
  ConnectPorts(options);
  SetMessageAnswerer([](MessageRequest& request) {
    std::fprintf(stderr, "sonaverde: %s\n", request.text.c_str());
    return request.dialog == 2014 ? 3 : 1;
  });
  int code = 0;
  if (OpenTheFile(options.file) != 0) {
    code = 2;
  } else {
    MainWindow* w = CurrentWindow();
    w->resize(options.width, options.height);
    w->show();
    SetMusicTime(options.atMs, true);
    ManageMenusAndButtons();
    for (MainWindow* window : gWindow) window->strip()->updateLocation();
    QApplication::processEvents();
    const QImage picture = w->grab().toImage();
    if (!picture.save(QString::fromStdString(options.screenshot), "PNG")) {
      std::fprintf(stderr, "sonaverde: cannot write %s\n", options.screenshot.c_str());
      code = 1;
    }
  }
  SetMessageAnswerer(nullptr);
  StopProgram();
  DestroyMainWindows();
  LogFlush();
  return code;
}
