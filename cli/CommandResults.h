// What every sonaverde-cli command owes its caller besides its own work: output that got out, a log
// that can be written, and a failure exit when either did not.
#pragma once

#include <initializer_list>
#include <string>

// Turns the log on for LOGFILE (off for an empty path) after checking that the file can be
// appended to. False, with the reason printed, when it cannot: the command then fails before it
// starts instead of running without the log it was asked for.
bool StartCommandLog(const char* command, const std::string& path);

// Checks, before a run starts, that each named output file (empty names skipped) can be written:
// a target that exists and is not a regular file, or a folder that is missing or takes no new
// files, is refused with the reason printed.
bool CheckOutputFiles(const char* command, std::initializer_list<const std::string*> paths);

// Flushes and closes the standard output. Returns `exitCode`, or kExitFailure with a message when
// something written there did not get out (a full disk, a closed pipe, a device that refuses).
int FinishStandardOutput(const char* command, int exitCode);
