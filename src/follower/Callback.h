// The engine-to-host callback: how the follower reports to the program. It runs on whichever thread
// is inside the engine (the MIDI input thread for matches, the user-interface thread for entry
// points) and only sets atomics, moves the play clock and appends to the recording.
#pragma once

#include <atomic>
#include <cstdint>

// code 0 the real time; 1 automatic start or jump (music time, real time, tempo); 2 the soloist's
// volume ratio; 3 a new reference point (music time, real time, tempo); 4 a note handled (real time,
// chord time or -1, packed message); 5 a soloist event for the recording (time, packed message,
// part). Any other code returns 0 and does nothing.
int32_t ZozaredCallback(int32_t code, int32_t a, int32_t b, int32_t c);

// Whether reference points (code 3) may move the play clock: set by Play and Follow once its schedule
// is ready, cleared first thing by Stop, so a match that calls back after the stop began can neither
// overwrite the restored tempo nor re-arm the play timer. Read on the engine's threads.
extern std::atomic<bool> gFollowerMayMoveClock;
