/*
 * Turns argument words into numbers and reports a bad one by false or -2, leaving the message to
 * the caller.
 */
#include "Arguments.h"

#include <cstdlib>

bool ParseInteger(const std::string& text, int32_t low, int32_t high, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // On failure `out` is left alone, so the caller's default survives.
  if (*end != '\0' || value < low || value > high) return false;
  out = static_cast<int32_t>(value);
  return true;
}

int32_t FollowingModeOf(const std::string& word) {
  return word == "learn" ? 0 : word == "jam" ? 1 : word == "perform" ? 2 : -2;
}

int32_t JumpingOf(const std::string& word) {
  return word == "off" ? 0 : word == "few" ? 1 : word == "anywhere" ? 2 : -2;
}
