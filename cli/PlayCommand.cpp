// sonaverde-cli play FILE: Play File from a position to the end, as the program does, to the named
// output ports (default Output A: the built-in synthesizer). In simulated time it runs as fast as
// the machine goes and sends exactly what it would send in real time; --capture writes everything
// sent to each output as a MIDI file, --wav the built-in synthesizer's audio.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Arguments.h"
#include "Command.h"
#include "CommandOutputs.h"
#include "CommandResults.h"
#include "StopSignals.h"
#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "platform/MacWinLib.h"
#include "platform/Multimedia.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/SimulatedClock.h"
#include "playback/ControlsMenu.h"
#include "playback/IdleLoop.h"
#include "playback/PlayCapture.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/Session.h"
#include "playback/SyncLists.h"
#include "playback/TransportCommands.h"
#include "shared/RemoteCommands.h"

namespace {

constexpr const char* kUsage =
    "play FILE [--out NAME] [--out-b NAME] [--sync-out NAME --sync clock|mtc24|mtc25|mtc30|mtc30drop]\n"
    "       [--from MS] [--tempo PERCENT] [--metronome] [--simulated] [--capture OUT.mid] [--wav OUT.wav]\n"
    "       [--soundfont FILE.sf2] [--synth-gain DB] [--log LOGFILE]   Play File from a position to the end";

struct PlayOptions {
  std::string file;
  OutputOptions outputs;
  std::string syncOut = "<none>";
  std::string sync;
  int32_t from = 0;
  int32_t tempoPercent = 100;
  bool metronome = false;
  bool simulated = false;
};

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "sonaverde-cli play: %s\n", why);
  std::fprintf(stderr, "usage: sonaverde-cli %s\n", kUsage);
  return kExitUsage;
}

int SyncTypeOf(const std::string& name) {
  if (name == "clock") return kSyncBeatClock;
  if (name == "mtc24") return kSyncMtc24;
  if (name == "mtc25") return kSyncMtc25;
  if (name == "mtc30") return kSyncMtc30;
  if (name == "mtc30drop") return kSyncMtc30Drop;
  return -99;
}

int RunPlay(const std::vector<std::string>& args) {
  PlayOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text, why;
    if (const int taken = ParseOutputOption(args, i, o.outputs, why); taken != 0) {
      if (taken < 0) return Usage(why.c_str());
    } else if (a == "--sync-out") {
      if (!value(o.syncOut)) return Usage("--sync-out needs a port name");
    } else if (a == "--sync") {
      if (!value(o.sync) || SyncTypeOf(o.sync) == -99)
        return Usage("--sync takes clock, mtc24, mtc25, mtc30 or mtc30drop");
    } else if (a == "--from") {
      if (!value(text) || !ParseInteger(text, 0, INT32_MAX, o.from))
        return Usage("--from takes milliseconds (0 or more)");
    } else if (a == "--tempo") {
      if (!value(text) || !ParseInteger(text, 1, 1000, o.tempoPercent))
        return Usage("--tempo takes a percentage from 1 to 1000");
    } else if (a == "--metronome") {
      o.metronome = true;
    } else if (a == "--simulated") {
      o.simulated = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return Usage("only one FILE");
    }
  }
  if (o.file.empty()) return Usage("no FILE given");
  if (!o.sync.empty() && winEqualStringsNoCase(o.syncOut, "<none>")) return Usage("--sync needs --sync-out");
  if (!CheckOutputFiles("play", {&o.outputs.capture, &o.outputs.wav})) return kExitFailure;

  ResetAllState();
  if (!OpenCommandLog("play", o.outputs.log)) return kExitFailure;
  gGlobalSettings.metronomeOn = o.metronome;
  gGlobalSettings.syncType = o.sync.empty() ? kSyncBeatClock : SyncTypeOf(o.sync);

  std::shared_ptr<SimulatedClock> simulated;
  if (o.simulated) {
    simulated = std::make_shared<SimulatedClock>(0);
    SetMultimediaClock(simulated);
  }
  CommandDevices devices("play", o.outputs, o.simulated);

  int result = kExitOk;
  auto finish = [&](int code) {
    if (gPiece) gPiece->sendConcludingMidi = false;  // closing the piece is not part of Play File
    StopProgram();
    if (!devices.finish() && code == kExitOk) code = kExitFailure;
    ResetMultimediaState();
    LogFlush();
    return code;
  };

  // Play File needs no follower.
  ProgramStartOptions withoutFollower;
  withoutFollower.follower = false;
  StartProgram(withoutFollower);

  std::unique_ptr<Piece> piece;
  if (!LoadPieceForCommand("play", o.file, piece)) return finish(kExitFailure);

  const std::string outA = o.outputs.outputA();
  struct Slot {
    const std::string& name;
    int16_t slot;
    const char* label;
  };
  for (const Slot& s : {Slot{outA, kOutputA, "--out"}, Slot{o.outputs.outB, kOutputB, "--out-b"},
                        Slot{o.syncOut, kSyncOutput, "--sync-out"}}) {
    if (!devices.builtInSynthCanStart(s.name)) return finish(kExitFailure);
    if (ConnectNamedPort(s.name, true, s.slot) != 0) {
      std::fprintf(stderr, "sonaverde-cli play: cannot open output '%s' (%s); see sonaverde-cli ports\n",
                   s.name.c_str(), s.label);
      return finish(kExitFailure);
    }
  }
  if (!MidiOK(true, kOutputA) && !MidiOK(true, kOutputB)) {
    std::fprintf(stderr, "sonaverde-cli play: both outputs are <none>: nothing would be heard\n");
    return finish(kExitFailure);
  }

  PlayCapture capture;
  if (!o.outputs.capture.empty()) capture.start(winGetMilliseconds());

  // Opening the piece sends its set-up SysEx; then Play File from the position, at the tempo asked.
  if (OpenPiece(std::move(piece)) != kLoadOk) return finish(kExitFailure);
  StorePieceTempo(*gPiece, static_cast<int32_t>(int64_t{o.tempoPercent} * 0x10000 / 100));
  SetMusicTime(o.from, false);
  ManageTransportAvailability();
  int32_t start = gMusicTime.load();
  DoControlsMenu(kControlsPlayFile);
  if (gAction.load() != PlayingDumb) {
    std::fprintf(stderr, "sonaverde-cli play: nothing to play from %d ms (the piece ends at %d ms)\n", start,
                 gPiece->endTime);
    return finish(kExitFailure);
  }
  {
    // Ctrl-C and the other ending signals stop playing the way Stop does, so no note is left
    // hanging on the synthesizer.
    const StopSignals stopSignals;
    while (!RunIdleLoopUntilResting(50)) {
      if (StopSignals::requested()) PostRemoteCommand(kRemoteStop, 0);
      // Nothing more would be heard once every output has gone (a stopped JACK server).
      if (AnyMidiSlotLost() && !MidiOK(true, kOutputA) && !MidiOK(true, kOutputB))
        PostRemoteCommand(kRemoteStop, 0);
    }
  }
  if (AnyMidiSlotLost()) {
    std::fprintf(stderr, "sonaverde-cli play: a MIDI device was lost while playing\n");
    result = kExitFailure;
  }
  RunIdleLoopFor(60);  // the last metronome note-off follows its click by 50 ms

  capture.stop();
  size_t counts[3] = {0, 0, 0};
  for (const auto& m : capture.messages())
    if (m.slot >= 0 && m.slot <= 2) ++counts[m.slot];
  int32_t stoppedAt = gMusicTime.load();
  if (!o.outputs.capture.empty()) {
    std::string error;
    if (!capture.write(o.outputs.capture, error)) {
      std::fprintf(stderr, "sonaverde-cli play: %s\n", error.c_str());
      result = kExitFailure;
    }
  }
  std::printf("played %s from %d ms to %d ms", o.file.c_str(), start, stoppedAt);
  if (!o.outputs.capture.empty())
    std::printf("; captured %zu / %zu / %zu messages (A / B / sync)", counts[0], counts[1], counts[2]);
  std::printf("\n");
  std::fflush(stdout);
  return finish(result);
}

const bool registered = RegisterCliCommand({"play", kUsage, &RunPlay});

}  // namespace
