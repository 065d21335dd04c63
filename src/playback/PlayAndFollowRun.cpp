#include "playback/PlayAndFollowRun.h"

#include <memory>

#include "app/Settings.h"
#include "follower/Input.h"
#include "piece/PieceGlobals.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingDuties.h"
#include "playback/HouseCleaning.h"
#include "playback/IdleLoop.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/TransportCommands.h"
#include "shared/RemoteCommands.h"

namespace {
bool Interrupted(const FollowRunOptions& o) { return o.interrupted && o.interrupted->load(); }

// A device the run cannot do without went away: the soloist's keyboard, or every output.
bool NeededDeviceLost(const FollowRunOptions& o) {
  if (!AnyMidiSlotLost()) return false;
  if (o.soloist.empty() && MidiSlotLost(false, kSoloistInput)) return true;
  return !MidiOK(true, kOutputA) && !MidiOK(true, kOutputB);
}
}  // namespace

FollowRunResult RunPlayAndFollow(const FollowRunOptions& options) {
  FollowRunResult result;
  if (!gPiece) {
    result.error = "no piece is open";
    return result;
  }
  gGlobalSettings.metronomeOn = options.metronome;
  if (options.soundSoloist) {
    gGlobalSettings.echoMidiInput = true;
    gGlobalSettings.echoChannel = -2;  // the first solo track's channel and instrument
  }
  std::shared_ptr<VirtualMidiBackend> soloistPort;
  if (!options.soloist.empty() && !ConnectSoloistFileInput(soloistPort)) {
    result.error = "cannot connect the soloist file's input";
    return result;
  }

  ManageTransportAvailability();
  ManageAccompanimentAvailability();
  // A soloist file ends the run a little after its last message; live input runs until interrupted
  // or until the piece ends.
  const bool fromFile = !options.soloist.empty();
  auto soloistDone = [&] {
    return fromFile &&
           winGetMilliseconds() >= int64_t{result.startMs} + options.soloist.back().timeMs + options.tailMs;
  };
  if (options.startAutomatically) {
    // Resting: the input routine hands every note to the follower's place search, and the idle
    // loop presses Play and Follow when it reports where the soloist plays.
    result.startMs = winGetMilliseconds();
    if (soloistPort) PlaySoloist(*soloistPort, options.soloist, result.startMs);
    while (gAction.load() != PlayingSmart && !Interrupted(options) && !soloistDone() &&
           !NeededDeviceLost(options))
      RunIdleLoopFor(1);
  } else {
    DoControlsMenu(kControlsPlayAndFollow);
    result.startMs = winGetMilliseconds();
    if (gAction.load() == PlayingSmart && soloistPort)
      PlaySoloist(*soloistPort, options.soloist, result.startMs);
  }
  if (gAction.load() != PlayingSmart) {
    FlushMidiInput();
    // Interrupted before playing anything that started it: a live run that simply ends.
    result.ok = options.startAutomatically && Interrupted(options);
    if (!result.ok)
      result.error = options.startAutomatically ? "the soloist's playing did not start Play and Follow"
                                                : "Play and Follow did not start";
    result.stopMusicTime = gMusicTime.load();
    return result;
  }

  while (!Interrupted(options)) {
    RunIdleLoopFor(1);
    if (gAction.load() == Resting && gLoopRestartTime.load() == INT32_MAX) break;  // the piece ended
    if (soloistDone()) break;
    if (NeededDeviceLost(options)) break;
  }
  if (gAction.load() != Resting) DoControlsMenu(kControlsStop);
  FinishFollowingIfStopped();
  FlushMidiInput();
  result.stopMusicTime = gMusicTime.load();
  if (!options.recordPath.empty()) {
    if (!WritePerformanceFile(gRecordedPerformances[1], options.recordPath, result.error)) return result;
  }
  result.ok = true;
  return result;
}
