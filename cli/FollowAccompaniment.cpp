/*
 * Runs Play and Follow from the command line, with either a soloist file or a live input port as
 * the player. RunFollowAccompaniment parses the options, checks the output files, starts the
 * program, connects the ports, opens the piece and hands a FollowRunOptions to RunPlayAndFollow,
 * then reports the result. The order matters: the clock is chosen before the devices and the
 * program start, and the ports are connected before the piece opens. The program's state is
 * global, so once the devices exist each way out goes through the `finish` lambda.
 */
#include "FollowAccompaniment.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Command.h"
#include "CommandOutputs.h"
#include "CommandResults.h"
#include "FollowingOptions.h"
#include "StopSignals.h"
#include "app/Logging.h"
#include "app/Settings.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "follower/InputSoloist.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLib.h"
#include "piece/PieceGlobals.h"
#include "platform/Multimedia.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/SimulatedClock.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayAndFollowRun.h"
#include "playback/PlayCapture.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/Session.h"
#include "playback/TransportCommands.h"
#include "resources/Strings.h"

const char* const kFollowAccompanimentUsage =
    "follow FILE (--soloist PERF.mid [--realtime] | --in NAME) [--out NAME] [--out-b NAME]\n"
    "       [--display D0,D1] [--follow upper|lower|both] [--mode learn|jam|perform]\n"
    "       [--jump off|few|anywhere] [--tempo PERCENT] [--start auto|wait|press] [--adaptive]\n"
    "       [--metronome] [--capture OUT.mid] [--wav OUT.wav] [--record PERF_OUT.mid] [--soundfont "
    "FILE.sf2]\n"
    "       [--synth-gain DB] [--log LOGFILE]   Play and Follow: the soloist file in simulated time "
    "(--realtime: heard\n"
    "       with the accompaniment) or a live input port until interrupted";

namespace {

struct Options {
  std::string file, soloist, in, record;
  OutputOptions outputs;
  bool realtime = false, metronome = false;
  FollowingOptions following;
};

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "sonaverde-cli follow: %s\n", why);
  std::fprintf(stderr, "usage: sonaverde-cli %s\n", kFollowAccompanimentUsage);
  return kExitUsage;
}

// Offers each argument to the following options first, then to the output options, then to the
// command's own. Both shared parsers return 0 for a word that is not theirs, so the dash test
// further down sees just the words nobody took, and what is left is the FILE.
int Parse(const std::vector<std::string>& args, Options& o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves `i` onto the value, so the loop's own step goes past it. At the end of the arguments
    // it returns false and leaves `out` as it was.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string why;
    if (const int taken = ParseFollowingOption(args, i, o.following, why); taken != 0) {
      if (taken < 0) return Usage(why.c_str());
    } else if (const int taken = ParseOutputOption(args, i, o.outputs, why); taken != 0) {
      if (taken < 0) return Usage(why.c_str());
    } else if (a == "--soloist") {
      if (!value(o.soloist)) return Usage("--soloist needs a file name");
    } else if (a == "--in") {
      if (!value(o.in)) return Usage("--in needs a port name");
    } else if (a == "--record") {
      if (!value(o.record)) return Usage("--record needs a file name");
    } else if (a == "--realtime") {
      o.realtime = true;
    } else if (a == "--metronome") {
      o.metronome = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return Usage("only one FILE");
    }
  }
  if (o.file.empty()) return Usage("no FILE given");
  // The two are equal when both are given or neither is, so this one test refuses both cases.
  if (o.soloist.empty() == o.in.empty()) return Usage("give either --soloist or --in");
  if (o.realtime && !o.in.empty())
    return Usage("--realtime goes with --soloist (live input is always real time)");
  return kExitOk;
}

}  // namespace

// Tells whether the arguments ask for the accompaniment run: --probe or --trace anywhere among
// them means they do not.
bool FollowAccompanimentRequested(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--probe" || a == "--trace") return false;
  return true;
}

int RunFollowAccompaniment(const std::vector<std::string>& args) {
  Options o;
  if (const int code = Parse(args, o); code != kExitOk) return code;
  // Done before anything starts, so that a long run does not end with a file that cannot be
  // written.
  if (!CheckOutputFiles("follow", {&o.outputs.capture, &o.outputs.wav, &o.record})) return kExitFailure;

  std::vector<SoloistMessage> soloist;
  std::string error;
  // The soloist file is read before any state is touched, so an unreadable one can return
  // directly, with nothing to stop.
  if (!o.soloist.empty() && !ReadSoloistFile(o.soloist, soloist, error)) {
    std::fprintf(stderr, "sonaverde-cli follow: %s\n", error.c_str());
    return kExitFailure;
  }

  ResetAllState();
  if (!OpenCommandLog("follow", o.outputs.log)) return kExitFailure;
  // Simulated time needs both a soloist file and no --realtime, since a live player and a listener
  // each need the real clock.
  const bool simulated = o.in.empty() && !o.realtime;
  // Set before the devices and the program start, so that neither begins on the real clock.
  if (simulated) SetMultimediaClock(std::make_shared<SimulatedClock>(0));
  CommandDevices devices("follow", o.outputs, simulated);

  // Ends the run in a fixed order: the program stops while its ports are still there to take the
  // last messages, then the synthesizer finishes its WAV file, and only then is the multimedia
  // state, clock included, reset. A WAV failure turns kExitOk into kExitFailure but does not
  // replace an earlier error code. gPiece may be null here, as the early failures come before a
  // piece is opened.
  auto finish = [&](int code) {
    if (gPiece) gPiece->sendConcludingMidi = false;  // the run's output ends with Stop's releases
    StopProgram();
    if (!devices.finish() && code == kExitOk) code = kExitFailure;
    ResetMultimediaState();
    LogFlush();
    return code;
  };
  if (!StartProgram()) {
    std::fprintf(stderr, "sonaverde-cli follow: the follower cannot start\n");
    return finish(kExitFailure);
  }

  std::unique_ptr<Piece> piece;
  if (!LoadPieceForCommand("follow", o.file, piece)) return finish(kExitFailure);
  // A musician at a keyboard by default: the accompaniment waits at the solo part's first note until
  // it is played, rather than running from the moment the command starts.
  FollowStart start = FollowStart::kDefault;
  if (!ApplyFollowingOptions(*piece, o.following, !o.in.empty(), start, error)) {
    std::fprintf(stderr, "sonaverde-cli follow: %s\n", error.c_str());
    return finish(kExitUsage);
  }

  const std::string outA = o.outputs.outputA();
  // Asked before connecting, so that a bad SoundFont is reported by name and is not mistaken for a
  // machine without audio output.
  if (!devices.builtInSynthCanStart(outA) || !devices.builtInSynthCanStart(o.outputs.outB))
    return finish(kExitFailure);
  bool aloud = true;
  // Only the default output gets this trial. With --out the user chose the port, and with --wav or
  // in simulated time no sound card is involved, so in those cases a failure to connect is an
  // error below.
  if (!o.outputs.outAGiven && devices.systemAudio()) {
    SetMidiUserMessageProc([](const std::string&) {});  // the failure is explained below
    aloud = ConnectNamedPort(outA, true, kOutputA) == 0;
    PrintMidiUserMessages();
  }
  if (!aloud) {
    // No sound card, no sound server: the built-in synthesizer renders to a file instead, so the
    // run still shows what the program played.
    const char* const fallbackWav = "sonaverde-follow.wav";
    std::fprintf(stderr,
                 "sonaverde-cli follow: this machine has no audio output; the accompaniment goes to %s "
                 "instead\n",
                 fallbackWav);
    // This sets the backends up again, so output A has to be connected anew below. It also makes
    // the fallback file a wanted output: failing to write it fails the run.
    devices.renderTo(fallbackWav);
  }
  if (ConnectNamedPort(outA, true, kOutputA) != 0 || ConnectNamedPort(o.outputs.outB, true, kOutputB) != 0) {
    std::fprintf(stderr, "sonaverde-cli follow: cannot open the outputs; see sonaverde-cli ports\n");
    return finish(kExitFailure);
  }
  if (!o.in.empty() && ConnectNamedPort(o.in, false, kSoloistInput) != 0) {
    std::fprintf(stderr, "sonaverde-cli follow: cannot open input '%s'; see sonaverde-cli ports\n",
                 o.in.c_str());
    return finish(kExitFailure);
  }

  // Opening the piece hands it to the follower and sends its set-up SysEx (before the capture).
  if (OpenPiece(std::move(piece)) != kLoadOk) {
    std::fprintf(stderr, "sonaverde-cli follow: the follower cannot take this piece\n");
    return finish(kExitFailure);
  }

  PlayCapture capture;
  // Without --capture the capture is never started, and its later write is skipped by the same
  // test.
  if (!o.outputs.capture.empty()) capture.start(winGetMilliseconds());

  FollowRunOptions run;
  // Empty for a live input, where the notes come through kSoloistInput instead.
  run.soloist = soloist;
  run.soundSoloist = o.realtime;
  run.metronome = o.metronome;
  run.recordPath = o.record;
  // Must outlive the run, which polls the flag through the pointer below. As a local of this
  // function it also lasts through `finish`.
  const StopSignals stopSignals;  // Ctrl-C and the other ending signals stop as Stop does
  run.interrupted = &StopSignals::requested();
  // Only kAuto starts by itself; ApplyFollowingOptions has set `start` from the options and from
  // whether the input is live.
  run.startAutomatically = start == FollowStart::kAuto;
  if (!o.in.empty())
    std::fprintf(stderr, "following '%s' on '%s'%s; press Ctrl+C to stop\n", o.in.c_str(), outA.c_str(),
                 run.startAutomatically ? " from where you start playing" : "");
  const FollowRunResult result = RunPlayAndFollow(run);
  capture.stop();

  // The checks below do not stop at the first failure, so a capture is still written after a run
  // that went wrong, and each problem gets its own message.
  int code = kExitOk;
  if (!result.ok) {
    std::fprintf(stderr, "sonaverde-cli follow: %s\n", result.error.c_str());
    code = kExitFailure;
  }
  // Asked before `finish` stops the program and resets the state of the devices.
  if (AnyMidiSlotLost()) {
    std::fprintf(stderr, "sonaverde-cli follow: a MIDI device was lost while following\n");
    code = kExitFailure;
  }
  if (!o.outputs.capture.empty() && !capture.write(o.outputs.capture, error)) {
    std::fprintf(stderr, "sonaverde-cli follow: %s\n", error.c_str());
    code = kExitFailure;
  }
  std::printf("followed %s to %d ms", o.file.c_str(), result.stopMusicTime);
  if (!o.outputs.capture.empty()) std::printf("; captured %zu messages", capture.messages().size());
  // The performance is mentioned only after a run that succeeded, while the capture's count is
  // printed in either case.
  if (!o.record.empty() && result.ok) std::printf("; performance written to %s", o.record.c_str());
  // A note lost to a full input queue is never silent.
  const uint64_t dropped = MidiInputDropped() + FollowerInputDropped();
  if (dropped > 0) {
    std::printf("; %llu input messages dropped", static_cast<unsigned long long>(dropped));
    LOGf("follow: %llu input messages dropped (%llu by the input thread's queue, %llu by the follower's)",
         static_cast<unsigned long long>(dropped), static_cast<unsigned long long>(MidiInputDropped()),
         static_cast<unsigned long long>(FollowerInputDropped()));
  }
  std::printf("\n");
  // Sends the summary out before `finish`, which may still print a WAV error on stderr.
  std::fflush(stdout);
  return finish(code);
}
