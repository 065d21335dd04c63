/*
 * Runs the start, stop, open and close sequences, whose order matters more than their single
 * steps. StartProgram resets the core before installing anything, because the reset also clears
 * the user-interface hooks. Opening and closing first stop playing and finish following, then
 * detach the input routines from a piece before it is disposed of. OpenPiece keeps the previous
 * piece until the follower has accepted the new one, so that it can go back. The two flags record
 * whether the program has started and whether a follower sign-in must be undone.
 */
#include "playback/Session.h"

#include <string>

#include "app/Logging.h"
#include "app/Settings.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLib.h"
#include "piece/ConcludingMidi.h"
#include "piece/PieceGlobals.h"
#include "platform/midi/MidiPorts.h"
#include "playback/ConcludingMidiSink.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayClock.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"
#include "resources/Strings.h"
#include "shared/MarkerGlobals.h"
#include "shared/RemoteCommands.h"

namespace {

bool sgStarted = false;
// Separate from sgStarted because the program can run without the follower; OpenPiece then submits
// nothing and StopProgram signs nothing out.
bool sgFollowerSignedIn = false;

void Tell(int stringId) {
  if (!UiHooks().showMessage) return;
  const char* text = GetString(stringId);
  UiHooks().showMessage(text ? text : "");
}

// The seam's hooks that lower layers (the device layer, the score submission, the input routines,
// the performance store) take through setters of their own.
void ConnectSeamToLowerLayers(const UserInterfaceHooks& hooks) {
  // The forwarding functions look up the current hook for each message instead of keeping the one
  // passed here. They call it without a test, so they are installed only when it exists.
  if (hooks.showMessage) {
    SetMidiUserMessageProc([](const std::string& text) { UiHooks().showMessage(text.c_str()); });
    SetScoreSubmissionMessageProc([](const char* text) { UiHooks().showMessage(text); });
  }
  SetDialogMidiInputProc(hooks.dialogMidiInput);
  SetPerformanceMenuProc(hooks.performanceMenu);
}

// After a piece became current: what depends on it starts from the top.
void PieceBecameCurrent() {
  // The action is set to Resting and the position to 0 before the position message, which reports
  // the current music time. SetMusicTime is told not to redraw, so updateLocation is called
  // separately, and pieceChanged follows once the input routines and the transport know the piece.
  for (auto& t : gJumpAgainTimes) t = -1;
  SendSetUpSysEx();
  gAction = Resting;
  SetMusicTime(0, false);
  SendManualPositionChangeMessage(-1);
  if (UiHooks().updateLocation) UiHooks().updateLocation();
  gGlobalSettings.loopOn = false;
  SetInputPiece(gPiece.get());
  ManageTransportAvailability();
  if (UiHooks().pieceChanged) UiHooks().pieceChanged();
  if (UiHooks().manageMenusAndButtons) UiHooks().manageMenusAndButtons();
}

// The state of the core above the device layer.
void ResetCoreState() {
  // Leaves out the settings, the log and the device layer, which the caller of StartProgram has
  // already set up. ResetPlaybackState removes the hooks, so nothing can be shown to the user
  // after this.
  ResetKelvoLibForTesting();
  ResetInputState();
  ResetPerformanceState();
  ResetAccompanimentState();
  ResetPlaybackState();
  ResetPieceGlobals();
  ResetMarkerGlobals();
  SetConcludingMidi(nullptr);
  SetScoreSubmissionMessageProc(nullptr);
  sgStarted = false;
  sgFollowerSignedIn = false;
}

}  // namespace

void InstallAccompaniment() {
  // Built once and static, so the address handed over stays valid for the rest of the run.
  static const FollowerPlayHooks follower = [] {
    FollowerPlayHooks h;
    h.getMusicTime = kvGetMusicTime;
    h.timeToNextOutput = kvGetTimeToNextOutput;
    h.setMarkerTempoFactor = kvSetMarkerTempoFactor;
    h.manuallyChangeTempo = kvManuallyChangeTempo;
    return h;
  }();
  SetFollowerPlayHooks(&follower);
  InstallFollowerInputHooks();
}

void ResetAllState() {
  ResetCoreState();
  ResetMultimediaState();
  ResetSettingsState();
  ResetLoggingState();
}

bool StartProgram(const ProgramStartOptions& options) {
  ResetCoreState();
  SetUserInterfaceHooks(options.hooks);
  if (options.hooks) ConnectSeamToLowerLayers(*options.hooks);
  SetConcludingMidi(&MidiConcludingSink());
  if (options.follower) {
    if (!kvSignIn(ZozaredCallback, 256, 1000)) {
      LOG("Startup: kvSignIn failed");
      // Must come before the reset, which removes the showMessage hook.
      Tell(6000);
      ResetCoreState();
      return false;
    }
    sgFollowerSignedIn = true;
    PassSpecialSignalToFollower();
    InstallAccompaniment();
  }
  sgStarted = true;
  // A device that cannot be found or connected does not fail the start: the result is ignored and
  // StartProgram still returns true.
  if (options.connectDevicesFromSettings) {
    ConnectDevicesFromSettings();
    CheckMIDIStatus();
  }
  ManageTransportAvailability();
  return true;
}

bool ProgramStarted() { return sgStarted; }

bool ConnectDevicesFromSettings() {
  // The name is a pointer into gGlobalSettings, so replacing it below changes the setting itself.
  struct Slot {
    std::string* name;
    bool isOutput;
    int16_t slot;
  };
  GlobalSettings& s = gGlobalSettings;
  const Slot slots[] = {{&s.midiInputName, false, kSoloistInput},
                        {&s.outputAName, true, kOutputA},
                        {&s.outputBName, true, kOutputB},
                        {&s.syncInputName, false, kSyncInput},
                        {&s.syncOutputName, true, kSyncOutput}};
  bool allFound = true;
  for (const Slot& slot : slots) {
    int32_t device = -1;
    // A failed lookup leaves both the stored name and the port slot as they are, and the remaining
    // slots are still tried.
    if (!MidiDeviceLookup(slot.name->c_str(), &device, slot.isOutput, true)) {
      allFound = false;
      continue;
    }
    if (ConnectMidiPort(slot.name->c_str(), slot.isOutput, slot.slot) != 0) {
      allFound = false;
      *slot.name = "<none>";
      ConnectMidiPort(slot.name->c_str(), slot.isOutput, slot.slot);
    }
  }
  return allFound;
}

void StopProgram() {
  StopIfNecessary();
  FinishFollowingIfStopped();
  StopLiveInput();  // no input routine may read the piece or enter the follower from here on
  SetMidiSendObserver(nullptr);
  // Comes before SetConcludingMidi(nullptr), since disposing of the piece may send its concluding
  // MIDI, and before the follower is signed out.
  DisposePiece(gPiece);
  if (sgFollowerSignedIn) kvSignOut();
  sgFollowerSignedIn = false;
  ResetAccompanimentState();
  ResetPlaybackState();
  ResetPieceGlobals();
  SetConcludingMidi(nullptr);
  sgStarted = false;
}

int OpenPiece(std::unique_ptr<Piece> piece) {
  if (!piece) return kLoadOutOfMemory;
  StopIfNecessary();
  FinishFollowingIfStopped();
  // Happens before the follower is asked, so the performances are gone even when the new piece is
  // refused and the previous one returns.
  DisposePerformanceData();
  // Held here, not disposed of, until the follower has answered; the submission takes no argument
  // and so needs the new piece in gPiece first.
  std::unique_ptr<Piece> previous = std::move(gPiece);
  gPiece = std::move(piece);
  if (sgFollowerSignedIn && !SubmitPieceToFollower()) {
    // The refused piece was never played, so it must not send concluding MIDI when disposed of.
    gPiece->sendConcludingMidi = false;
    DisposePiece(gPiece);
    gPiece = std::move(previous);
    // gPiece is the previous piece again here, or null if none was open; that selects the message.
    Tell(gPiece ? 6013 : 6012);
    // Submitted anew; should even that fail, the previous piece is closed too (message 6026).
    if (gPiece && SubmitTheScore(true)) {
      SubmitWaitForPoints(*gPiece);
      SubmitSpecialSignalPoints(*gPiece);
    }
    SetInputPiece(gPiece.get());
    return kLoadOutOfMemory;
  }
  // The input routines let go of the previous piece before it goes.
  SetInputPiece(nullptr);
  // Done before PieceBecameCurrent, so the old piece's concluding MIDI precedes the new piece's
  // set-up SysEx.
  DisposePiece(previous);
  PieceBecameCurrent();
  return kLoadOk;
}

int OpenPiece(const FileSpec& fileSpec, LoadResult* loaded) {
  std::unique_ptr<Piece> piece;
  const ProceedQuestion ask = [](const std::string& question) {
    return UiHooks().askProceed ? UiHooks().askProceed(question.c_str()) : true;
  };
  // Loading comes before anything is stopped, so a file that cannot be read leaves the current
  // piece open and playing. Without an askProceed hook each question is answered with yes.
  const LoadResult result = LoadStandardMidiFile(fileSpec, piece, ask);
  if (loaded) *loaded = result;
  if (result.code != kLoadOk || !piece) {
    const int code = result.code != kLoadOk ? result.code : kLoadOutOfMemory;
    // Cancelling shows no message. kLoadOutOfMemory is 9, so with no piece open it gives 6003 + 9
    // = 6012, the same message the other overload shows in that case.
    if (code != kLoadUserCancelled) Tell(code == kLoadOutOfMemory && gPiece ? 6013 : 6003 + code);
    return code;
  }
  return OpenPiece(std::move(piece));
}

void ClosePiece() {
  if (!gPiece) return;
  StopIfNecessary();
  FinishFollowingIfStopped();
  // Cancelling keeps the piece and its performances, but playing has already been stopped and is
  // not resumed.
  if (UiHooks().writePieceIfAppropriate && UiHooks().writePieceIfAppropriate() != 0) return;
  SetInputPiece(nullptr);
  DisposePiece(gPiece);
  gAction = Resting;
  DisposePerformanceData();
  for (auto& t : gJumpAgainTimes) t = -1;
  // From here on the piece is gone and the action is Resting, so the transport and the views
  // update to the closed state.
  ManageTransportAvailability();
  if (UiHooks().invalidateView) UiHooks().invalidateView();
  if (UiHooks().pieceChanged) UiHooks().pieceChanged();
  if (UiHooks().manageMenusAndButtons) UiHooks().manageMenusAndButtons();
}
