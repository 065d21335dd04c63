/*
 * Plays the schedule in real time: it works out when the first packet is due, sets a timer for it
 * or sends everything due at that instant, and repeats until nothing more is due. PlayRoutine
 * admits one thread at a time through sgInPlayRoutine, and a caller that finds it taken leaves
 * sgRunRequested for the holder. Inside, RunGuarded alternates ComputeWakeup and PlayInstant;
 * PlayInstant sends each item, advances its cursor and refills the packet. PreparePlayRoutine has
 * to register the timer procedure before the timer can start a pass. Further functions transpose
 * keys and echo MIDI input.
 */
#include "playback/PlayRoutine.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>

#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "platform/MacWinLib.h"
#include "platform/Multimedia.h"
#include "playback/Performance.h"
#include "playback/PlayClock.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/UiSeam.h"
#include "shared/Markers.h"
#include "shared/RemoteCommands.h"

std::atomic<bool> gEchoMetronome{false};
std::atomic<int32_t> gEchoMetronomeChannel{9};

namespace {
constexpr int32_t kNoTempo = INT32_MIN;

// The play guard and the pending request (see the header).
std::atomic<bool> sgInPlayRoutine{false};
std::atomic<bool> sgRunRequested{false};
// Tells a nested call on the holding thread from a call on another one; waiting for the guard in
// the first case would never end.
thread_local bool sgThisThreadInRoutine = false;
// A tempo change waiting for the guard holder to apply it.
std::atomic<int32_t> sgPendingTempo{kNoTempo};
// Guarded by the play guard: the last linear-clock tempo and the last marker factor given to the
// follower.
int32_t sgLastTempo = -1;
double sgLastMarkerTempo = -1.0;

// kLater comes with a wall-clock time in `wake`; kHold leaves no timer set, so playing goes on
// only when something calls the routine again.
enum class Wake { kNow, kLater, kHold };

struct ClickObserver {
  std::mutex lock;  // the playing thread only try-locks it
  MetronomeClickObserver observer = nullptr;
  void* context = nullptr;
};
ClickObserver sgClickObserver;

void ObserveClick(int32_t index, int32_t musicTime) {
  // A click that falls while SetMetronomeClickObserver holds the lock goes unreported. The lock
  // stays held during the callback.
  std::unique_lock<std::mutex> hold(sgClickObserver.lock, std::try_to_lock);
  if (hold.owns_lock() && sgClickObserver.observer)
    sgClickObserver.observer(sgClickObserver.context, index, musicTime);
}

// SetWakeup's arithmetic: when the first packet is due, on the clock of the current action.
Wake ComputeWakeup(Piece& piece, int32_t& wake) {
  CancelPlayRoutine();
  int32_t next = gPlayPacketPtr[0].time;
  int32_t now = winGetMilliseconds();
  int32_t mt = GetMusicTime(&piece);
  int16_t action = gAction.load();
  if (action == PlayingSmart) {
    const FollowerPlayHooks& follower = FollowerHooks();
    if (!follower.timeToNextOutput) return Wake::kHold;
    float factor = CurrentMarkerTempo(piece, mt);
    if (factor != sgLastMarkerTempo && follower.setMarkerTempoFactor) {
      follower.setMarkerTempoFactor(factor);
      sgLastMarkerTempo = factor;
    }
    int32_t d = follower.timeToNextOutput(next);
    if (d < 0) {
      if (follower.manuallyChangeTempo) follower.manuallyChangeTempo(0);
      return Wake::kHold;
    }
    if (d == 0) return Wake::kNow;
    wake = static_cast<int32_t>(std::min<int64_t>(int64_t{now} + d, INT32_MAX));
    return Wake::kLater;
  }
  int32_t tempo;
  if (action == PlayingBack) {
    // The performance's own tempo curve, scaled when the piece tempo differs from the one it was
    // recorded at.
    tempo = kvGetOnePerformanceTempo(mt, next);
    const Performance* performance = gPlayingPerformance.load();
    // A curve value of 1.2 from a performance recorded at 1.0, played with the piece at 1.5, gives
    // 1.2 / 1.0 * 1.5 = 1.8. The test for a positive tempo keeps the division away from zero.
    if (performance && performance->tempo != gSaveTempo.load() && performance->tempo > 0)
      tempo = winFixMul(winFixDiv(tempo, performance->tempo), gSaveTempo.load());
    if (tempo != gPlaybackTempo.load()) {
      // mt was read at the old tempo, so rebasing before the new tempo is stored keeps the
      // position from jumping: the time played so far counts at the old speed and what follows at
      // the new one.
      RebaseMusicClock(mt, now);
      gPlaybackTempo = tempo;
      gUpdateTempo = true;
    }
  } else {
    tempo = LinearClockTempo(piece, mt);
    if (tempo != sgLastTempo) {
      RebaseMusicClock(mt, now);
      gUpdateTempo = true;
      sgLastTempo = tempo;
    }
  }
  int32_t anchor, realTime;
  // Read after any rebase above. Measuring from the anchor rather than from now keeps rounding and
  // late timers from adding up. With anchor 1000 taken at 5000, the next item at 1300 and a tempo
  // of 1.5, the 300 ms of music last 200 ms and the wake-up is at 5200.
  ReadMusicClock(anchor, realTime);
  int64_t delta = int64_t{next} - anchor;
  if (delta <= 0) return Wake::kNow;
  // A tempo of zero (or less) stands the clock still: nothing more becomes due until the tempo
  // changes, and the division below never sees it.
  if (tempo <= 0) return Wake::kHold;
  int64_t delay = winFixDiv(static_cast<Fixed>(std::min<int64_t>(delta, INT32_MAX)), tempo);
  // Fast-forward runs at four times the speed; adding 2 rounds to the nearest: 1000 becomes 250,
  // 1003 becomes 251.
  if (action == FastForwarding) delay = (delay + 2) >> 2;
  int64_t at = int64_t{realTime} + delay;
  if (at <= now) return Wake::kNow;
  wake = static_cast<int32_t>(std::min<int64_t>(at, INT32_MAX));
  return Wake::kLater;
}

// Looks for a release of the key that is overdue too, beginning behind the event being played
// because eventIndex has not moved yet. Play and Follow then leaves out the note-on: with a note
// from 900 to 950 and the music at 1000, striking it would only make a late blip.
bool NoteOffAhead(const TrackData& track, int key, int32_t musicTime) {
  const auto& events = track.midiDataHandle;
  for (size_t i = static_cast<size_t>(track.eventIndex) + 1; i < events.size() && events[i].time < musicTime;
       ++i) {
    const MidiEvent& e = events[i];
    if ((e.data1 & 0x7F) == key && GetStatusType(e) == 0x80) return true;
  }
  return false;
}

void PlayClick(Piece& piece, int16_t action, int32_t mt) {
  if (action != Previewing) gUpdateLocation = true;
  const auto& clicks = piece.clickTrackHandle;
  auto count = static_cast<int32_t>(clicks.size());
  int32_t index = piece.clickIndex;
  const GlobalSettings& settings = gGlobalSettings;
  // A click sounds only if the next one is not overdue as well, so missed beats are not rattled
  // off together: with clicks at 500 and 1000 and the music at 1100, the one at 500 is silent. It
  // also waits until sysExIndex has reached firstMusicalSysEx.
  if (settings.metronomeOn && action != FastForwarding && piece.sysExIndex >= piece.firstMusicalSysEx &&
      (index + 1 >= count || clicks[index + 1].time >= mt)) {
    bool downbeat = clicks[index].beat == 1;
    int32_t key = downbeat ? settings.metronomeDownbeatNote : settings.metronomeBeatNote;
    int32_t velocity = downbeat ? settings.metronomeDownbeatVolume : settings.metronomeBeatVolume;
    // At volume 128, velocity 100 gives (12800 + 128) >> 8 = 50. The lower limit of 1 matters
    // because a note-on of velocity 0 is a release.
    velocity = ((piece.volume * (velocity & 0xFF)) + 128) >> 8;
    velocity = std::clamp(velocity, 1, 127);
    uint8_t message[4] = {static_cast<uint8_t>(0x90 | (settings.metronomeChannel & 0x0F)),
                          static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(velocity), 0};
    int32_t port = (settings.metronomeChannel >> 4) & 1;
    ObserveClick(index, clicks[index].time);
    SendMidiEvent(message, 0, port);
    message[2] = 0;
    SendMidiEvent(message, 50, port);
  }
  piece.clickIndex = ++index;
  // The beat just begun is compared with the one before it. With clicks at 0, 500, 1000 and 1600,
  // playing the one at 1000 finds 600 against 500 and asks for a tempo redraw.
  if (index < count && index > 1 &&
      clicks[index].time - clicks[index - 1].time != clicks[index - 1].time - clicks[index - 2].time) {
    gUpdateTempo = true;
  }
}

void PlaySync(Piece& piece, int16_t action, const PlayPacket& packet) {
  if (action == PlayingSmart || action == PlayingDumb || action == PlayingBack) {
    bool clock = piece.MTCTrackHandle && piece.MTCTrackHandle->syncType == -1;
    uint8_t message[4] = {static_cast<uint8_t>(clock ? 0xF8 : 0xF1),
                          static_cast<uint8_t>(clock ? 0 : packet.message[1]), 0, 0};
    SendMidiEvent(message, 0, kSyncOutput);
  }
  ++piece.MTCIndex;
}

void PlayTrackEvent(Piece& piece, TrackData& track, int16_t action, int32_t mt, const PlayPacket& packet) {
  uint8_t status = packet.message[0], data1 = packet.message[1], data2 = packet.message[2];
  bool ownTrack = action == PlayingBack && OwningPerformance(&track) != nullptr;
  if (status == 0) {
    // A recorded performance's volume mark: the soloist's volume from here on.
    gRecentVolume = static_cast<int16_t>(data2 | (packet.message[3] << 8));
  } else {
    // A cleared `send` only keeps the message from going out; the bookkeeping below still runs, so
    // the controllers, program and pitch bend of a silent track stay current.
    bool send = track.play;
    uint8_t out[4] = {status, data1, data2, 0};
    int key = data1 & 0x7F;
    bool noteOn = status == 0x90 && data2 > 0;
    bool noteOff = status == 0x80 || (status == 0x90 && data2 == 0);
    // A key that transposition moves out of 0..127 is not sent.
    auto mapKey = [&] {
      int mapped = MapOutputKey(piece, track, key);
      if (mapped < 0)
        send = false;
      else
        out[1] = static_cast<uint8_t>(mapped);
    };
    if (noteOn) {
      if (track.volume == 0 || piece.volume == 0) send = false;
      if (action == PlayingSmart && NoteOffAhead(track, key, mt)) send = false;
      // Track and piece volume are both 8.8, so the product is shifted by 16, with 0x8000 for
      // rounding: volumes 128 and 256 with velocity 100 give (3276800 + 32768) >> 16 = 50.
      int64_t v = (int64_t{track.volume} * data2 * piece.volume + 0x8000) >> 16;
      if (action == PlayingSmart || (action == PlayingBack && !ownTrack))
        v = (v * gRecentVolume.load() + 128) >> 8;
      if (action == FastForwarding || action == Previewing) v = (v + 1) >> 1;
      v = std::clamp<int64_t>(v, 1, 127);
      out[2] = static_cast<uint8_t>(v);
      if (track.play) {
        // On a playing track each strike adds one and each release takes one off, so with
        // overlapping notes both releases are sent; on a muted track the entry holds the velocity
        // the note would have had.
        ++track.soundingVelocity[key];
        // The mixer's light: the user interface reads it while playing (see piece/Piece.h).
        std::atomic_ref<uint8_t>(track.activity).store(static_cast<uint8_t>(v), std::memory_order_relaxed);
      } else {
        track.soundingVelocity[key] = static_cast<int16_t>(v);
      }
      mapKey();
    } else if (noteOff) {
      std::atomic_ref<uint8_t>(track.activity).store(0, std::memory_order_relaxed);
      if (track.soundingVelocity[key] <= 0) {
        // Never sounded (or cut by a mute): nothing to release. A recording's own note-offs are
        // sent as recorded.
        if (!ownTrack) send = false;
      } else {
        if (track.play)
          --track.soundingVelocity[key];
        else
          track.soundingVelocity[key] = 0;
        mapKey();
      }
    } else if (status == 0xA0) {
      mapKey();
    } else if (status == 0xB0) {
      track.controllerValue[key] = data2;
    } else if (status == 0xC0) {
      track.currentProgram = data1;
    } else if (status == 0xE0) {
      track.pitchBendLSB = data1;
      track.pitchBendMSB = data2;
    }
    if (ownTrack && (status == 0x90 || status == 0x80)) {
      // The keyboard display shows the recorded playing.
      gIncomingKeyPressed[key] = status == 0x90;
      gIncomingKeyVelocity[key] = data2;
      gUpdateKeyboard = true;
    }
    if (status == 0xB0 && (data1 == 64 || data1 == 66 || data1 == 67) &&
        isSoloTrack(track.trackIndex, piece) &&
        (action == PlayingDumb || action == PlayingBack || action == Previewing ||
         action == FastForwarding) &&
        (gGlobalSettings.viewType == 1 || gGlobalSettings.showPedals)) {  // pedals on the keyboard shown
      if (gIncomingControllerValue[data1].exchange(data2) != data2) gUpdateKeyboard = true;
    }
    if (send) {
      out[0] = static_cast<uint8_t>(status | (track.channel & 0x0F));
      SendMidiEvent(out, 0, (track.channel >> 4) & 1);
    }
  }
  ++track.eventIndex;
  // Within a recording's span, the recording plays in place of the solo track it was made over.
  if (action == PlayingBack && !ownTrack && IsPlayingPerformanceSoloTrack(piece, track.trackIndex))
    SkipRecordedSpan(track);
}

// Puts the next item of packet 0's stream into it and moves it to its place, or removes it when
// its stream is exhausted.
void RefillFirstPacket(Piece& piece) {
  auto& packets = piece.playPacketHandle->packets;
  if (LoadPacket(piece, packets.front())) {
    ReorderFirstPacket(packets.data(), static_cast<int>(packets.size()));
  } else {
    packets.erase(packets.begin());  // no allocation: the others move down one place
  }
  gNumberOfPlayPackets = static_cast<int16_t>(packets.size());
  gPlayPacketPtr = packets.empty() ? nullptr : packets.data();
}

// Plays the instant of the first packet: every packet due at exactly that music time. False when
// the loop end was reached (Stop has been posted and nothing is played).
bool PlayInstant(Piece& piece) {
  int16_t action = gAction.load();
  int32_t mt = GetMusicTime(&piece);
  int32_t instant = gPlayPacketPtr[0].time;
  const GlobalSettings& settings = gGlobalSettings;
  // An item exactly at the loop end is no longer played: with the end at 8000, one at 7999 still
  // sounds. The Stop is only posted, so returning false is what ends this pass.
  if (settings.loopOn && piece.loopStartPoint < piece.loopEndPoint &&
      (action == PlayingSmart || action == PlayingDumb) && instant >= piece.loopEndPoint) {
    PostRemoteCommand(kRemoteStop, 0);
    gGotToLoopEnd = true;
    if (settings.loopRestart) {
      int64_t restart = int64_t{winGetMilliseconds()} + int64_t{settings.loopRestartDelay} * 1000;
      // The sum is made in 64 bits, and the top is INT32_MAX - 1 because INT32_MAX itself stands
      // for no restart.
      gLoopRestartTime = static_cast<int32_t>(std::clamp<int64_t>(restart, INT32_MIN, INT32_MAX - 1));
      gWasLoopingAction = action;
    }
    return false;
  }
  if (action == PlayingBack && gOldStylePlayback) {
    const Performance* performance = gPlayingPerformance.load();
    if (performance && instant >= performance->endMusicTime) {
      PostRemoteCommand(kRemoteStop, 0);
      gGotToPerformanceEnd = true;
      return false;
    }
  }
  // A refilled packet may again lie at this instant and is then played in the same pass, so a
  // chord of three notes on one track goes out without returning to the timer.
  while (gNumberOfPlayPackets > 0 && gPlayPacketPtr[0].time == instant) {
    PlayPacket packet = gPlayPacketPtr[0];
    switch (packet.source) {
      case kSourceClick:
        PlayClick(piece, action, mt);
        break;
      case kSourceSync:
        PlaySync(piece, action, packet);
        break;
      case kSourceSysEx:
        SendSysExMessage(piece.sysExTrackHandle[piece.sysExIndex], -1);
        ++piece.sysExIndex;
        break;
      default:
        PlayTrackEvent(piece, *packet.track, action, mt, packet);
        break;
    }
    RefillFirstPacket(piece);
  }
  return true;
}

void ApplyPendingTempo(Piece& piece) {
  // Only the newest waiting tempo counts; a second SetPlayingTempo overwrites an earlier one not
  // yet applied.
  int32_t tempo = sgPendingTempo.exchange(kNoTempo);
  if (tempo == kNoTempo) return;
  int16_t action = gAction.load();
  if (action == PlayingDumb || action == Previewing || action == FastForwarding) {
    // Keep the music time reached at the old tempo; only what follows changes speed.
    RebaseMusicClock(GetMusicTime(&piece), winGetMilliseconds());
  }
  StorePieceTempo(piece, tempo);
}

// The work done while holding the play guard.
void RunGuarded() {
  Piece* piece = gPiecePtr.load();
  if (gStopInProgress.load()) {
    LOG("PlayRoutine called with Stop in progress");
    return;
  }
  if (!piece) {
    if (gNumberOfPlayPackets > 0) LOG("PlayRoutine called with nil gPiecePtr");
    return;
  }
  ApplyPendingTempo(*piece);
  for (;;) {
    int16_t action = gAction.load();
    if (action == Resting || action == Rewinding || gStopInProgress.load()) return;
    if (gNumberOfPlayPackets <= 0) return;
    if (!gPlayPacketPtr) {
      LOGf("PlayRoutine called with gNumberOfPlayPackets = %d and nil gPlayPacketPtr", gNumberOfPlayPackets);
      return;
    }
    int32_t wake = 0;
    Wake when = ComputeWakeup(*piece, wake);
    if (when == Wake::kHold) return;
    if (when == Wake::kLater) {
      SchedulePlayRoutine(wake);
      return;
    }
    if (!PlayInstant(*piece)) return;
  }
}
}  // namespace

void PlayRoutine() {
  // The request is stored before trying for the guard, and the holder looks at it again after
  // letting go. A caller that loses the exchange is therefore still served: the holder sees the
  // request and loops. Setting it after a failed exchange could miss that last look and leave the
  // request unserved.
  sgRunRequested.store(true);
  for (;;) {
    bool expected = false;
    if (!sgInPlayRoutine.compare_exchange_strong(expected, true)) return;  // the holder runs again
    sgThisThreadInRoutine = true;
    sgRunRequested.store(false);
    RunGuarded();
    sgThisThreadInRoutine = false;
    sgInPlayRoutine.store(false);
    if (!sgRunRequested.load()) return;
  }
}

void SetWakeup() { PlayRoutine(); }

void SetPlayingTempo(int32_t tempo) {
  // Stored first: if another thread holds the guard, the call below returns at once and the
  // holder's extra pass applies the tempo.
  sgPendingTempo.store(tempo);
  PlayRoutine();
}

bool PlayRoutineRunning() { return sgInPlayRoutine.load(); }

void RunWithPlayGuard(void (*work)(void* context), void* context) {
  if (sgThisThreadInRoutine) {
    work(context);
    return;
  }
  for (;;) {
    bool expected = false;
    // The weak exchange may fail even with the guard free; the loop simply tries again.
    if (sgInPlayRoutine.compare_exchange_weak(expected, true)) break;
    std::this_thread::yield();
  }
  sgThisThreadInRoutine = true;
  work(context);
  sgThisThreadInRoutine = false;
  sgInPlayRoutine.store(false);
  // A timer that fired while the guard was held left its request: serve it now.
  if (sgRunRequested.load()) PlayRoutine();
}

void QuiesceOutput() {
  // Cancelled twice: the first call drops the wake-up already set, but a pass still running during
  // the wait may set another, which the second removes. The holding thread skips the wait, as it
  // would be waiting for itself.
  CancelPlayRoutine();
  if (!sgThisThreadInRoutine) {
    while (sgInPlayRoutine.load()) std::this_thread::yield();
  }
  CancelPlayRoutine();
}

const Performance* OwningPerformance(const TrackData* track) {
  const Performance* performance = gPlayingPerformance.load();
  if (!performance || !track) return nullptr;
  for (int k = 0; k < 2; ++k)
    if (track == &performance->tracksData[k]) return performance;
  return nullptr;
}

int MapOutputKey(const Piece& piece, const TrackData& track, int key) {
  int mapped = key;
  if (!piece.dontTransposeChannel[track.channel & 31]) {
    if (const Performance* performance = OwningPerformance(&track)) {
      // The recording's keys include the transposition in force when it was made, so that is taken
      // out and the present one put in: key 60 recorded at +2 and played at +5 becomes 63.
      mapped = key - performance->transposeKeyboardPlays + piece.transposeKeyboardPlays;
    } else {
      mapped = key + piece.transposeAccompaniment;
    }
  }
  return mapped >= 0 && mapped <= 127 ? mapped : -1;
}

void SendSysExMessage(const SysExPacket& packet, int32_t port) {
  if (packet.theData.empty()) return;
  SendMidiEvent(packet.theData.data(), packet.theData.size(), 0, port);
}

void SendMidiEchoEvent(const uint8_t* bytes) {
  uint8_t message[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
  uint8_t status = message[0];
  if (status == 0xFE) return;
  const GlobalSettings& settings = gGlobalSettings;
  bool channelMessage = status >= 0x80 && status < 0xF0;
  int inputChannel = status & 0x0F;
  if (channelMessage && !settings.inputChannelOn[inputChannel]) return;
  uint8_t type = status & 0xF0;
  bool note = channelMessage && (type == 0x80 || type == 0x90);
  bool echoMetronome = gEchoMetronome.load();
  if (!settings.echoMidiInput && !(note && echoMetronome)) return;

  const Piece* piece = gPiecePtr.load();
  if (!piece) piece = gPiece.get();
  // The destination is port * 16 + channel, both counted from 0: channel 9 on port 2 is 41. The
  // end of the function splits it again, so a note-on goes out as 0x99 on port 2. Values of 48 and
  // above are refused because there are three ports of 16 channels.
  int32_t d;
  if (echoMetronome) {
    d = gEchoMetronomeChannel.load();
  } else if (settings.echoChannel == -3) {
    d = settings.echoPort * 16 + (channelMessage ? inputChannel : 0);
  } else if (settings.echoChannel == -2 || settings.echoChannel == -1) {
    if (!piece) return;
    int32_t which = piece->displayTrack[settings.echoChannel + 2];
    if (which < 0 || which >= piece->numberOfTracks ||
        which >= static_cast<int32_t>(piece->trackDataHandle.size()))
      return;
    d = settings.echoPort * 16 + (piece->trackDataHandle[which].channel & 0x0F);
  } else if (settings.echoChannel >= 0 && settings.echoChannel <= 15) {
    d = settings.echoPort * 16 + settings.echoChannel;
  } else {
    return;
  }
  if (d < 0 || d >= 48) return;
  if (channelMessage && (type == 0x80 || type == 0x90 || type == 0xA0) && piece) {
    // The exemption table covers outputs A and B (0-31). An echo to the sync output (32-47) follows
    // the exemption of the same channel of Output A, so an exempt channel (drums) stays exempt
    // wherever it is echoed.
    int exemptIndex = d < 32 ? d : (d & 0x0F);
    if (!piece->dontTransposeChannel[exemptIndex]) {
      int key = message[1] + piece->transposeKeyboardSounds;
      if (key < 0 || key > 127) return;
      message[1] = static_cast<uint8_t>(key);
    }
  }
  if (channelMessage) message[0] = static_cast<uint8_t>(type | (d & 0x0F));
  SendMidiEvent(message, 0, (d >> 4) & 3);
}

void PreparePlayRoutine() {
  // -1 is unlike any usual tempo or factor, so the first ComputeWakeup of a run sees a change: it
  // rebases a linear clock and asks for a tempo redraw, or gives the follower its first marker
  // factor.
  sgLastTempo = -1;
  sgLastMarkerTempo = -1.0;
  SetPlayRoutineProc(&PlayRoutine);
}

void ResetOutputState() {
  sgInPlayRoutine = false;
  sgRunRequested = false;
  sgPendingTempo = kNoTempo;
  sgLastTempo = -1;
  sgLastMarkerTempo = -1.0;
  gEchoMetronome = false;
  gEchoMetronomeChannel = 9;
}

void SetMetronomeClickObserver(MetronomeClickObserver observer, void* context) {
  // Waits for a callback in progress, so after the return the old observer and context are no
  // longer used. An observer must not call this from its own callback: the mutex is not recursive
  // and that thread already holds it.
  std::lock_guard<std::mutex> hold(sgClickObserver.lock);
  sgClickObserver.observer = observer;
  sgClickObserver.context = context;
}
