// The soloist's input routine and the sync input routine, on the MIDI input thread.
#include "follower/Input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

#include "app/Logging.h"
#include "app/Settings.h"
#include "follower/engine/KelvoLib.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayRoutine.h"
#include "playback/Position.h"
#include "shared/RemoteCommands.h"

std::atomic<int32_t> gAutoStartMusicTime{0};
std::atomic<int32_t> gAutoStartRealTime{0};
std::atomic<int32_t> gAutoStartTempo{0x10000};
std::atomic<bool> gDoAutoStart{false};
std::atomic<int32_t> gLastMatchMusicTime{0};
std::atomic<int16_t> gLatestVolumeController{64};
std::atomic<int16_t> gCountOffBeatsRequired{0};
std::atomic<int32_t> gCountOffStartTime{0};
std::atomic<int32_t> gCountOffLastTime{0};
std::atomic<int32_t> gCountoffTempo{0};
std::atomic<int32_t> gCountOffStartPlayingRealTime{kNoCountOffStart};
std::atomic<bool> gAllowMidiInputForDialog{false};
std::atomic<uint32_t> gDialogMidiInput{0};

namespace {

constexpr int kCountOffEntry = 11;
constexpr int kSpecialSignalEntry = 25;
constexpr int32_t kBounceMs = 50;
// The release-time table's "sounding, or never released" (a real time of 0 is a valid stamp).
constexpr int32_t kSounding = INT32_MIN;

// Input thread only.
struct InputTables {
  std::array<std::array<int32_t, 128>, 16> releaseTime;  // gIncomingReleaseTimePtr
  std::array<bool, 128> pedalDown;
  InputTables() { clear(); }
  void clear() {
    for (auto& channel : releaseTime) channel.fill(kSounding);
    pedalDown.fill(false);
  }
};
InputTables sgTables;

std::atomic<void (*)()> sgDialogProc{nullptr};
std::atomic<FollowerInputProc> sgFollowerInput{kvMidiInput};
// The engine's count of dropped input when ResetInputState ran, so counts start there.
std::atomic<uint64_t> sgFollowerDroppedBase{0};
std::atomic<Piece*> sgInputPiece{nullptr};
std::atomic<int32_t> sgInputUsers{0};

// Holds the input piece for one routine; SetInputPiece waits for it to be let go.
class InputPieceUse {
 public:
  InputPieceUse() {
    sgInputUsers.fetch_add(1);
    piece_ = sgInputPiece.load();
  }
  ~InputPieceUse() { sgInputUsers.fetch_sub(1); }
  Piece* piece() const { return piece_; }

 private:
  Piece* piece_;
};

bool IsPedal(int c) { return c == 64 || c == 66 || c == 67; }

// The action a remote command starts, for "the same key stops it".
bool NamesRunningAction(int command, int16_t action) {
  return (command == kRemotePlayAndFollow && action == PlayingSmart) ||
         (command == kRemotePlayFile && action == PlayingDumb) ||
         (command == kRemotePerformancePlayback && action == PlayingBack) ||
         (command == kRemoteFastForward && action == FastForwarding) ||
         (command == kRemoteRewind && action == Rewinding);
}

// Host volume tracking during Play and Follow (step 10 of the routine).
void TrackVolume(uint8_t status, uint8_t data1, uint8_t data2, int32_t timeStamp) {
  const GlobalSettings& s = gGlobalSettings;
  if (gAction.load() != PlayingSmart || !(s.volumeSensitivity > 0.0f)) return;
  enum { kNone, kController, kVelocity } rule = kNone;
  if (s.followingMode == 1) {
    rule = s.trackVolumeByController ? kController : kVelocity;
  } else if (!gDoAutoStart.load()) {
    rule = s.trackVolumeByController ? kController : (s.absoluteVolume ? kVelocity : kNone);
  }
  const int16_t before = gRecentVolume.load();
  int16_t after = before;
  if (rule == kController && status == 0xB0 && data1 == s.volumeController) {
    after = ScaledVolume(4 * data2 - 256, s.volumeSensitivity);
  } else if (rule == kVelocity && status == 0x90) {
    const int16_t x = ScaledVolume(4 * data2 - 256, s.volumeSensitivity);
    after = static_cast<int16_t>((3 * before + x) >> 2);
  }
  if (after == before) return;
  gRecentVolume = after;
  RecordVolumeMark(timeStamp, after);
}

}  // namespace

int16_t ScaledVolume(int32_t deviation, float sensitivity) {
  const int32_t v =
      static_cast<int32_t>(std::trunc(deviation * static_cast<double>(sensitivity) + 0.5)) + 256;
  return static_cast<int16_t>(std::clamp(v, 0, 512));
}

void SetDialogMidiInputProc(void (*proc)()) { sgDialogProc = proc; }
void SetFollowerInputProc(FollowerInputProc proc) { sgFollowerInput = proc ? proc : kvMidiInput; }

uint64_t FollowerInputDropped() { return kvDroppedInputCount() - sgFollowerDroppedBase.load(); }

namespace {
uint64_t sgDroppedLogged = 0;  // UI thread
int32_t sgDroppedLogTime = 0;  // UI thread
}  // namespace

void LogFollowerInputDropped() {
  const uint64_t dropped = FollowerInputDropped();
  if (dropped == sgDroppedLogged) return;
  const int32_t now = MultimediaClock().now();
  if (sgDroppedLogged != 0 && now - sgDroppedLogTime < 250 && now >= sgDroppedLogTime) return;
  LOGf("MidiInput: %llu messages dropped so far by the follower, its input queue was full",
       static_cast<unsigned long long>(dropped));
  sgDroppedLogged = dropped;
  sgDroppedLogTime = now;
}

void SetInputPiece(Piece* piece) {
  sgInputPiece.store(piece);
  // A routine that took the old pointer before the store is counted; one that starts afterwards
  // takes the new one.
  while (sgInputUsers.load() != 0) std::this_thread::yield();
}

Piece* InputPiece() { return sgInputPiece.load(); }

void StopLiveInput() {
  ConnectMidiPort(kNoPortName, false, kSoloistInput);
  ConnectMidiPort(kNoPortName, false, kSyncInput);
  FlushMidiInput();
  SetMidiInputHooks(MidiInputHooks{});
  SetInputPiece(nullptr);
}

void MidiInputRoutine(const uint8_t* message, int32_t timeStamp) {
  const GlobalSettings& settings = gGlobalSettings;
  // 1. System messages and muted channels are ignored, and so is anything whose data bytes are no
  // MIDI data (0x80 and above): every table below has 128 entries.
  const uint8_t rawStatus = message[0];
  if (rawStatus < 0x80 || rawStatus >= 0xF0) return;
  const int channel = rawStatus & 0x0F;
  if (!settings.inputChannelOn[channel]) return;
  uint8_t status = rawStatus & 0xF0;
  const bool twoBytes = status == 0xC0 || status == 0xD0;
  const uint8_t data1 = message[1];
  uint8_t data2 = twoBytes ? 0 : message[2];
  if (data1 > 127 || data2 > 127) return;
  // 2. Normalize.
  if (status == 0x90 && data2 == 0) status = 0x80;

  const int16_t action = gAction.load();
  const bool keyboardShows = action == PlayingSmart || action == Resting;
  bool press = false;

  // 3. Contact bounce and the keyboard display.
  if (status == 0x80 || status == 0x90) {
    int32_t& released = sgTables.releaseTime[channel][data1];
    if (status == 0x80) {
      if (released != kSounding) return;  // not sounding: its note-on was ignored
      released = timeStamp;
    } else {
      if (released != kSounding && timeStamp - released < kBounceMs) return;
      released = kSounding;
    }
    if (keyboardShows) {
      gIncomingKeyPressed[data1] = status == 0x90 ? 1 : 0;
      gIncomingKeyVelocity[data1] = data2;
      gUpdateKeyboard = true;
    }
  }

  // 4. Pedals with hysteresis, and the controller values the keyboard display and the recording use.
  if (status == 0xB0) {
    bool& down = sgTables.pedalDown[data1];
    if (down && data2 < 56) {
      down = false;
    } else if (!down && data2 > 72) {
      down = true;
      press = true;
    }
    const uint8_t stored = gIncomingControllerValue[data1].load();
    const int previous = stored == 255 ? 0 : stored;
    gIncomingControllerValue[data1] = data2;
    RecordIncomingController(data1, data2);
    // The piano roll's keyboard always shows the pedals; the notation's with Show Pedals.
    if (IsPedal(data1) && (settings.viewType == 1 || settings.showPedals) &&
        (press || std::abs(data2 - previous) > 3))
      gUpdateKeyboard = true;
  }

  // 5. A dialog learning a key takes the message.
  if (gAllowMidiInputForDialog.load()) {
    if (status == 0x90 || (status == 0xB0 && press)) {
      gDialogMidiInput =
          static_cast<uint32_t>(status | channel) | uint32_t{data1} << 8 | uint32_t{data2} << 16;
      if (auto proc = sgDialogProc.load()) proc();
    }
    return;
  }

  // 6. Remote controls.
  if (status != 0x80 && status != 0x90 && status != 0xB0) return;
  const int32_t code = status == 0xB0 ? 256 + data1 : data1;
  int entry = -1;
  for (int i = 0; i < kNumberOfRemoteControls; ++i) {
    if (settings.remoteControls[i] == code) {
      entry = i;
      break;
    }
  }
  if (entry >= 0) {
    if (status == 0x80 || (status == 0xB0 && !press)) return;  // the other half of a press
    if (entry != kCountOffEntry && entry != kSpecialSignalEntry) {
      const int command = NamesRunningAction(entry, action) ? kRemoteStop : entry;
      PostRemoteCommand(command, 0);
      return;
    }
  }

  // 7. The rest needs a piece.
  InputPieceUse use;
  const Piece* piece = use.piece();
  if (!piece) return;

  // 8. Count-off taps.
  if (entry == kCountOffEntry) {
    if (settings.tapCountOff && action == Resting && gRemoteCommandAvailable[kRemotePlayAndFollow].load())
      CountOffTap(*piece, timeStamp);
    return;
  }

  // 9. The volume controller's latest value.
  if (status == 0xB0 && data1 == settings.volumeController) gLatestVolumeController = data2;

  // 10. The soloist's volume.
  TrackVolume(status, data1, data2, timeStamp);

  // 11. To the follower.
  if (action == PlayingSmart || action == Resting) {
    const uint8_t cleaned[3] = {status, data1, data2};
    // The host's music time counts only while the follower is not tracking, when it is gMusicTime
    // itself; while following, asking the follower for it would wait for the engine on this thread.
    sgFollowerInput.load()(cleaned, timeStamp, gMusicTime.load());
  }
}

void SyncInputRoutine(const uint8_t* message, int32_t) {
  switch (message[0]) {
    case 0xF2:
      PostRemoteCommand(kRemoteSyncSongPosition, (message[2] & 0x7F) * 128 + (message[1] & 0x7F));
      break;
    case 0xFA:
      PostRemoteCommand(kRemoteSyncStart, 0);
      break;
    case 0xFB:
      PostRemoteCommand(kRemoteSyncContinue, 0);
      break;
    case 0xFC:
      PostRemoteCommand(kRemoteSyncStop, 0);
      break;
    default:
      break;  // quarter frames and every other system message have no effect
  }
}

void InstallFollowerInputHooks() {
  MidiInputHooks hooks;
  hooks.midiInputRoutine = MidiInputRoutine;
  hooks.sendMidiEchoEvent = SendMidiEchoEvent;
  hooks.syncInputRoutine = SyncInputRoutine;
  hooks.processFirst = [] { return gGlobalSettings.processFirst; };
  SetMidiInputHooks(hooks);
}

void ResetInputState() {
  sgTables.clear();
  sgDialogProc = nullptr;
  sgFollowerInput = kvMidiInput;
  sgFollowerDroppedBase = kvDroppedInputCount();
  sgDroppedLogged = 0;
  sgInputPiece = nullptr;
  gAutoStartMusicTime = 0;
  gAutoStartRealTime = 0;
  gAutoStartTempo = 0x10000;
  gDoAutoStart = false;
  gLastMatchMusicTime = 0;
  gLatestVolumeController = 64;
  gCountOffBeatsRequired = 0;
  gCountOffStartTime = 0;
  gCountOffLastTime = 0;
  gCountoffTempo = 0;
  gCountOffStartPlayingRealTime = kNoCountOffStart;
  gAllowMidiInputForDialog = false;
  gDialogMidiInput = 0;
}
