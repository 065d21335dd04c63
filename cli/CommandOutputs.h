// What play and follow share: the output options (--out, --out-b, --capture, --wav, --soundfont,
// --synth-gain, --log), the devices a run sets up from them, and reading the piece with the program's
// message.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "piece/Piece.h"
#include "platform/midi/rtmidi/SystemMidiBackends.h"

struct OutputOptions {
  std::string outA;  // as given with --out
  bool outAGiven = false;
  std::string outB = "<none>";
  std::string capture;    // --capture OUT.mid: everything sent, as a MIDI file
  std::string wav;        // --wav OUT.wav: the built-in synthesizer's audio
  std::string soundFont;  // --soundfont FILE.sf2
  int synthGainDb = 0;    // --synth-gain DB: the built-in synthesizer's level
  std::string log;        // --log LOGFILE

  // Output A's port name: the built-in synthesizer unless --out named another.
  std::string outputA() const;
};

// Takes the option at args[i] when it is one of these (advancing i past its value). Returns 1 when
// taken, 0 when it is not one of these, -1 when its value is missing (`why` says so).
int ParseOutputOption(const std::vector<std::string>& args, size_t& i, OutputOptions& options,
                      std::string& why);

// The system backends and the built-in synthesizer of one run, with the devices' messages printed
// on stderr. The synthesizer writes --wav when given, otherwise it sounds on the machine's audio
// output, except in simulated time, where nothing would be heard.
class CommandDevices {
 public:
  CommandDevices(const char* command, const OutputOptions& options, bool simulated);
  CommandDevices(const CommandDevices&) = delete;
  CommandDevices& operator=(const CommandDevices&) = delete;

  // When `portName` is one of the built-in synthesizer's and it cannot start because its SoundFont
  // is missing or is no SoundFont, says so (naming the file) and returns false.
  bool builtInSynthCanStart(const std::string& portName) const;
  // The built-in synthesizer is to sound on the machine's audio output.
  bool systemAudio() const { return synth_.systemAudio; }
  // Sets the backends up again with the built-in synthesizer rendering to `wavPath`, for a machine
  // with no audio output. Output ports must be connected again afterwards.
  void renderTo(const std::string& wavPath);
  // Ends the built-in synthesizer (its WAV file is complete after this). False, with the reason
  // printed, when the WAV file (of --wav or renderTo) could not be written.
  bool finish();

 private:
  void install();  // the backends, from the device module

  const char* command_;
  bool wavWanted_;  // a WAV file is the run's output: failing to write it fails the run
  BuiltInSynthOptions synth_;
  SystemMidiBackends backends_;
};

// Connects a slot to a port named on the command line. Unlike the program, which keeps the name of
// a missing device in its settings, the command fails (non-zero) when no backend offers the name.
int16_t ConnectNamedPort(const std::string& name, bool isOutput, int16_t slot);

// Prints the devices' messages for the user on stderr.
void PrintMidiUserMessages();

// Reads FILE as the program opens a piece, answering "Proceed?" with yes. False, with the
// program's message for the failure printed, when it cannot be read.
bool LoadPieceForCommand(const char* command, const std::string& file, std::unique_ptr<Piece>& piece);
