#include "platform/MacWinLib.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

namespace {

uint64_t magnitude(int64_t v) { return v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v); }

Fixed applySign(uint64_t value, bool negative) {
  constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  if (value > limit) value = negative ? limit + 1 : limit;
  return negative ? static_cast<Fixed>(-static_cast<int64_t>(value)) : static_cast<Fixed>(value);
}

}  // namespace

// Both work on magnitudes in the classic 32-bit way, with 64-bit sums so that a result beyond the
// 16.16 range saturates instead of wrapping.
Fixed winFixMul(Fixed a, Fixed b) {
  const bool negative = (a < 0) != (b < 0);
  const uint64_t x = magnitude(a), y = magnitude(b);
  const uint64_t xHigh = x >> 16, xLow = x & 0xFFFF, yHigh = y >> 16, yLow = y & 0xFFFF;
  // The partial products, the low one rounded by adding 0x8000.
  const uint64_t product =
      ((xHigh * yHigh) << 16) + xHigh * yLow + xLow * yHigh + ((xLow * yLow + 0x8000) >> 16);
  return applySign(product, negative);
}

Fixed winFixDiv(Fixed a, Fixed b) {
  const bool negative = (a < 0) != (b < 0);
  if (b == 0) return applySign(std::numeric_limits<uint64_t>::max(), a < 0);
  const uint64_t dividend = magnitude(a);
  uint64_t divisor = magnitude(b);
  if (dividend <= 0xFFFF) return applySign(((dividend << 16) + divisor / 2) / divisor, negative);
  // The integer part first; then the remainder, shifted left by 16, over the divisor, both scaled
  // down until the shifted remainder fits in 32 bits. The scaling can cost the last bit, as it
  // always has.
  const uint64_t whole = dividend / divisor;
  uint64_t remainder = dividend % divisor;
  if (whole > 0x7FFF) return applySign(whole << 16, negative);  // beyond the range: saturates
  while (remainder > 0xFFFF) {
    remainder >>= 1;
    divisor >>= 1;
  }
  const uint64_t fraction = ((remainder << 16) + divisor / 2) / divisor;
  return applySign((whole << 16) + fraction, negative);
}

uint32_t winGetTickCount() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) * 3 / 50);
}

void winDelay(uint32_t ticks) {
  std::this_thread::sleep_for(std::chrono::milliseconds(uint64_t{ticks} * 50 / 3));
}

std::string winNumToString(int64_t number) { return std::to_string(number); }

bool winEqualStringsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int winVerifyFileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
}
