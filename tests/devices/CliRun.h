// Running sonaverde-cli from a test.
#pragma once

#include <cstdio>
#include <string>

struct CliRun {
  int status = -1;
  std::string output;  // standard output and error
};

// Runs "sonaverde-cli ARGUMENTS" through the shell.
inline CliRun RunCli(const std::string& arguments) {
  CliRun run;
  std::string command = std::string("'") + SONAVERDE_CLI + "' " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[1024];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}
