/*
 * Defines the playback state shared by the transport, the clock and the input side, with its
 * start-up values. Each atomic is consistent only by itself; values that belong together, such as
 * gMusicTime and gRealTime, need RebaseMusicClock and ReadMusicClock.
 */
#include "playback/PlayGlobals.h"

#include <climits>
#include <cstdio>

std::atomic<int16_t> gAction{Resting};
std::atomic<Piece*> gPiecePtr{nullptr};
std::atomic<bool> gStopInProgress{false};
std::atomic<int32_t> gMusicTime{0};
std::atomic<int32_t> gSelectionEnd{0};
std::atomic<int32_t> gRealTime{0};
// 1.0 in 16.16 fixed point.
std::atomic<int32_t> gPlaybackTempo{0x10000};
std::atomic<int32_t> gSaveTempo{0x10000};
std::atomic<int16_t> gRecentVolume{256};
std::atomic<bool> gUpdateLocation{false};
std::atomic<bool> gUpdateTempo{false};
std::atomic<bool> gUpdateKeyboard{false};
std::atomic<uint8_t> gIncomingKeyPressed[128];
std::atomic<uint8_t> gIncomingKeyVelocity[128];
std::atomic<uint8_t> gIncomingControllerValue[128];
std::atomic<bool> gGotToLoopEnd{false};
std::atomic<bool> gGotToPerformanceEnd{false};
// INT32_MAX means no restart is pending; RunPlayAndFollow takes Resting with this value as the end
// of the piece.
std::atomic<int32_t> gLoopRestartTime{INT32_MAX};
std::atomic<int16_t> gWasLoopingAction{Resting};
int32_t gSetLoopBeginningTime = -1;
int32_t gJumpAgainTimes[4] = {-1, -1, -1, -1};
uint32_t gLastRewindTicks = 0;
bool gPlayPacketsReady = true;
std::atomic<int32_t> gUpdateKeyboardTime{INT32_MAX};
std::atomic<int16_t> gCountOffBeatsReceived{0};
bool gReadyToQuit = false;

const char* ActionName(int32_t action) {
  static const char* const kNames[] = {"Resting",     "Previewing",     "PlayingSmart", "PlayingDumb",
                                       "PlayingBack", "FastForwarding", "Rewinding"};
  if (action >= 0 && action <= 6) return kNames[action];
  // One buffer per thread: the text lasts until that thread's next unknown action.
  static thread_local char unknown[32];
  std::snprintf(unknown, sizeof unknown, "Unknown (%d)", static_cast<int>(action));
  return unknown;
}
