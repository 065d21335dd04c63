// The idle housekeeping's playing duties, shared by the desktop program (1 ms window timer) and the
// headless runs (the CLI, tests): the loop restart, the remote commands, the moving position and the
// deferred display updates. UI thread only.
#pragma once

#include <cstdint>

// One idle pass, in order: the check for MIDI devices that went away (and the log of dropped
// input), following duties (automatic
// stop and start, count-off, the recording buffers), the loop restart, CheckRemoteCommands,
// KeepThingsMoving, then the gUpdateTempo / gUpdateLocation / gUpdateKeyboard requests.
void HouseCleaning();

// Carries out every queued remote command (shared/RemoteCommands.h) that may run now.
void CheckRemoteCommands();

// Executes one remote command as CheckRemoteCommands does (availability already checked).
void CarryOutRemoteCommand(int32_t command, int32_t argument);
