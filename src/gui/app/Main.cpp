// sonaverde [FILE.mid]: the desktop program.
#include <QApplication>
#include <cstdio>

#include "Program.h"

// The arguments are parsed before QApplication exists, so a bad command line prints the usage and
// returns 1 without needing a display. A screenshot option selects RunScreenshot in place of
// RunProgram.
int main(int argc, char** argv) {
  NoteProgramStart();
  std::vector<std::string> args(argv + 1, argv + argc);
  ProgramOptions options;
  std::string error;
  if (!ParseProgramOptions(args, options, error)) {
    std::fprintf(stderr, "sonaverde: %s\nusage: %s\n", error.c_str(), kProgramUsage);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Sonaverde");
  QApplication::setDesktopFileName("sonaverde");
  return options.screenshot.empty() ? RunProgram(options) : RunScreenshot(options);
}
