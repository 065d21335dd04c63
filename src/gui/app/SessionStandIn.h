// TO BE REPLACED by the library's session when it lands: the start, open, close and stop steps the
// desktop program needs, written once here over the library functions the CLI calls, so that the
// rest of the shell already goes through one place. Nothing else in the GUI repeats these steps.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "piece/Piece.h"

struct StandInDevices {
  std::string midiInputName, outputAName, outputBName;
  std::string soundFont;  // empty: the default General MIDI SoundFont
  bool systemAudio = true;
};

// Installs the MIDI backends and the built-in synthesizer, signs in to the follower and installs
// the accompaniment. Then connects the ports by name; a port that cannot be found is reported once
// through `report` and left "<none>".
bool StandInStartProgram(const StandInDevices& devices,
                         const std::function<void(const std::string&)>& report);
// Reads a file as the program opens a piece (`proceed` answers the "Proceed?" question). Returns
// the reader's code.
int StandInLoadPiece(const std::string& path, std::unique_ptr<Piece>& piece,
                     const std::function<bool(const std::string&)>& proceed);
// Makes a loaded piece current: hands it to the follower; when the follower refuses, the previous
// piece is current again (resubmitted) and false is returned. The previous piece is disposed of
// (sending its concluding MIDI) only after the new one was accepted.
bool StandInMakeCurrent(std::unique_ptr<Piece> piece);
// Disposes of the current piece (sending its concluding MIDI).
void StandInClosePiece();
// Stops playing, closes the piece, signs off and closes the devices.
void StandInStopProgram();
