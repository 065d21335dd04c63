#include "playback/PlayAndFollowRun.h"

#include <memory>

#include "app/Settings.h"
#include "follower/Input.h"
#include "piece/PieceGlobals.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"
#include "playback/ControlsMenu.h"
#include "playback/HouseCleaning.h"
#include "playback/IdleLoop.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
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
  InstallAccompaniment();
  SetInputPiece(gPiece.get());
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
  DoControlsMenu(kControlsPlayAndFollow);
  if (gAction.load() != PlayingSmart) {
    result.error = "Play and Follow did not start";
    SetInputPiece(nullptr);
    return result;
  }
  result.startMs = winGetMilliseconds();
  if (soloistPort) PlaySoloist(*soloistPort, options.soloist, result.startMs);

  // A soloist file ends the run a little after its last message; live input runs until interrupted
  // or until the piece ends.
  const bool fromFile = !options.soloist.empty();
  const int64_t stopAt =
      fromFile ? int64_t{result.startMs} + options.soloist.back().timeMs + options.tailMs : 0;
  while (!Interrupted(options)) {
    RunIdleLoopFor(1);
    if (gAction.load() == Resting && gLoopRestartTime.load() == INT32_MAX) break;  // the piece ended
    if (fromFile && winGetMilliseconds() >= stopAt) break;
    if (NeededDeviceLost(options)) break;
  }
  if (gAction.load() != Resting) DoControlsMenu(kControlsStop);
  FinishFollowingIfStopped();
  FlushMidiInput();
  result.stopMusicTime = gMusicTime.load();
  SetInputPiece(nullptr);
  if (!options.recordPath.empty()) {
    if (!WritePerformanceFile(gRecordedPerformances[1], options.recordPath, result.error)) return result;
  }
  result.ok = true;
  return result;
}
