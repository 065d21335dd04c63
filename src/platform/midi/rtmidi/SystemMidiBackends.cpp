/*
 * Makes the built-in synthesizer, ALSA and JACK backends, installs them in that order and returns
 * the same shared pointers, so the caller can reach each backend directly as well.
 */
#include "platform/midi/rtmidi/SystemMidiBackends.h"

#include "platform/midi/MidiPorts.h"
#include "platform/midi/rtmidi/RtMidiBackend.h"

SystemMidiBackends InstallSystemMidiBackends(const BuiltInSynthOptions& synthOptions) {
  // Before anything can reach the JACK client library.
  ForbidJackServerStart();
  SystemMidiBackends backends;
  backends.builtInSynth = MakeBuiltInSynthBackend(synthOptions);
  backends.alsa = MakeRtMidiBackend(RtMidiSystem::Alsa);
  backends.jack = MakeRtMidiBackend(RtMidiSystem::Jack);
  InstallMidiBackend(backends.builtInSynth);
  InstallMidiBackend(backends.alsa);
  InstallMidiBackend(backends.jack);
  return backends;
}
