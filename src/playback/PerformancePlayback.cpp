// Play Back Performance: replays a stored performance with the accompaniment. The schedule builder
// and the play routine (playback/PlayPackets.h, playback/PlayRoutine.h) play the performance's own tracks
// in place of (new style) or instead of (old style) the solo tracks.
#include "app/Logging.h"
#include "piece/PieceGlobals.h"
#include "playback/FollowingDuties.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/PlayRoutine.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"
#include "shared/RemoteCommands.h"

void ControlsPlayPerformance(int32_t n) {
  LOGf("Play Performance %d: musictime = %d", n, gMusicTime.load());
  if (!gRemoteCommandAvailable[kRemotePerformancePlayback].load() || !gPiece) return;
  StopIfNecessary();
  if (n < 1 || n > kMaxStoredPerformances || gRecordedPerformances[n].numberOfTracks <= 0) {
    LOGf("Not playing performance %d", n);
    return;
  }
  Performance& p = gRecordedPerformances[n];
  gPlayingPerformance = &p;
  if (gOldStylePlayback) SetMusicTime(p.startMusicTime, true);

  SendSyncStart();
  const int32_t tempo = PieceTempo(*gPiece);
  gPlaybackTempo = tempo;
  gSaveTempo = tempo;
  kvSetPerformanceTempos(p.temposHandle.data(), p.numberOfTempos);

  // The recording sounds on its solo tracks' present outputs.
  for (int k = 0; k < p.numberOfTracks && k < 2; ++k) {
    const int32_t t = p.trackNumber[k];
    if (t >= 0 && t < static_cast<int32_t>(gPiece->trackDataHandle.size()))
      p.tracksData[k].channel = gPiece->trackDataHandle[t].channel;
  }
  gAction = PlayingBack;
  SetIndexes(*gPiece);
  // The repositioning finds the soloist volume the playback starts with.
  gRecentVolume = gStartPlaybackVolume.load();
  StartMovingForward();
  // Called from the Play Back Performance submenu as well as through DoControlsMenu: the
  // availability must follow the new state either way, or the Stop that ends an old-style playback
  // would be refused.
  ManageTransportAvailability();
  ManageAccompanimentAvailability();
  if (UiHooks().manageMenusAndButtons) UiHooks().manageMenusAndButtons();
}
