// The purity, its rating, and the one value that is shown, rated and stored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "console.h"
#include "halloffame.h"
#include "results.h"

namespace snm {
namespace {

// Compares the program's floating-point purity with a separate integer calculation, for every
// possible count in each test size and in all sizes from 1 to 255. The integer version rounds
// twice, after the division and after the multiplication by 100, because the result depends on
// both steps. Other tests follow the same value through display, rating and the six-byte stored
// form, since a tiny rounding difference at a threshold changes the rating. All comparisons of
// purities are exact, with no tolerance.
constexpr int TestSizes[] = {100, 200, 400, 500, 1000, 1500};

// The purity computed with exact integers: no / size brought to the nearest
// 40-bit significand (halfway away from zero), that value times 100 brought
// to 40 bits the same way.
double exactPurity(uint64_t no, uint64_t size) {
  // Needed before the scaling loop, which could never reach its limit with 0. The size must not be
  // 0 either, as it is the divisor.
  if (no == 0) return 0.0;
  // A 40-bit significand lies from Low up to, but not including, High.
  constexpr uint64_t Low = uint64_t{1} << 39;
  constexpr uint64_t High = uint64_t{1} << 40;
  // Scale so that the quotient has 40 bits before its point.
  int shift = 0;
  while ((no << shift) < Low * size) ++shift;
  // For 60 of 100 the shift is 40 and the quotient 659706976665 with remainder 60; twice 60 is at
  // least 100, so q is rounded up to 659706976666.
  uint64_t q = (no << shift) / size;
  uint64_t r = (no << shift) % size;
  if (2 * r >= size) ++q;
  // Rounding up can reach 2^40, which needs 41 bits. Halving q and lowering the shift by one keeps
  // the value the same.
  if (q == High) {
    q = Low;
    --shift;
  }
  // q * 2^-shift times 100 is exact in 64 bits; cut it back to 40 bits.
  uint64_t n = q * 100;
  int drop = 0;
  while ((n >> drop) >= High) ++drop;
  if (drop > 0) {
    // The bits about to be cut off, kept for rounding. For 60 of 100, drop is 6 and rest is 40, at
    // least the half of 32, so n goes up to 1030792151041.
    uint64_t rest = n & ((uint64_t{1} << drop) - 1);
    n >>= drop;
    if (rest >= (uint64_t{1} << (drop - 1))) ++n;
    if (n == High) {
      n >>= 1;
      ++drop;
    }
  }
  // n has at most 40 bits and fits a double exactly, so this adds no rounding. For 60 of 100 it
  // gives 1030792151041 * 2^-34, which is 60 + 2^-34.
  return std::ldexp(static_cast<double>(n), drop - shift);
}

TEST(ResultsPurity, TheThresholdValuesRateAsTheyShow) {
  struct Case {
    int no;
    const char* shown;
    const char* rating;
  };
  // A value equal to a threshold gets the rating below it, so 99 is "Saint" and 70 is "Rather
  // Corrupt". 60 and 30 differ: their values lie a trace above the threshold and keep the higher
  // rating, although they show as round numbers.
  const Case cases[] = {
      {100, "100.00%", "GOD"},
      {99, "99.00%", "Saint"},
      {96, "96.00%", "White as snow"},
      {90, "90.00%", "Pretty Pure"},
      {80, "80.00%", "Slightly Corrupt"},
      {70, "70.00%", "Rather Corrupt"},
      {60, "60.00%", "Rather Corrupt"},
      {50, "50.00%", "Carefree"},
      {40, "40.00%", "Morals?  What morals?"},
      {30, "30.00%", "Morals?  What morals?"},
      {20, "20.00%", "Devil's Right hand person!"},
      {10, "10.00%", "The Devil's brother/sister!"},
      {2, "2.00%", "THE DEVIL HIMSELF!"},
      {0, "0.00%", "THE DEVIL HIMSELF!"},
  };
  for (const Case& c : cases) {
    double purity = purityOf(c.no, 100);
    EXPECT_EQ(FormatReal(purity, 3, 2) + "%", c.shown) << c.no << " NO of 100";
    EXPECT_STREQ(ratingOf(purity).text, c.rating) << c.no << " NO of 100";
  }
}

TEST(ResultsPurity, ThirtyAndSixtyPerCentLandJustAboveTheirThresholds) {
  EXPECT_EQ(purityOf(30, 100), 30 + std::ldexp(1.0, -35));
  EXPECT_EQ(purityOf(60, 100), 60 + std::ldexp(1.0, -34));
  // The same share in every test size gives the same value.
  for (int size : TestSizes) {
    // Every size is a multiple of 100, so these integer divisions leave no remainder; 1500 gives
    // 450.
    EXPECT_EQ(purityOf(size * 3 / 10, size), purityOf(30, 100)) << size;
    EXPECT_EQ(purityOf(size * 6 / 10, size), purityOf(60, 100)) << size;
  }
}

TEST(ResultsPurity, SmallCountsRoundToTwoDecimalsAndRateBelowTwo) {
  struct Case {
    int no, size;
    const char* shown;
    const char* rating;
  };
  // 1 of 1500 is 0.0667 and shows as 0.07. 1 of 32 is exactly 3.125, a true half, and shows as
  // 3.13.
  const Case cases[] = {
      {1, 1500, "0.07", "THE DEVIL HIMSELF!"},
      {3, 100, "3.00", "The Devil's brother/sister!"},
      {1, 32, "3.13", "The Devil's brother/sister!"},
  };
  for (const Case& c : cases) {
    double purity = purityOf(c.no, c.size);
    EXPECT_EQ(FormatReal(purity, 3, 2), c.shown) << c.no << " of " << c.size;
    EXPECT_STREQ(ratingOf(purity).text, c.rating) << c.no << " of " << c.size;
  }
}

TEST(ResultsPurity, DoubleArithmeticMatchesTheExactlyRoundedValueForEveryCount) {
  for (int size : TestSizes)
    for (int no = 0; no <= size; ++no)
      ASSERT_EQ(purityOf(no, size), exactPurity(no, size)) << no << " of " << size;
  // Starts at 1 because exactPurity divides by the size.
  for (int size = 1; size <= 255; ++size)
    for (int no = 0; no <= size; ++no)
      ASSERT_EQ(purityOf(no, size), exactPurity(no, size)) << no << " of " << size;
}

TEST(ResultsPurity, EveryPurityOfEveryTestSizeSurvivesTheStoredFormat) {
  for (int size : TestSizes) {
    for (int no = 0; no <= size; ++no) {
      double purity = purityOf(no, size);
      uint8_t bytes[6] = {};
      encodeReal6(purity, bytes);
      // Equality must be exact, so that a stored purity read back gets the same text and the same
      // rating.
      ASSERT_EQ(decodeReal6(bytes), purity) << no << " of " << size;
    }
  }
}

TEST(ResultsPurity, AnEmptySectionShowsZeroRatherThanNoNumber) {
  // Only a question count that wrapped round can leave a section at 0.
  EXPECT_EQ(FormatReal(purityOf(0, 0), 2, 2), "0.00");
}

TEST(ResultsRating, EachRowTakesThePurityStrictlyAboveItsThresholdWithItsColour) {
  struct Case {
    double purity;
    const char* text;
    int color;
  };
  // These values lie between the thresholds, one for each rating. "Very Corrupt" and "In line with
  // the Devil" appear only here, since none of the round percentages above reaches them.
  const Case cases[] = {
      {99.5, "GOD", 15},
      {97, "Saint", 15},
      {90.5, "White as snow", 15},
      {85, "Pretty Pure", 14},
      {75, "Slightly Corrupt", 7},
      {65, "Rather Corrupt", 7},
      {55, "Very Corrupt", 8},
      {45, "Carefree", 8},
      {35, "Morals?  What morals?", 4},
      {25, "In line with the Devil", 4},
      {15, "Devil's Right hand person!", 132},
      {5, "The Devil's brother/sister!", 132},
      {1, "THE DEVIL HIMSELF!", 132},
  };
  for (const Case& c : cases) {
    const Rating& r = ratingOf(c.purity);
    EXPECT_STREQ(r.text, c.text) << c.purity;
    EXPECT_EQ(r.color, c.color) << c.purity;
  }
}

}  // namespace
}  // namespace snm
