// sonaverde-cli: the headless face of the program. Each command lives in its own file and registers
// itself here.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "Command.h"
#include "CommandResults.h"
#include "app/Logging.h"

namespace {
std::vector<CliCommand>& Registry() {
  static std::vector<CliCommand> commands;
  return commands;
}

void PrintUsage() {
  std::fprintf(stderr, "usage: sonaverde-cli COMMAND [ARGS...]\ncommands:\n");
  for (const auto& command : CliCommands()) std::fprintf(stderr, "  %s\n", command.usage);
}
}  // namespace

bool RegisterCliCommand(const CliCommand& command) {
  Registry().push_back(command);
  return true;
}

const std::vector<CliCommand>& CliCommands() { return Registry(); }

int main(int argc, char** argv) {
  // As in the desktop program, the log is off unless a command's --log option turns it on.
  LogInit(nullptr, "----", nullptr, false);
  // A reader that goes away (a closed pipe) makes writes fail with EPIPE, which the command reports,
  // instead of ending the program before it has stopped its devices.
  std::signal(SIGPIPE, SIG_IGN);
  // The same for a file-size limit: the write fails with EFBIG instead of the program ending.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage();
    return argc < 2 ? kExitUsage : kExitOk;
  }
  for (const auto& command : CliCommands()) {
    if (std::strcmp(command.name, argv[1]) == 0)
      return FinishStandardOutput(command.name, command.run({argv + 2, argv + argc}));
  }
  std::fprintf(stderr, "sonaverde-cli: unknown command '%s'\n", argv[1]);
  PrintUsage();
  return kExitUsage;
}
