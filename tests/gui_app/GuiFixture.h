// A shell with both windows on the offscreen platform over the headless playing machinery: a
// virtual output "Out A" and input "Keyboard", a simulated clock, the follower signed in. Messages
// are answered through the seam and recorded; settings go to a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FileDialogs.h"
#include "Help.h"
#include "MainWindow.h"
#include "Messages.h"
#include "Shell.h"
#include "StripWidget.h"
#include "app/Logging.h"
#include "app/Settings.h"
#include "follower/Input.h"
#include "piece/PieceGlobals.h"
#include "piece/WriteFile.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/SimulatedClock.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"
#include "playback/ControlsMenu.h"
#include "playback/IdleLoop.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/Session.h"
#include "playback/TransportCommands.h"
#include "shared/RemoteCommands.h"

// Starts the whole program on virtual MIDI ports and a simulated clock, so a test can act on real
// windows and then look at what was sent, asked or opened. SetUp puts the settings folder, clock
// and MIDI backend in place before the program starts, and creates the windows last; TearDown
// stops the program before it destroys them. In between, the message and link hooks write into the
// fixture's own lists, and a test can queue replies beforehand. The piece writer supplies small
// files with predictable notes.
inline std::string ExamplePiece() { return std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid"; }

// A small piece: `bars` bars of 4/4 at 120 bpm, a melody on track 1 and a bass on track 2.
inline bool WriteSmallPiece(const std::string& path, int bars = 4, const char* name = "Small Piece") {
  SmfFile file;
  file.conductor.name = name;
  // 500000 microseconds per quarter note make 120 bpm.
  file.conductor.events.push_back(SmfTempo(0, 500000));
  // The meter's lower number is stored as a power of two, so 4 and 2 mean 4/4.
  file.conductor.events.push_back(SmfMeter(0, 4, 2));
  SmfTrack melody{"Melody", {}, 0}, bass{"Bass", {}, 0};
  for (int beat = 0; beat < bars * 4; ++beat) {
    // The division stays at the default of SmfFile, so 480 ticks are one beat only as long as that
    // default is 480.
    const int64_t t = beat * 480;
    melody.events.push_back(SmfNoteOn(t, 0, 60 + beat % 8, 80));
    // Released 80 ticks before the next beat, so neighbouring notes never overlap. The pitch runs
    // from 60 to 67 and starts again after eight beats.
    melody.events.push_back(SmfNoteOff(t + 400, 0, 60 + beat % 8));
    bass.events.push_back(SmfNoteOn(t, 1, 36 + beat % 4, 70));
    bass.events.push_back(SmfNoteOff(t + 450, 1, 36 + beat % 4));
  }
  file.tracks = {melody, bass};
  std::string error;
  return WriteStandardMidiFile(file, path, error);
}

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Must come before the program starts, so that settings are read from and written to the
    // temporary folder and not the user's own.
    setenv("SONAVERDE_CONFIG_DIR", folder.filePath("config").toUtf8().constData(), 1);
    ResetAllState();
    clock = std::make_shared<SimulatedClock>(0);
    SetMultimediaClock(clock);
    backend = std::make_shared<VirtualMidiBackend>();
    backend->addOutput("Out A");
    backend->addInput("Keyboard");
    InstallMidiBackend(backend);
    SetMidiUserMessageProc([](const std::string&) {});
    ASSERT_EQ(ConnectMidiPort("Out A", true, kOutputA), 0);
    ProgramStartOptions start;
    start.hooks = &ShellUserInterfaceHooks();
    ASSERT_TRUE(StartProgram(start));
    // Requests are recorded before they are answered. Queued answers go out first in, first out;
    // with the queue empty the reply is 1, or 3 for dialog 2014. The function holds a pointer to
    // this fixture, so TearDown has to remove it before the fixture goes away.
    SetMessageAnswerer([this](MessageRequest& request) {
      messages.push_back(request.text);
      dialogs.push_back(request.dialog);
      if (request.dialog == 2400) request.dontShowAgain = true;
      if (answers.empty()) return request.dialog == 2014 ? 3 : 1;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
    SetUrlOpener([this](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
    // Set before the windows are created, so that each test starts from the same view and from
    // unmaximized windows.
    gGlobalSettings.viewType = 0;
    gGlobalSettings.windowMaximized = {false, false};
    CreateMainWindows();
  }

  void TearDown() override {
    // Cleared while the piece is still open, so closing it sends no concluding MIDI. A test may
    // end without a piece, hence the null check.
    if (gPiece) gPiece->sendConcludingMidi = false;
    StopProgram();
    DestroyMainWindows();
    SetMessageAnswerer(nullptr);
    SetUrlOpener(nullptr);
    SetOpenFileAnswerer(nullptr);
    ResetAllState();
    gReadyToQuit = false;
    unsetenv("SONAVERDE_CONFIG_DIR");
  }

  std::string smallPiece(const char* file = "small.mid", int bars = 4) {
    const std::string path = folder.filePath(file).toStdString();
    // A failed write marks the test as failed but does not stop it; the path is returned all the
    // same.
    EXPECT_TRUE(WriteSmallPiece(path, bars));
    return path;
  }
  StripWidget& strip() { return *CurrentWindow()->strip(); }
  // Note-ons with velocity above 0 sent to Out A.
  int noteOnsSent() {
    int n = 0;
    // Masking with 0xF0 drops the channel, so 0x91 counts as 0x90. A note-on with velocity 0 is a
    // note-off in MIDI and is left out.
    for (const auto& m : backend->sent("Out A"))
      if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0) ++n;
    return n;
  }

  QTemporaryDir folder;
  std::shared_ptr<SimulatedClock> clock;
  std::shared_ptr<VirtualMidiBackend> backend;
  std::vector<std::string> messages;
  std::vector<int> dialogs;
  // Replies for coming messages, to be queued before the action that raises them.
  std::deque<int> answers;
  std::vector<QUrl> opened;
};
