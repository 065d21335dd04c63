#include "follower/Callback.h"

#include "app/Settings.h"
#include "follower/Input.h"
#include "follower/engine/KelvoLib.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayRoutine.h"
#include "playback/Position.h"

std::atomic<bool> gFollowerMayMoveClock{false};

namespace {

// The follower's own volume estimate, used unless the host tracks the volume itself.
void FollowerVolume(int32_t ratio) {
  const GlobalSettings& s = gGlobalSettings;
  if (!(s.volumeSensitivity > 0.0f) || s.trackVolumeByController || s.absoluteVolume || s.followingMode == 1)
    return;
  const auto deviation = static_cast<int16_t>((ratio >> 8) - 256);  // from 1.0, in 256ths
  const int16_t volume = ScaledVolume(deviation, s.volumeSensitivity);
  if (volume == gRecentVolume.load()) return;
  gRecentVolume = volume;
  RecordVolumeMark(winGetMilliseconds(), volume);
}

void NewReferencePoint(int32_t musicTime, int32_t realTime, int32_t tempo) {
  // gStopInProgress and the action cover a Stop that has not cleared gFollowerMayMoveClock itself.
  if (!gFollowerMayMoveClock.load() || gStopInProgress.load() || gAction.load() != PlayingSmart) return;
  CancelPlayRoutine();
  RebaseMusicClock(musicTime, realTime);
  SetTempoFromMusic(tempo);  // re-arms the play routine for the new clock
  gUpdateTempo = true;
  gUpdateLocation = true;
}

}  // namespace

int32_t ZozaredCallback(int32_t code, int32_t a, int32_t b, int32_t c) {
  switch (code) {
    case kKvAskRealTime:
      return winGetMilliseconds();
    case kKvAutomaticStart:
      gAutoStartMusicTime = a;
      gAutoStartRealTime = b;
      gAutoStartTempo = c;
      gDoAutoStart = true;  // last: the idle loop reads the three values after seeing it
      return 0;
    case kKvVolumeRatio:
      FollowerVolume(a);
      return 0;
    case kKvReferencePoint:
      NewReferencePoint(a, b, c);
      return 0;
    case kKvNoteHandled: {
      int32_t previous = gLastMatchMusicTime.load();
      while (b > previous && !gLastMatchMusicTime.compare_exchange_weak(previous, b)) {
      }
      return 0;
    }
    case kKvSoloistEvent:
      RecordSoloistEvent(a, b, c);
      return 0;
    default:
      return 0;
  }
}
