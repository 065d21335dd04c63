// The real device backends as a module of their own (libsonaverde-devices.so), for a program that
// should not pay for them when it touches no device: linking RtMidi, FluidSynth, JACK, ALSA and
// PulseAudio costs every start of the process most of its time. The program loads the module at
// the first command that needs a device; its symbols resolve against the program (which exports
// the logic library's), so the module holds only the backends themselves.
#pragma once

#include "platform/midi/rtmidi/SystemMidiBackends.h"

// The module's one entry point, looked up by this name.
constexpr const char* kDeviceModuleEntry = "SonaverdeInstallSystemMidiBackends";
using DeviceModuleEntry = void (*)(const BuiltInSynthOptions* options, SystemMidiBackends* installed);
