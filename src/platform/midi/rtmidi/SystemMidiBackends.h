// The backends of a real run, in device-number order: the built-in synthesizer, the ALSA
// sequencer, JACK. A missing one is installed all the same and lists no ports; its
// unavailableReason() says why.
#pragma once

#include "platform/midi/fluidsynth/BuiltInSynth.h"

struct SystemMidiBackends {
  std::shared_ptr<BuiltInSynthBackend> builtInSynth;
  std::shared_ptr<MidiBackend> alsa;
  std::shared_ptr<MidiBackend> jack;
};

SystemMidiBackends InstallSystemMidiBackends(const BuiltInSynthOptions& synthOptions);
