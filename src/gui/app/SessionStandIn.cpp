/*
 * Brings up the MIDI backends, the follower and the connected ports, moves pieces in and out of
 * gPiece, and takes it all down again. A piece is first loaded into the caller's own pointer and
 * only then made current, so a failed load leaves the open piece alone. The backends and the
 * sign-in flag are kept here from start to stop, because stopping needs both.
 */
#include "SessionStandIn.h"

#include "app/Logging.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLib.h"
#include "piece/LoadFile.h"
#include "piece/PieceGlobals.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/rtmidi/SystemMidiBackends.h"
#include "playback/ControlsMenu.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/Session.h"

namespace {
SystemMidiBackends sgBackends;
bool sgSignedIn = false;
}  // namespace

bool StandInStartProgram(const StandInDevices& devices,
                         const std::function<void(const std::string&)>& report) {
  BuiltInSynthOptions synth;
  synth.soundFontPath = devices.soundFont;
  synth.systemAudio = devices.systemAudio;
  sgBackends = InstallSystemMidiBackends(synth);
  sgSignedIn = kvSignIn(ZozaredCallback, 256, 1000) != 0;
  if (!sgSignedIn) return false;
  InstallAccompaniment();
  struct Port {
    const std::string& name;
    bool output;
    int16_t slot;
  };
  for (const Port& p : {Port{devices.outputAName, true, kOutputA}, Port{devices.outputBName, true, kOutputB},
                        Port{devices.midiInputName, false, kSoloistInput}}) {
    if (p.name.empty() || p.name == "<none>") continue;
    if (ConnectMidiPort(p.name.c_str(), p.output, p.slot) != 0) {
      report("The MIDI " + std::string(p.output ? "Output" : "Input") + " Device '" + p.name +
             "' was not found; it is set to <none> until you choose another in MIDI Setup.");
      ConnectMidiPort("<none>", p.output, p.slot);
    }
  }
  return true;
}

int StandInLoadPiece(const std::string& path, std::unique_ptr<Piece>& piece,
                     const std::function<bool(const std::string&)>& proceed) {
  const LoadResult result = LoadStandardMidiFile(FileSpec::ForPath(path), piece, proceed);
  // A piece left behind by a failed load is dropped without its concluding MIDI, and the caller
  // gets a null pointer.
  if (result.code != kLoadOk && piece) {
    piece->sendConcludingMidi = false;
    piece.reset();
  }
  return result.code;
}

bool StandInMakeCurrent(std::unique_ptr<Piece> piece) {
  // Live input lets go of the old piece before gPiece changes, and gets the new one only once it
  // is settled.
  SetInputPiece(nullptr);
  std::unique_ptr<Piece> previous = std::move(gPiece);
  gPiece = std::move(piece);
  if (!SubmitPieceToFollower()) {
    gPiece->sendConcludingMidi = false;
    gPiece.reset();
    gPiece = std::move(previous);
    if (gPiece) SubmitPieceToFollower();
    SetInputPiece(gPiece.get());
    return false;
  }
  DisposePiece(previous);
  SetInputPiece(gPiece.get());
  return true;
}

void StandInClosePiece() {
  SetInputPiece(nullptr);
  DisposePiece(gPiece);
  gPiece.reset();
}

void StandInStopProgram() {
  if (gAction.load() != Resting) DoControlsMenu(kControlsStop);
  StopLiveInput();
  StandInClosePiece();
  // Signing out depends on the flag, so stopping also works after a refused sign-in.
  if (sgSignedIn) kvSignOut();
  sgSignedIn = false;
  std::string ignored;
  if (sgBackends.builtInSynth) sgBackends.builtInSynth->finish(ignored);
  ResetMultimediaState();
  sgBackends = {};
}
