// The device backends for sonaverde-cli, loaded from libsonaverde-devices.so (beside the program,
// or in ../lib/sonaverde when installed) the first time a command needs them. Commands that touch
// no device (inspect, time, notation) never load it, so they start without the audio and MIDI
// libraries.
#pragma once

#include <string>

#include "platform/midi/rtmidi/SystemMidiBackends.h"

// InstallSystemMidiBackends through the module. False, with the reason, when the module cannot be
// loaded; nothing is installed then.
bool InstallSystemMidiBackendsFromModule(const BuiltInSynthOptions& options, SystemMidiBackends& installed,
                                         std::string& error);
