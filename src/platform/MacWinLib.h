// The thin platform layer the logic calls: strings, ticks and 16.16 fixed point.
// Drawing and windows live in the desktop program's part of the layer (Qt), not here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using Fixed = int32_t;  // 16.16 fixed point: 0x10000 is 1.0

constexpr Fixed kFixedOne = 0x10000;

// Product of two 16.16 values, rounded to nearest, computed on magnitudes with the sign applied last.
Fixed winFixMul(Fixed a, Fixed b);
// Quotient a / b as 16.16, rounded to nearest, computed on magnitudes with the sign applied last.
// A zero divisor saturates to the largest magnitude with the dividend's sign instead of trapping.
Fixed winFixDiv(Fixed a, Fixed b);

// Ticks are 1/60 s counted from an arbitrary start (the steady clock).
uint32_t winGetTickCount();
void winDelay(uint32_t ticks);

// Decimal text, with a leading "-" for negatives.
std::string winNumToString(int64_t number);
bool winEqualStringsNoCase(std::string_view a, std::string_view b);
// 0 when the file exists, else the errno of the failed look-up.
int winVerifyFileExists(const std::string& path);
