// WriteReal rounds the exact binary value half up at the last digit shown.
#include <gtest/gtest.h>

#include "console.h"

namespace snm {
namespace {

TEST(ConsoleWriteReal, RoundsTheExactValueHalfUp) {
  struct Case {
    double value;
    int width;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {57.125, 3, 2, "57.13"},   // exact in binary: a true half rounds up
      {3.125, 3, 2, "3.13"},
      {0.125, 0, 2, "0.13"},
      {100.0, 3, 2, "100.00"},
      {5.0, 6, 2, "  5.00"},
      {0.0, 3, 2, "0.00"},
      {57.14285714285714, 2, 2, "57.14"},
      {0.07, 3, 2, "0.07"},       // 0.0700000000000000067...
      {1.005, 3, 2, "1.00"},      // 1.00499999999999989...: below the half
      {2.675, 3, 2, "2.67"},      // 2.67499999999999982...
      {99.995, 3, 2, "100.00"},   // 99.99500000000000454...: above the half
      {99.9951, 3, 2, "100.00"},  // carries into a new digit
      {9.999, 0, 2, "10.00"},
      {-57.125, 0, 2, "-57.13"},  // the half goes away from zero
      {-0.5, 6, 2, " -0.50"},
      {2.5, 0, 0, "3"},
      {1234.5678, 0, 3, "1234.568"},
      {1e20, 0, 2, "100000000000000000000.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatReal(c.value, c.width, c.decimals), c.text)
        << c.value << " width " << c.width << " decimals " << c.decimals;
}

}  // namespace
}  // namespace snm
