#include "CommandResults.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "Command.h"
#include "platform/ReplacingFile.h"

bool CheckOutputFiles(const char* command, std::initializer_list<const std::string*> paths) {
  for (const std::string* path : paths) {
    if (path->empty()) continue;
    // Making (and dropping) the temporary file the output will be written through answers both
    // questions at once: the target may be replaced, and its folder takes new files.
    ReplacingFile probe;
    std::string error;
    if (probe.open(*path, error)) continue;
    std::fprintf(stderr, "sonaverde-cli %s: %s\n", command, error.c_str());
    return false;
  }
  return true;
}

int FinishStandardOutput(const char* command, int exitCode) {
  std::cout.flush();
  bool ok = !std::cout.fail();
  int failure = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ok = false;
    failure = errno;
  }
  if (std::fclose(stdout) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok) return exitCode;
  std::fprintf(stderr, "sonaverde-cli %s: cannot write the output: %s\n", command,
               failure != 0 ? std::strerror(failure) : "write error");
  return kExitFailure;
}
