#include <gtest/gtest.h>

#include <cstdint>

#include "platform/MacWinLib.h"

namespace {

struct FixCase {
  Fixed a, b, product, quotient;
};

// Rounding to nearest on magnitudes, the sign applied last, so results are symmetric around zero.
const FixCase kCases[] = {
    {0x10000, 0x10000, 0x10000, 0x10000},
    {0x18000, 0x20000, 0x30000, 0xC000},
    {-0x18000, 0x20000, -0x30000, -0xC000},
    {0x1, 0x8000, 0x1, 0x2},     // 1/65536 * 0.5 rounds up to 1/65536
    {-0x1, 0x8000, -0x1, -0x2},  // the same magnitude with the sign applied last
    {0x10000, 0x30000, 0x30000, 0x5555},
    {0x20000, 0x30000, 0x60000, 0xAAAB},
    {0x7FFF0000, 0x10000, 0x7FFF0000, 0x7FFF0000},
};

TEST(FixedPoint, MultipliesAndDividesRoundingToNearest) {
  for (const auto& c : kCases) {
    EXPECT_EQ(winFixMul(c.a, c.b), c.product) << std::hex << c.a << " * " << c.b;
    EXPECT_EQ(winFixDiv(c.a, c.b), c.quotient) << std::hex << c.a << " / " << c.b;
  }
}

// The fault: division used exact 64-bit arithmetic. Above 0xFFFF the integer part comes first and
// the remainder is divided with both it and the divisor scaled down until the shifted remainder fits
// in 32 bits, which can move the last bit (the first three rows; exact division gives 0x8000,
// 0x3c199 and 0x8e29). Results beyond the 16.16 range saturate.
TEST(FixedPoint, LargeDividendsTakeTheIntegerPartFirst) {
  struct Row {
    Fixed a, b, quotient;
  };
  const Row rows[] = {
      {0x40000000, 0x7FFFFFFF, 0x8001},    {0x64F5E30B, 0x1AE0CC96, 0x3C198},
      {0x30CC4CE7, 0x57DFB3FC, 0x8E2A},    {0x7FFFFFFF, 0x18000, 0x55555555},
      {-0x7FFFFFFF, 0x12345, -0x708027FD}, {0xFFFF, 0x7FFFFFFF, 0x2},  // the last small dividend
      {0x10000, 0x7FFFFFFF, 0x2},                                      // the first large one
      {0x7FFFFFFF, 0x10000, 0x7FFFFFFF},   {0x7FFF7FFF, 0x10000, 0x7FFF7FFF},
      {0x7FFFFFFF, 0xFFFF, INT32_MAX},  // the integer part 0x8000 leaves the range
      {-0x7FFFFFFF, 0xFFFF, INT32_MIN},
  };
  for (const Row& r : rows) EXPECT_EQ(winFixDiv(r.a, r.b), r.quotient) << std::hex << r.a << " / " << r.b;
}

TEST(FixedPoint, ProductsAtTheEdgesOfTheRange) {
  EXPECT_EQ(winFixMul(0x7FFFFFFF, 0x10000), 0x7FFFFFFF);
  EXPECT_EQ(winFixMul(0x7FFFFFFF, 0x20000), INT32_MAX);  // saturates
  EXPECT_EQ(winFixMul(-0x7FFFFFFF, 0x20000), INT32_MIN);
  EXPECT_EQ(winFixMul(0xFFFF, 0xFFFF), 0xFFFE);   // 0xFFFE0001 >> 16 with the low part's rounding
  EXPECT_EQ(winFixMul(0x18000, 0x7FFF), 0xBFFF);  // 1.5 x 0.49998: the rounding of the low partial
}

TEST(FixedPoint, DivisionByZeroSaturatesInsteadOfTrapping) {
  EXPECT_EQ(winFixDiv(0x10000, 0), INT32_MAX);
  EXPECT_EQ(winFixDiv(-0x10000, 0), INT32_MIN);
}

}  // namespace
