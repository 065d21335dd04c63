// Each sonaverde-cli command registers itself from its own file, so commands stay independent.
#pragma once

#include <string>
#include <vector>

struct CliCommand {
  const char* name;
  const char* usage;                                 // one or more lines, printed by "sonaverde-cli --help"
  int (*run)(const std::vector<std::string>& args);  // args after the command name; returns the exit code
};

// Usage: static const bool registered = RegisterCliCommand({"inspect", "...", &RunInspect});
bool RegisterCliCommand(const CliCommand& command);
const std::vector<CliCommand>& CliCommands();

// Exit codes shared by the commands.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailure = 2;

// Sends the log to --log's file (nothing when `path` is empty). False, with the reason on stderr,
// when the file's folder does not exist or the file cannot be appended to; the command then exits
// with kExitFailure.
bool OpenCommandLog(const char* command, const std::string& path);
