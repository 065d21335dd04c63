// What every sonaverde-cli command owes its caller besides its own work: output files that can be
// written, output that got out, and a failure exit when it did not. (The log: OpenCommandLog.)
#pragma once

#include <initializer_list>
#include <string>

// Checks, before a run starts, that each named output file (empty names skipped) can be written:
// a target that exists and is not a regular file, or a folder that is missing or takes no new
// files, is refused with the reason printed.
bool CheckOutputFiles(const char* command, std::initializer_list<const std::string*> paths);

// Flushes and closes the standard output. Returns `exitCode`, or kExitFailure with a message when
// something written there did not get out (a full disk, a closed pipe, a device that refuses).
int FinishStandardOutput(const char* command, int exitCode);
