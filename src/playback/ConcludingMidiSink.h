// The device layer's sender for what closing a piece plays: to Outputs A and B (each open port
// once; never the sync output). Install it with SetConcludingMidi(&MidiConcludingSink()).
#pragma once

#include "piece/ConcludingMidi.h"

ConcludingMidi& MidiConcludingSink();
