/*
 * Turns a run's output options into installed backends, connected ports and a loaded piece.
 * ParseOutputOption fills an OutputOptions, and the CommandDevices constructor copies the
 * synthesizer's part of it and installs the backends, which must happen before ConnectNamedPort
 * can find a port by name. CommandDevices::finish closes the synthesizer and decides whether a
 * failed WAV file fails the run. ParseOutputOption and ConnectNamedPort hand their failure back to
 * the caller, while the SoundFont check, the installation and the loading print theirs on stderr.
 */
#include "CommandOutputs.h"

#include <cstdio>
#include <cstdlib>

#include "DeviceModule.h"
#include "app/Settings.h"
#include "piece/LoadFile.h"
#include "platform/MacWinLib.h"
#include "platform/Multimedia.h"
#include "platform/midi/MidiPorts.h"
#include "resources/Strings.h"

std::string OutputOptions::outputA() const { return outAGiven ? outA : kBuiltInSynthName; }

int ParseOutputOption(const std::vector<std::string>& args, size_t& i, OutputOptions& options,
                      std::string& why) {
  struct Option {
    const char* name;
    std::string OutputOptions::*value;
    const char* missing;
  };
  // Each row ties an option word to the string member it fills, so another option with a string
  // value needs a row here and no new branch.
  static const Option kOptions[] = {
      {"--out", &OutputOptions::outA, "--out needs a port name"},
      {"--out-b", &OutputOptions::outB, "--out-b needs a port name"},
      {"--capture", &OutputOptions::capture, "--capture needs a file name"},
      {"--wav", &OutputOptions::wav, "--wav needs a file name"},
      {"--soundfont", &OutputOptions::soundFont, "--soundfont needs a file name"},
      {"--log", &OutputOptions::log, "--log needs a file name"},
  };
  if (args[i] == "--synth-gain") {
    // A whole number of dB, as the setting holds it.
    char* end = nullptr;
    // Without a following argument strtol is not called and `end` stays null, so the size test
    // below has to come before `*end` is read.
    const long db = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
    if (i + 1 >= args.size() || args[i + 1].empty() || *end != '\0' || db < kBuiltInSynthGainMinDb ||
        db > kBuiltInSynthGainMaxDb) {
      why = "--synth-gain takes a level in dB from " + std::to_string(kBuiltInSynthGainMinDb) + " to " +
            std::to_string(kBuiltInSynthGainMaxDb);
      return -1;
    }
    options.synthGainDb = static_cast<int>(db);
    ++i;
    return 1;
  }
  for (const Option& option : kOptions) {
    if (args[i] != option.name) continue;
    if (i + 1 >= args.size()) {
      why = option.missing;
      return -1;
    }
    options.*option.value = args[++i];
    // Kept apart from the name itself, so that an empty name given with --out still counts as
    // given and outputA does not put the synthesizer in its place.
    if (option.value == &OutputOptions::outA) options.outAGiven = true;
    return 1;
  }
  return 0;
}

int16_t ConnectNamedPort(const std::string& name, bool isOutput, int16_t slot) {
  if (const int16_t error = ConnectMidiPort(name.c_str(), isOutput, slot); error != 0) return error;
  const bool none = name.empty() || winEqualStringsNoCase(name, kNoPortName);
  // A zero from ConnectMidiPort is not enough: the slot must also be open. An empty name or
  // kNoPortName asks for no device, so there is nothing to check.
  return none || MidiOK(isOutput, slot) ? 0 : kMidiErrorBadDevice;
}

void PrintMidiUserMessages() {
  SetMidiUserMessageProc([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
}

CommandDevices::CommandDevices(const char* command, const OutputOptions& options, bool simulated)
    : command_(command), wavWanted_(!options.wav.empty()) {
  synth_.soundFontPath = options.soundFont;
  synth_.gainDb = options.synthGainDb;
  synth_.wavPath = options.wav;
  // A WAV file takes the place of the sound card, and these options must be complete before
  // install passes them on.
  synth_.systemAudio = options.wav.empty() && !simulated;
  install();
  PrintMidiUserMessages();
}

bool CommandDevices::builtInSynthCanStart(const std::string& portName) const {
  // With no synthesizer installed, or another port named, there is no SoundFont to judge, and
  // connecting the port gives the answer.
  if (!backends_.builtInSynth) return true;
  if (!winEqualStringsNoCase(portName, kBuiltInSynthName) &&
      !winEqualStringsNoCase(portName, kBuiltInSynthNameB))
    return true;
  const std::string why = backends_.builtInSynth->unavailableReason();
  if (why.empty()) return true;
  std::fprintf(stderr,
               "sonaverde-cli %s: the SoundFont could not be loaded (%s); choose one with --soundfont\n",
               command_, why.c_str());
  return false;
}

void CommandDevices::renderTo(const std::string& wavPath) {
  std::string ignored;
  // The old synthesizer ends before its backends are removed. Its error is dropped because that
  // output is being given up.
  if (backends_.builtInSynth) backends_.builtInSynth->finish(ignored);
  UninstallMidiBackends();
  synth_.wavPath = wavPath;
  synth_.systemAudio = false;
  wavWanted_ = true;
  install();
}

void CommandDevices::install() {
  std::string error;
  if (!InstallSystemMidiBackendsFromModule(synth_, backends_, error))
    std::fprintf(stderr, "sonaverde-cli %s: %s\n", command_, error.c_str());
}

bool CommandDevices::finish() {
  std::string error;
  // The synthesizer is finished whenever there is one, but its failure counts only when a WAV file
  // was wanted.
  if (!backends_.builtInSynth || backends_.builtInSynth->finish(error) || !wavWanted_) return true;
  std::fprintf(stderr, "sonaverde-cli %s: %s\n", command_, error.c_str());
  return false;
}

bool LoadPieceForCommand(const char* command, const std::string& file, std::unique_ptr<Piece>& piece) {
  const LoadResult loaded =
      LoadStandardMidiFile(FileSpec::ForPath(file), piece, [](const std::string&) { return true; });
  if (loaded.code == kLoadOk && piece) return true;
  // The messages are numbered from 6003 by load code, so code 2 takes string 6005.
  const char* message = GetString(6003 + loaded.code);
  std::fprintf(stderr, "sonaverde-cli %s: %s: %s (code %d)\n", command, file.c_str(),
               message ? message : "cannot read", loaded.code);
  return false;
}
