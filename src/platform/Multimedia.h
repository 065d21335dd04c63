// MIDI devices, the millisecond clock and timers: the program's multimedia layer.
#pragma once

#include "platform/midi/MidiBackend.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
