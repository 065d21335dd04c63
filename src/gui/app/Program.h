// The program's run: its command line, the start-up in order, the message loop and the shutdown.
#pragma once

#include <string>
#include <vector>

struct ProgramOptions {
  std::string file;
  bool splash = true;
  bool singleInstance = true;
  std::string outA, outB, in, soundFont;  // override the settings' ports for this run
  bool outAGiven = false, outBGiven = false, inGiven = false;
  std::string soloist;
  std::string log;
  // --time-to-first-paint: print the milliseconds from the program's start to the first painted
  // window (with the piece open) and quit. A benchmark, not for users.
  bool timeToFirstPaint = false;
  // --screenshot
  std::string screenshot;
  int view = -1;  // -1: the settings' view
  int width = 1200, height = 800;
  int atMs = 0;
};

// Parses the command line (without the program name). False with `error` on a usage error.
bool ParseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options, std::string& error);
extern const char* const kProgramUsage;

// When main() began (for --time-to-first-paint).
void NoteProgramStart();
// Runs the program; returns the exit code. The QApplication exists already.
int RunProgram(const ProgramOptions& options);
// Writes the window's picture for --screenshot. Returns the exit code.
int RunScreenshot(const ProgramOptions& options);
