// Argument values that several sonaverde-cli commands take, checked in one place.
#pragma once

#include <cstdint>
#include <string>

// A whole decimal number within [low, high]; false for anything else (empty, trailing text, range).
bool ParseInteger(const std::string& text, int32_t low, int32_t high, int32_t& out);

// --mode learn|jam|perform as the following mode 0, 1, 2; -2 for any other word.
int32_t FollowingModeOf(const std::string& word);

// --jump off|few|anywhere as the automatic-jumping setting 0, 1, 2; -2 for any other word.
int32_t JumpingOf(const std::string& word);
