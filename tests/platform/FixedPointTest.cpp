#include <gtest/gtest.h>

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

TEST(FixedPoint, DivisionByZeroSaturatesInsteadOfTrapping) {
  EXPECT_EQ(winFixDiv(0x10000, 0), INT32_MAX);
  EXPECT_EQ(winFixDiv(-0x10000, 0), INT32_MIN);
}

}  // namespace
