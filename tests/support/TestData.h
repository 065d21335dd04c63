// Where tests find the team's shared data (../shared/data beside the checkout). A test that needs it
// starts with SONAVERDE_REQUIRE_SHARED_DATA(): it skips with a message when the folder is absent,
// except under CI (CI=true), where a missing folder is a failure.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

inline std::string SharedDataDir() {
  if (const char* env = std::getenv("SONAVERDE_DATA_DIR"); env && *env) return env;
  return SONAVERDE_DATA_DIR;
}

inline bool SharedDataPresent() {
  struct stat info {};
  return ::stat(SharedDataDir().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

inline bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

#define SONAVERDE_REQUIRE_SHARED_DATA()                                                \
  do {                                                                                 \
    if (!SharedDataPresent()) {                                                        \
      if (RunningUnderCi()) FAIL() << "shared test data missing: " << SharedDataDir(); \
      GTEST_SKIP() << "shared test data not found at " << SharedDataDir();             \
    }                                                                                  \
  } while (0)
