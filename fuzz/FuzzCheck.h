// The fuzz targets' check: a condition that does not hold names itself and its line on stderr and
// aborts, so libFuzzer keeps the input as a crash. FUZZ_TARGET_NAME names the target in the message.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzCheckFailed(const char* target, const char* condition, int line) {
  std::fprintf(stderr, "%s: check failed at line %d: %s\n", target, line, condition);
  std::abort();
}

#define CHECK(condition)                                                       \
  do {                                                                         \
    if (!(condition)) FuzzCheckFailed(FUZZ_TARGET_NAME, #condition, __LINE__); \
  } while (0)
