// Running sonaverde-cli from a test, through the shell.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TestData.h"

struct CliRun {
  int exitCode = -1;   // the command's exit code, -1 when it did not exit normally
  std::string output;  // standard output, and standard error when merged
};

enum class CliErrors { Merged, Dropped };

// Runs "sonaverde-cli ARGUMENTS"; ARGUMENTS are shell words, quoted by the caller where needed.
inline CliRun RunCli(const std::string& arguments, CliErrors errors = CliErrors::Merged) {
  CliRun run;
  const std::string command = std::string("'") + SONAVERDE_CLI + "' " + arguments +
                              (errors == CliErrors::Merged ? " 2>&1" : " 2>/dev/null");
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Standard output only, into `out`; returns the exit code.
inline int RunCli(const std::string& arguments, std::string& out) {
  CliRun run = RunCli(arguments, CliErrors::Dropped);
  out = std::move(run.output);
  return run.exitCode;
}

// Test folders that do not make CMake build the CLI first skip without it (and fail under CI).
#define SONAVERDE_REQUIRE_CLI()                                                     \
  do {                                                                              \
    if (::access(SONAVERDE_CLI, X_OK) != 0) {                                       \
      if (RunningUnderCi()) FAIL() << "sonaverde-cli not built: " << SONAVERDE_CLI; \
      GTEST_SKIP() << "sonaverde-cli not built at " << SONAVERDE_CLI;               \
    }                                                                               \
  } while (0)
