// The diagnostic log: text lines appended to a file, for developers only. Off unless configured.
//
// Any thread may log, and every line is one open-append-close of the file, so the log survives a
// crash. A line from an ordinary thread (the user-interface thread, the CLI) is in the file when its
// call returns, after the lines the real-time threads queued before it. The MIDI input and timer
// threads (LogMarkRealTimeThread) never touch the file, take no lock and never allocate: their lines
// go into a fixed ring of lines that a writer thread empties. LogFlush() writes what is queued.
#pragma once

#include <ctime>
#include <functional>
#include <string>

// Configures the file: <state folder>/<baseName>[_MonYY][.extension], the state folder being
// $XDG_STATE_HOME/sonaverde (~/.local/state/sonaverde). A baseName starting with "-" switches the
// log off. The first argument is kept for compatibility and not used.
void LogInit(const char* ignoredPath, const char* baseName, const char* extension, bool monthlyFiles);
// Sends the log to one exact file (the CLI's --log option). An empty path switches it off. False (and
// the log off) when the file's folder does not exist: no folder is made for it.
bool LogToFile(const std::string& path);
// Called once by a real-time thread (MIDI input, timer) before its work: its lines are queued.
void LogMarkRealTimeThread();

void LOG(const char* text);
void LOGt(const char* text);
void LOGf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LOGtf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Local date/time text by mode: 1 "%D", 2 "%T", 3 "%D %T", 4 "%T %a, %b %d, %Y", 5 "%d%b%y",
// 6 "%H%M%S"; suffix appended when given.
std::string NowAsString(int mode, const char* suffix = nullptr);

// Writes every line the real-time threads have queued so far.
void LogFlush();
// The full name of the file lines go to now ("" when off or not configured).
std::string LogFileName();

// Tests: a clock for the time-of-day stamps, and a reset to the unconfigured state.
void LogSetClockForTesting(std::function<std::time_t()> clock);
void ResetLoggingState();
