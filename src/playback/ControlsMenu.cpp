#include "playback/ControlsMenu.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "platform/Multimedia.h"
#include "platform/midi/SimulatedClock.h"
#include "playback/Output.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/Position.h"
#include "playback/UiHooks.h"
#include "shared/MarkerGlobals.h"
#include "shared/RemoteCommands.h"

namespace {
const uint8_t sgMidiReset[1] = {0xFF};
const uint8_t sgGMOn[6] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

int16_t sgInterruptedAction = Resting;
bool sgQuietStop = false;
ControlsMenuHooks sgHooks;

void Send3(uint8_t status, uint8_t data1, uint8_t data2, int32_t port) {
  uint8_t message[4] = {status, data1, data2, 0};
  SendMidiEvent(message, 0, port);
}

int32_t OutputOf(const TrackData& track) { return (track.channel >> 4) & 1; }
uint8_t ChannelOf(const TrackData& track) { return static_cast<uint8_t>(track.channel & 0x0F); }

// The tracks a chase or release applies to: every track that has a packet, or one piece track.
template <typename Visit>
void ForSelectedTracks(Piece& piece, int which, Visit visit) {
  if (which >= 0) {
    if (which < piece.numberOfTracks && which < static_cast<int>(piece.trackDataHandle.size()))
      visit(piece.trackDataHandle[which]);
    return;
  }
  if (!piece.playPacketHandle) return;
  for (const PlayPacket& packet : piece.playPacketHandle->packets) {
    if (packet.source == kSourceTrack && packet.track) visit(*packet.track);
  }
}

// One track's chase or release while playing runs with the play routine held off (it owns the
// tracks' cursors and sounding notes then); the full chase and release at start and stop run while
// no routine can run anyway.
template <typename Work>
void GuardedWhilePlaying(int which, Work work) {
  if (which < 0 || gAction.load() == Resting) {
    work();
    return;
  }
  RunWithPlayGuard([](void* context) { (*static_cast<Work*>(context))(); }, &work);
}

void RefreshMenus() {
  ManageTransportAvailability();
  if (UiHooks().manageMenusAndButtons) UiHooks().manageMenusAndButtons();
}
}  // namespace

void PlaybackWait(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  Clock& clock = MultimediaClock();
  if (clock.isSimulated()) {
    if (auto* simulated = dynamic_cast<SimulatedClock*>(&clock))
      simulated->advanceTo(clock.now() + milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SendSyncStart() {
  if (!MidiOK(true, kSyncOutput)) return;
  SendManualPositionChangeMessage(2);
  if (gGlobalSettings.syncType == -1) {
    uint8_t message[4] = {static_cast<uint8_t>(gMusicTime.load() == 0 ? 0xFA : 0xFB), 0, 0, 0};
    SendMidiEvent(message, 0, kSyncOutput);
  }
}

void GoToLoopStartIfLooping() {
  const Piece* piece = gPiece.get();
  if (!piece || !gGlobalSettings.loopOn) return;
  if (piece->loopStartPoint < piece->loopEndPoint) SetMusicTime(piece->loopStartPoint, true);
  gLoopRestartTime = INT32_MAX;
}

void SetControlsMenuHooks(const ControlsMenuHooks* hooks) { sgHooks = hooks ? *hooks : ControlsMenuHooks{}; }

void InitializeControlsMenu() {
  for (int i = 0; i < 128; ++i) {
    gIncomingKeyPressed[i] = 0;
    gIncomingKeyVelocity[i] = 0;
    gIncomingControllerValue[i] = 255;
  }
}

int gControlsMenuItem(int action) {
  switch (action) {
    case PlayingSmart:
      return kControlsPlayAndFollow;
    case PlayingDumb:
      return kControlsPlayFile;
    case PlayingBack:
      return kControlsPlayRecentPerformance;
    case FastForwarding:
      return kControlsFastForward;
    case Rewinding:
      return kControlsRewind;
    default:
      return 0;
  }
}

void DoControlsMenu(int item) {
  gCountOffBeatsReceived = 0;
  auto run = [](void (*command)()) {
    if (command) command();
  };
  switch (item) {
    case kControlsRewind:
      ControlsRewind();
      break;
    case kControlsStop:
      ControlsStop();
      break;
    case kControlsPlayAndFollow:
      run(sgHooks.playAndFollow);
      break;
    case kControlsFastForward:
      ControlsFastForward();
      break;
    case kControlsPlayFile:
      ControlsPlayFile();
      break;
    case kControlsPreview:
      ControlsPreview();
      break;
    case kControlsJumpTo:
      run(sgHooks.jumpTo);
      break;
    case kControlsJumpBack:
      run(sgHooks.jumpBack);
      break;
    case kControlsJumpAhead:
      run(sgHooks.jumpAhead);
      break;
    case kControlsJumpAgain:
      run(sgHooks.jumpAgain);
      break;
    case kControlsAllNotesOff:
      ControlsAllNotesOff();
      break;
    case kControlsMidiReset:
      ControlsMidiReset();
      break;
    case kControlsPlayRecentPerformance:
      run(sgHooks.playRecentPerformance);
      break;
    default:
      break;
  }
  RefreshMenus();
}

void ControlsPlayFile() {
  if (!gRemoteCommandAvailable[kRemotePlayFile].load()) return;
  StopIfNecessary();
  GoToLoopStartIfLooping();
  LOGf("Play File: musictime = %d", gMusicTime.load());
  SendSyncStart();
  gAction = PlayingDumb;
  StartMovingForward();
}

void ControlsFastForward() {
  if (!gRemoteCommandAvailable[kRemoteFastForward].load()) return;
  LOG("Fast Forward");
  StopIfNecessary();
  gAction = FastForwarding;
  StartMovingForward();
}

void ControlsRewind() {
  LOG("Rewind");
  StopIfNecessary();
  if (gMusicTime.load() != 0 && gPiece) {
    gAction = Rewinding;
    gLastRewindTicks = PlaybackTickCount();
    if (UiHooks().resyncPlayPoint) UiHooks().resyncPlayPoint();
  }
}

void ControlsPreview() {
  if (gAction.load() != Resting || !gPiece) return;
  LOG("Preview");
  int32_t start = gMusicTime.load();
  int32_t end = gSelectionEnd.load();
  gAction = Previewing;
  const PlaybackUiHooks& ui = UiHooks();
  if (ui.setButtonCondition) ui.setButtonCondition(6, 2);
  if (ui.repaint) ui.repaint();
  if (!StartMovingForward()) {
    if (ui.setButtonCondition) ui.setButtonCondition(6, 0);
    return;
  }
  PlaybackWait(4000);
  ControlsStop();
  UnlockPlayHandles();
  gAction = Resting;
  if (ui.setButtonCondition) ui.setButtonCondition(6, 0);
  SetMusicTime(start, false);
  if (end != start) ExtendSelection(end);
}

void ControlsStop() {
  int16_t action = gAction.load();
  if (action == Resting) {
    gLoopRestartTime = INT32_MAX;  // a pending loop restart is cancelled
    return;
  }
  gStopInProgress = true;
  LOGf("Stop: action was %s", ActionName(action));
  Piece* piece = gPiece.get();
  int32_t stop = GetMusicTime(piece);
  if (action == PlayingSmart) stop = FollowingStopBegins(stop);
  if (action != Rewinding) {
    // No play routine may run from here on, so no note-on can follow the releases below.
    QuiesceOutput();
    SendConcludingMidiData(-1);
    if ((action == PlayingSmart || action == PlayingBack) && piece)
      StorePieceTempo(*piece, gSaveTempo.load());
  }
  int16_t previous = action;
  gAction = Resting;
  if (previous == PlayingSmart) FollowingStopEnds(previous, stop);
  const Performance* performance = gPlayingPerformance.load();
  if (previous == PlayingBack) {
    for (auto& key : gIncomingKeyPressed) key = 0;
    gOldStylePlayback = false;
  }
  for (int i = 0; i < 128; ++i) {
    gIncomingKeyVelocity[i] = 0;
    gIncomingControllerValue[i] = 255;
  }
  if (previous != Previewing) {
    int32_t position = stop;
    if (gGotToLoopEnd.load() && piece) {
      position = piece->loopEndPoint;
    } else if (gGotToPerformanceEnd.load() && performance) {
      position = performance->endMusicTime;
    }
    SetMusicTime(position, !sgQuietStop);
    if (MidiOK(true, kSyncOutput) && gGlobalSettings.syncType == -1 &&
        (previous == PlayingSmart || previous == PlayingDumb || previous == PlayingBack)) {
      uint8_t message[4] = {0xFC, 0, 0, 0};
      SendMidiEvent(message, 0, kSyncOutput);
    }
    SendManualPositionChangeMessage(-1);
  }
  gGotToLoopEnd = false;
  gGotToPerformanceEnd = false;
  if (previous != Rewinding) {
    if (gSetLoopBeginningTime >= 0 && previous != Previewing && piece && !piece->clickTrackHandle.empty()) {
      const auto& clicks = piece->clickTrackHandle;
      int32_t begin = clicks.front().time;
      for (const ClickEntry& c : clicks) {
        if (c.time <= gSetLoopBeginningTime) begin = c.time;
      }
      int32_t end = clicks.back().time;
      for (const ClickEntry& c : clicks) {
        if (c.time >= stop) {
          end = c.time;
          break;
        }
      }
      piece->loopStartPoint = begin;
      piece->loopEndPoint = end;
    }
    UnlockPlayHandles();
    if (UiHooks().invalidateView) UiHooks().invalidateView();
  }
  if (!sgQuietStop) {
    if (UiHooks().invalidateView) UiHooks().invalidateView();
    KeepThingsMoving();
    if (UiHooks().repaint) UiHooks().repaint();
  }
  gStopInProgress = false;
}

void ControlsAllNotesOff() {
  gRemoteCommandAvailable[kRemoteAllNotesOff] = false;
  if (UiHooks().setWaitCursor) UiHooks().setWaitCursor(true);
  for (uint8_t channel = 0; channel < 16; ++channel) {
    Send3(0xB0 | channel, 120, 0, -1);
    Send3(0xB0 | channel, 123, 0, -1);
  }
  for (uint8_t channel = 0; channel < 16; ++channel) {
    for (uint8_t key = 0; key < 128; ++key) Send3(0x90 | channel, key, 0, -1);
    PlaybackWait(16);
  }
  if (UiHooks().setWaitCursor) UiHooks().setWaitCursor(false);
  gRemoteCommandAvailable[kRemoteAllNotesOff] = true;
}

void ControlsMidiReset() {
  const PlaybackUiHooks& ui = UiHooks();
  if (ui.askYesNo && !ui.askYesNo("Are you sure that you want to reset your MIDI system?")) return;
  SendMidiEvent(sgMidiReset, sizeof sgMidiReset, 0, -1);
  SendMidiEvent(sgGMOn, sizeof sgGMOn, 0, -1);
  SendSetUpSysEx();
}

void SyncSetPos(int32_t pos) {
  const Piece* piece = gPiece.get();
  if (!piece || piece->clickTrackHandle.empty()) return;
  const auto& clicks = piece->clickTrackHandle;
  auto c =
      std::find_if(clicks.begin(), clicks.end(), [pos](const ClickEntry& e) { return e.sixteenths >= pos; });
  int32_t time;
  if (c == clicks.end()) {
    time = clicks.back().time;
  } else if (c->sixteenths == pos) {
    time = c->time;
  } else if (c == clicks.begin()) {
    time = 0;
  } else {
    const ClickEntry& p = *(c - 1);
    time = p.time +
           static_cast<int32_t>(
               double(c->time - p.time) * (pos - p.sixteenths) / double(c->sixteenths - p.sixteenths) + 0.5);
  }
  if (sgHooks.closestEventTime) time = sgHooks.closestEventTime(time);
  SetMusicTime(time, true);
}

void SendStartupMidiData(int which) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  const GlobalSettings& settings = gGlobalSettings;
  int16_t action = gAction.load();
  if (action == PlayingSmart && settings.echoMidiInput && settings.echoChannel != -3) {
    // The echoed soloist gets the solo part's instrument.
    auto soloTrack = [&](int i) -> TrackData* {
      int32_t t = piece->followTrack[i];
      return t >= 0 && t < piece->numberOfTracks ? &piece->trackDataHandle[t] : nullptr;
    };
    TrackData* solo = soloTrack(0);
    if (solo && solo->currentProgram == 255 && solo->initialProgram == 255) solo = soloTrack(1);
    if (solo) {
      auto echo = [](uint8_t status, uint8_t d1, uint8_t d2) {
        uint8_t message[4] = {status, d1, d2, 0};
        SendMidiEchoEvent(message);
      };
      if (solo->currentProgram != 255) {
        if (solo->controllerValue[0] != 255) echo(0xB0, 0, solo->controllerValue[0]);
        if (solo->controllerValue[32] != 255) echo(0xB0, 32, solo->controllerValue[32]);
        echo(0xC0, solo->currentProgram, 0);
      } else if (solo->initialProgram != 255) {
        echo(0xB0, 0, solo->initialBankMSB);
        echo(0xB0, 32, solo->initialBankLSB);
        echo(0xC0, solo->initialProgram, 0);
      }
    }
  }
  if (!ctlmapFilled) LOG("ctlmap not initialized in SendStartupMidiData");
  int32_t bytes = 0;
  GuardedWhilePlaying(which, [&] {
    ForSelectedTracks(*piece, which, [&](TrackData& track) {
      if (!track.play) return;
      uint8_t channel = ChannelOf(track);
      int32_t port = OutputOf(track);
      if (ctlmapFilled) {
        for (int32_t c : ctlmap) {
          if (track.controllerValue[c] == 255) continue;
          Send3(0xB0 | channel, static_cast<uint8_t>(c), track.controllerValue[c], port);
          bytes += 3;
        }
      }
      if (track.currentProgram != 255) Send3(0xC0 | channel, track.currentProgram, 0, port);
      if (track.pitchBendLSB != 255) {
        Send3(0xE0 | channel, track.pitchBendLSB, track.pitchBendMSB, port);
        bytes += 3;
      }
    });
  });
  // Give the instruments time to take in the controllers before notes resume.
  if (bytes > 0) PlaybackWait((bytes + 49) / 50);
  GuardedWhilePlaying(which, [&] {
    ForSelectedTracks(*piece, which, [&](TrackData& track) {
      if (!track.play) return;
      for (int key = 0; key < 128; ++key) {
        if (track.soundingVelocity[key] == 0) continue;
        if (which < 0) {
          int64_t v = (int64_t{track.soundingVelocity[key]} * track.volume * piece->volume + 0x8000) >> 16;
          if (action == FastForwarding || action == Previewing) v = (v + 1) >> 1;
          v = std::clamp<int64_t>(v, 1, 127);
          int mapped = MapOutputKey(*piece, track, key);
          if (mapped >= 0)
            Send3(0x90 | ChannelOf(track), static_cast<uint8_t>(mapped), static_cast<uint8_t>(v),
                  OutputOf(track));
        }
        track.soundingVelocity[key] = 1;  // one sounding note, as the play routine counts
      }
    });
  });
}

void SendConcludingMidiData(int which) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  bool thru = gGlobalSettings.echoMidiInput;
  if (which < 0 && !thru) {
    int tracks = std::min<int>(piece->numberOfTracks, static_cast<int>(piece->trackDataHandle.size()));
    for (int t = 0; t < tracks; ++t) {
      const TrackData& track = piece->trackDataHandle[t];
      Send3(0xB0 | ChannelOf(track), 120, 0, OutputOf(track));
      Send3(0xB0 | ChannelOf(track), 123, 0, OutputOf(track));
    }
  }
  GuardedWhilePlaying(which, [&] {
    ForSelectedTracks(*piece, which, [&](TrackData& track) {
      if (!track.play) return;
      uint8_t channel = ChannelOf(track);
      int32_t port = OutputOf(track);
      if (thru) {
        // Only the playing tracks' channels, so an echoed soloist on a solo channel keeps sounding.
        Send3(0xB0 | channel, 120, 0, port);
        Send3(0xB0 | channel, 123, 0, port);
      }
      for (int key = 0; key < 128; ++key) {
        int count = track.soundingVelocity[key];
        if (count <= 0) continue;
        if (which < 0) {
          // Remember the velocity so that a resumed play re-attacks the note as it was.
          int32_t last =
              std::min<int32_t>(track.eventIndex, static_cast<int32_t>(track.midiDataHandle.size())) - 1;
          for (int32_t i = last; i >= 0; --i) {
            const MidiEvent& e = track.midiDataHandle[i];
            if (e.status == 0x90 && e.data2 > 0 && (e.data1 & 0x7F) == key) {
              track.soundingVelocity[key] = e.data2;
              break;
            }
          }
        }
        int mapped = MapOutputKey(*piece, track, key);
        if (mapped < 0) continue;
        for (int n = 0; n < count; ++n) Send3(0x80 | channel, static_cast<uint8_t>(mapped), 64, port);
      }
      if (which < 0 && track.pitchBendLSB != 255) Send3(0xE0 | channel, 0, 64, port);
    });
  });
}

void SwitchTrackPlaying(int which, bool play) {
  Piece* piece = gPiece.get();
  if (!piece || which < 0 || which >= piece->numberOfTracks) return;
  TrackData& track = piece->trackDataHandle[which];
  if (track.play == play) return;
  if (!play) SendConcludingMidiData(which);  // releases while the track still plays
  struct Change {
    TrackData* track;
    bool play;
  } change{&track, play};
  if (gAction.load() == Resting) {
    track.play = play;
  } else {
    RunWithPlayGuard(
        [](void* context) {
          auto* c = static_cast<Change*>(context);
          c->track->play = c->play;
        },
        &change);
  }
  if (play) SendStartupMidiData(which);
}

bool StopIfNecessary() {
  int16_t action = gAction.load();
  sgInterruptedAction = action;
  if (action == Resting) return false;
  sgQuietStop = !(action == PlayingSmart && gGlobalSettings.followingMode == 0);
  ControlsStop();
  sgQuietStop = false;
  if (gGlobalSettings.viewType == 0 && UiHooks().monitorView) UiHooks().monitorView();
  return true;
}

void ResumeIfNecessary() {
  if (sgInterruptedAction == Resting) {
    if (UiHooks().manageMenusAndButtons) UiHooks().manageMenusAndButtons();
    return;
  }
  if (sgInterruptedAction == PlayingSmart && gGlobalSettings.followingMode == 0) {
    KeepThingsMoving();
    if (UiHooks().repaint) UiHooks().repaint();
  }
  if (int item = gControlsMenuItem(sgInterruptedAction)) DoControlsMenu(item);
  if (UiHooks().repaint) UiHooks().repaint();
  if (gAction.load() == Resting) {
    if (UiHooks().updateLocation) UiHooks().updateLocation();
    KeepThingsMoving();
  }
}

void ManageTransportAvailability() {
  auto set = [](int command, bool on) { gRemoteCommandAvailable[command] = on; };
  const Piece* piece = gPiece.get();
  const bool running = gAction.load() != Resting;
  // Rows that hold with or without a piece.
  set(kRemoteMuteAccompaniment, true);
  set(kRemoteMetronome, true);
  set(kRemoteNotationView, piece != nullptr);
  set(kRemotePianoRollView, piece != nullptr);
  set(kRemoteMixerKeyboard, piece != nullptr);
  // Paging asks the view; without a view (headless) nothing pages.
  set(kRemotePreviousPage, piece && !running && UiHooks().canPageBack && UiHooks().canPageBack());
  set(kRemoteNextPage, piece && !running && UiHooks().canPageForward && UiHooks().canPageForward());
  // The following-mode buttons: with a piece only while stopped.
  for (int mode : {kRemoteLearnMode, kRemoteJamMode, kRemotePerformMode}) set(mode, !piece || !running);
  // The follow buttons need a second display track.
  const bool twoDisplayed = piece && piece->displayTrack[1] >= 0;
  const bool oneFollowed = piece && piece->followTrack[1] < 0;
  const int32_t followed = piece ? piece->followTrack[0] : -1;
  set(kRemoteLeftHand, twoDisplayed && !running && !(oneFollowed && followed == gLeftHandTrack));
  set(kRemoteBothHands, twoDisplayed && !running && oneFollowed);
  set(kRemoteRightHand, twoDisplayed && !running && !(oneFollowed && followed == gRightHandTrack));
  if (!piece) {
    for (int c = kRemoteRewind; c <= kRemotePreview; ++c) set(c, false);
    set(kRemoteJumpAhead, false);
    set(kRemoteJumpBack, false);
    set(kRemoteJumpAgain, false);
    set(kRemoteAllNotesOff, true);
    set(kRemoteSyncStart, false);
    set(kRemoteSyncContinue, false);
    set(kRemoteSyncStop, false);
    set(kRemoteSyncSongPosition, false);
    set(kRemoteLoopMode, false);
    return;
  }
  int16_t action = gAction.load();
  bool input = MidiOK(false, kSoloistInput);
  bool output = MidiOK(true, kOutputA) || MidiOK(true, kOutputB);
  int32_t t = GetMusicTime(piece);
  bool atStart = t == 0;
  bool atEnd = t == piece->endTime;
  bool loopable = gGlobalSettings.loopOn && piece->loopStartPoint < piece->loopEndPoint;
  set(kRemoteRewind, action != Rewinding && (running || !atStart));
  set(kRemoteStop, running || gLoopRestartTime.load() != INT32_MAX);
  set(kRemotePlayAndFollow, input && output && action != PlayingSmart && (running || !atEnd || loopable));
  set(kRemoteFastForward, output && action != FastForwarding && (running || !atEnd));
  set(kRemotePlayFile, output && action != PlayingDumb && (running || !atEnd || loopable));
  // Play Back Performance needs a recorded performance: the recording part decides it
  // (ManageAccompanimentAvailability), after this.
  set(kRemotePerformancePlayback, false);
  set(kRemotePreview, !running && output && !atEnd);
  set(kRemoteJumpAhead, running || !atEnd);
  set(kRemoteJumpBack, running || !atStart);
  set(kRemoteJumpAgain, true);
  set(kRemoteAllNotesOff, !running);
  set(kRemoteSyncStart, gRemoteCommandAvailable[kRemotePlayAndFollow].load());
  set(kRemoteSyncContinue, gRemoteCommandAvailable[kRemotePlayAndFollow].load());
  set(kRemoteSyncStop, gRemoteCommandAvailable[kRemoteStop].load());
  set(kRemoteSyncSongPosition, true);
  set(kRemoteLoopMode, !running);
}

void ResetControlsState() {
  sgInterruptedAction = Resting;
  sgQuietStop = false;
  sgHooks = ControlsMenuHooks{};
}
