// The idle loop's following duties: automatic stop when the soloist has stopped playing, the
// automatic start the follower detected, the start after a tapped count-off, and room for the
// recording. UI thread.
#include "playback/FollowingDuties.h"

#include <climits>

#include "app/Logging.h"
#include "app/Settings.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "follower/engine/KelvoLib.h"
#include "piece/PieceGlobals.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "playback/Jumps.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "shared/Markers.h"
#include "shared/RemoteCommands.h"

namespace {

// Margin, in milliseconds of music, that separates solo notes from the last match and from one
// another in the automatic stop.
constexpr int32_t kQuietMs = 500;

// One displayed track inside such a range is enough; negative entries are empty slots.
bool InIgnoreRange(const Piece& piece, int32_t time) {
  for (int32_t track : piece.displayTrack)
    if (track >= 0 && IsInIgnoreSoloistRange(piece, track, time)) return true;
  return false;
}

// Perform mode with "stop automatically": the soloist has played nothing for stopAfterMs of music.
void AutomaticStop() {
  const GlobalSettings& s = gGlobalSettings;
  const Piece* piece = gPiece.get();
  if (!piece || !s.stopAutomatically || gAction.load() != PlayingSmart || s.followingMode != 2) return;
  const int32_t now = GetMusicTime(piece);
  // The waiting time is scaled by the tempo to give a span of music: a factor of one half turns
  // 4000 ms into 2000.
  const int32_t limit = now - winFixMul(s.stopAfterMs, PieceTempo(*piece));
  // A negative limit means too little music has gone by. An ignore range at either end of the span
  // also blocks the stop.
  if (limit < 0 || InIgnoreRange(*piece, now) || InIgnoreRange(*piece, limit)) return;
  const int32_t previous = kvGetPreviousSoloTime(limit);
  // Needs a solo note more than 500 ms after the last match and before the limit, and another more
  // than 500 ms after that. With now 10000, limit 6000 and last match 3000, solo notes at 5000 and
  // 9000 stop the play. In a long rest no later note exists, so it goes on.
  if (previous > gLastMatchMusicTime.load() + kQuietMs && previous < limit &&
      previous < kvGetPreviousSoloTime(now) - kQuietMs) {
    if (gP1 < 0) gP1 = gP0;
    // Posted rather than carried out here; the idle pass empties the queue after these duties.
    PostRemoteCommand(kRemoteStop, 0);
  }
}

}  // namespace

void FollowingDuties() {
  FinishFollowingIfStopped();
  ManageAccompanimentAvailability();
  AutomaticStop();
  if (gDoAutoStart.load()) {
    // Forced on, since a command marked unavailable would be thrown away when the queue is read.
    gRemoteCommandAvailable[kRemotePlayAndFollow] = true;
    PostRemoteCommand(kRemotePlayAndFollow, 0);
  }
  const int32_t countOffStart = gCountOffStartPlayingRealTime.load();
  if (countOffStart != kNoCountOffStart && winGetMilliseconds() >= countOffStart) {
    // If something is already running when the count-off ends, the start is dropped and the
    // counted tempo with it.
    if (gAction.load() != Resting) {
      gCountoffTempo = 0;
    } else {
      PostRemoteCommand(kRemotePlayAndFollow, 0);
    }
    // Cleared in both cases, so one count-off gives at most one start.
    gCountOffStartPlayingRealTime = kNoCountOffStart;
  }
  GrowPerformanceBuffers();
}

void ManageAccompanimentAvailability() {
  const int16_t action = gAction.load();
  // One open output is enough for playback.
  const bool output = MidiOK(true, kOutputA) || MidiOK(true, kOutputB);
  gRemoteCommandAvailable[kRemotePerformancePlayback] =
      gPiece != nullptr && output && action != PlayingBack && action != PlayingSmart && HavePerformance();
  gRemoteCommandAvailable[kRemoteRestoreAndWait] =
      action == PlayingSmart && gGlobalSettings.followingMode == 2;
}
