// sonaverde-cli: the headless face of the program. Each command lives in its own file and registers
// itself here.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

bool OpenCommandLog(const char* command, const std::string& path) {
  if (path.empty()) return true;
  if (!LogToFile(path)) {
    std::fprintf(stderr, "sonaverde-cli %s: cannot write the log %s: its folder does not exist\n", command,
                 path.c_str());
    return false;
  }
  // The log's writer opens the file for each line, later, on its own thread: whether it can be
  // written at all is found out now, by appending nothing, so the command fails before it starts
  // rather than running without the log it was asked for.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "sonaverde-cli %s: cannot write the log %s: %s\n", command, path.c_str(),
                 std::strerror(errno));
    LogToFile("");
    return false;
  }
  ::close(fd);
  return true;
}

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
