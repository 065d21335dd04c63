// The diagnostic log: text lines appended to a file, for developers only. Off unless configured.
//
// Any thread may log. Lines are built and queued under a short lock and written by a writer thread,
// which opens and closes the file for every line so the log survives a crash; the MIDI input and
// timer threads never touch the file. LogFlush() waits until every queued line is written.
#pragma once

#include <ctime>
#include <functional>
#include <string>

// Configures the file: <state folder>/<baseName>[_MonYY][.extension], the state folder being
// $XDG_STATE_HOME/sonaverde (~/.local/state/sonaverde). A baseName starting with "-" switches the
// log off. The first argument is kept for compatibility and not used.
void LogInit(const char* ignoredPath, const char* baseName, const char* extension, bool monthlyFiles);
// Sends the log to one exact file (the CLI's --log option). An empty path switches it off.
void LogToFile(const std::string& path);

void LOG(const char* text);
void LOGt(const char* text);
void LOGf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LOGtf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Local date/time text by mode: 1 "%D", 2 "%T", 3 "%D %T", 4 "%T %a, %b %d, %Y", 5 "%d%b%y",
// 6 "%H%M%S"; suffix appended when given.
std::string NowAsString(int mode, const char* suffix = nullptr);

// Waits until every line queued so far is in the file.
void LogFlush();
// The full name of the file lines go to now ("" when off or not configured).
std::string LogFileName();

// Tests: a clock for the time-of-day stamps, and a reset to the unconfigured state.
void LogSetClockForTesting(std::function<std::time_t()> clock);
void ResetLoggingState();
