// The session: the one place that starts the program's core, opens and closes pieces and stops it.
// The command-line program, the benchmarks, the test harnesses and the desktop program all go
// through it, so each of these sequences exists once.
//
// Everything here runs on the user-interface thread (the thread that runs the transport), never
// while a play routine or a follower entry point runs on it.
#pragma once

#include <memory>

#include "piece/FileSource.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "playback/UiSeam.h"

struct ProgramStartOptions {
  // What the core asks of the user interface (null: headless, every hook empty).
  const UserInterfaceHooks* hooks = nullptr;
  // Connect the five MIDI port slots to the devices the settings name (input, outputs A and B,
  // sync input, sync output), as the desktop program does at start-up. Headless runs connect what
  // their options say instead.
  bool connectDevicesFromSettings = false;
  // Sign in to the follower. Runs that only play the file (Play File, its benchmarks and tests)
  // leave it out; opening a piece then skips the follower's part.
  bool follower = true;
};

// Starts the core, in this order: the state of every subsystem above the device layer back to
// start-up, the user-interface seam installed, the concluding MIDI of closed pieces sent to the outputs, the
// sign-in to the follower (kvSignIn(ZozaredCallback, 256, 1000)) with the special signal of the
// remote-control settings and Play and Follow's clock and input routines installed (unless
// options.follower is off), and,
// when asked, the devices the settings name. The settings (gGlobalSettings), the log and the device
// layer (its backends and clock) are the caller's, set up before this. False when the follower
// refuses the sign-in (nothing is left half started: the state is reset again).
bool StartProgram(const ProgramStartOptions& options = {});
// The exit order: playing stopped, the live input stopped (no input routine reads the piece or
// enters the follower after it), the send observer removed, the open piece disposed of (with its
// concluding MIDI when its sendConcludingMidi is set), the follower signed out, and the playback,
// following and piece state reset. The MIDI ports and backends stay as they are, so the caller can
// finish its devices (a WAV file, a synthesizer) before ResetMultimediaState.
void StopProgram();
// Whether StartProgram succeeded and StopProgram has not run since.
bool ProgramStarted();

// Connects the MIDI port slots to the devices the settings name, looking each up by name
// (MidiDeviceLookup reports a missing one); a slot whose connection fails gets the name "<none>".
// Returns false when any lookup or connection failed (the desktop program then opens the MIDI
// Setup preferences).
bool ConnectDevicesFromSettings();

// Opening a piece, as the File menu does: the piece is loaded, made current only when the follower
// takes it (its solo part, the special signal, the wait-for and special-signal points), the
// previous piece disposed of (with its concluding MIDI), the performances discarded, the Jump Again
// times forgotten, the set-up SysEx sent, the position at the start and the input routines given the
// new piece. Without the follower (ProgramStartOptions::follower) the piece is made current as it
// is. Returns 0, the reader's code (LoadCode) when the file cannot be read, or 9 when the
// follower refuses the piece (the previous piece is then current again and submitted anew). Failures
// are told through the seam's showMessage (message 6003 + code, 6012 or 6013); with no hook the
// caller reports the code.
int OpenPiece(const FileSpec& fileSpec, LoadResult* loaded = nullptr);
// The same for a piece already built (tests, benchmarks, generated pieces).
int OpenPiece(std::unique_ptr<Piece> piece);
// File > Close: playing stopped, the save question (the seam's writePieceIfAppropriate; a non-zero
// answer cancels), the input routines let go of the piece, the piece disposed of with its
// concluding MIDI, the performances discarded, the Jump Again times forgotten, the views told.
void ClosePiece();

// Every subsystem's state back to its start-up value: settings, log, MIDI devices and timers,
// piece, markers, follower engine and its host side, performances, playback, remote commands.
// Never while playing (tests start and end with it).
void ResetAllState();

// Installs Play and Follow's clock (the follower) into the play routine and the input routines
// into the device layer. StartProgram does this; tests that sign the follower in themselves call it.
void InstallAccompaniment();
