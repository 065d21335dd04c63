// sonaverde-cli ports: every MIDI input and output of every backend, one per line as
// "BACKEND<tab>output|input<tab>NAME", and "BACKEND<tab>unavailable<tab>WHY" for a backend that
// offers nothing. The names are what --out, --out-b, --sync-out and the settings take.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "DeviceModule.h"
#include "platform/Multimedia.h"
#include "platform/midi/rtmidi/SystemMidiBackends.h"

namespace {

int RunPorts(const std::vector<std::string>& args) {
  BuiltInSynthOptions options;
  options.systemAudio = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--soundfont" && i + 1 < args.size()) {
      options.soundFontPath = args[++i];
    } else {
      std::fprintf(stderr, "usage: sonaverde-cli ports [--soundfont FILE.sf2]\n");
      return kExitUsage;
    }
  }
  SystemMidiBackends installed;
  std::string error;
  if (!InstallSystemMidiBackendsFromModule(options, installed, error)) {
    std::fprintf(stderr, "sonaverde-cli ports: %s\n", error.c_str());
    return kExitFailure;
  }
  for (const auto& backend : InstalledMidiBackends()) {
    std::string reason = backend->unavailableReason();
    if (!reason.empty()) {
      std::printf("%s\tunavailable\t%s\n", backend->name().c_str(), reason.c_str());
      continue;
    }
    for (bool isOutput : {true, false}) {
      for (const auto& port : backend->listPorts(isOutput))
        std::printf("%s\t%s\t%s\n", backend->name().c_str(), isOutput ? "output" : "input",
                    port.name.c_str());
    }
  }
  std::fflush(stdout);
  UninstallMidiBackends();
  return kExitOk;
}

const bool registered = RegisterCliCommand(
    {"ports", "ports [--soundfont FILE.sf2]   list every MIDI input and output by backend", &RunPorts});

}  // namespace
