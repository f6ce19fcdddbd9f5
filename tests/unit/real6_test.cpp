// The 6-byte score format: the worked values, the rounding to 40 bits, every
// purity a test can produce, and values the format cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "halloffame.h"

namespace snm {
namespace {

// Gives the bytes in index order as text, so a failed comparison prints something like "86 00 00
// 00 00 48" and shows which byte differs.
std::string Hex(const uint8_t bytes[6]) {
  std::string text;
  // Four characters hold the longest piece: a space, two hex digits and the terminating null.
  char buffer[4];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(buffer, sizeof buffer, i ? " %02X" : "%02X", bytes[i]);
    text += buffer;
  }
  return text;
}

std::string Encoded(double value) {
  uint8_t bytes[6];
  encodeReal6(value, bytes);
  return Hex(bytes);
}

struct Worked {
  double value;
  uint8_t bytes[6];
};

// Byte 0 holds the exponent, with 0x81 standing for 2^0, and the leading one of the fraction is
// not stored. 50.0 is 1.5625 * 2^5, so byte 0 is 0x81 + 5 = 0x86, and .5625 * 128 = 72 = 0x48
// fills the low seven bits of byte 5.
TEST(HofReal6, TheWorkedValuesEncodeAndDecodeByteForByte) {
  const Worked cases[] = {
      {0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0.5, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {50.0, {0x86, 0x00, 0x00, 0x00, 0x00, 0x48}},
      {57.0, {0x86, 0x00, 0x00, 0x00, 0x00, 0x64}},
      {87.5, {0x87, 0x00, 0x00, 0x00, 0x00, 0x2F}},
      {99.0, {0x87, 0x00, 0x00, 0x00, 0x00, 0x46}},
      {100.0, {0x87, 0x00, 0x00, 0x00, 0x00, 0x48}},
      // The sign is the top bit of byte 5; the lowest fraction bit is bit 0
      // of byte 1.
      {-50.0, {0x86, 0x00, 0x00, 0x00, 0x00, 0xC8}},
      {1.0 + std::ldexp(1.0, -39), {0x81, 0x01, 0x00, 0x00, 0x00, 0x00}},
      {-(2.0 - std::ldexp(1.0, -38)), {0x81, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Worked& c : cases) {
    EXPECT_EQ(Encoded(c.value), Hex(c.bytes)) << c.value;
    // The comparison can be exact because a double's 53 bits hold each of these 40-bit values
    // without loss.
    EXPECT_EQ(decodeReal6(c.bytes), c.value) << Hex(c.bytes);
  }
}

TEST(HofReal6, ExponentZeroIsZeroWhateverTheOtherBytesHold) {
  const uint8_t bytes[6] = {0x00, 0x12, 0x34, 0x56, 0x78, 0xFF};
  EXPECT_EQ(decodeReal6(bytes), 0.0);
  // A negative zero loses its sign; kept, it would show as 80 in the last byte.
  EXPECT_EQ(Encoded(-0.0), "00 00 00 00 00 00");
}

struct Rounding {
  const char* name;
  double value;
  double rounded;
};

TEST(HofReal6, RoundingTakesTheNearest40BitValueAndHalfwayAwayFromZero) {
  // One unstored leading bit and 39 stored ones make the 40. Adding 2^-40 to 1.0 is therefore
  // exactly half a step, and that case tells rounding away from zero from rounding to even, which
  // would give 1.0.
  const double ulpOfOne = std::ldexp(1.0, -39);  // the step above 1.0
  const Rounding cases[] = {
      {"already 40 bits", 87.5, 87.5},
      {"below halfway", 1.0 + std::ldexp(1.0, -41), 1.0},
      {"exactly halfway", 1.0 + std::ldexp(1.0, -40), 1.0 + ulpOfOne},
      {"halfway, negative", -(1.0 + std::ldexp(1.0, -40)), -(1.0 + ulpOfOne)},
      {"above halfway", 1.0 + 3 * std::ldexp(1.0, -41), 1.0 + ulpOfOne},
      {"halfway on an odd step", 1.0 + ulpOfOne + std::ldexp(1.0, -40), 1.0 + 2 * ulpOfOne},
      {"up to the next power of two", 2.0 - std::ldexp(1.0, -41), 2.0},
      {"zero", 0.0, 0.0},
      {"a purity of 30", roundToReal6(roundToReal6(30.0 / 100.0) * 100.0),
       30.0 + std::ldexp(1.0, -35)},
      {"a purity of 60", roundToReal6(roundToReal6(60.0 / 100.0) * 100.0),
       60.0 + std::ldexp(1.0, -34)},
  };
  for (const Rounding& c : cases) EXPECT_EQ(roundToReal6(c.value), c.rounded) << c.name;
}

TEST(HofReal6, AValueThatRoundsUpToAPowerOfTwoTakesTheNextExponent) {
  // The top 40 bits are all ones, so rounding up empties the fraction and must also raise the
  // exponent from 81 to 82. Without that carry the bytes would read as 1.0.
  EXPECT_EQ(Encoded(2.0 - std::ldexp(1.0, -45)), "82 00 00 00 00 00");
  EXPECT_EQ(Encoded(1.0 - std::ldexp(1.0, -50)), "81 00 00 00 00 00");
  EXPECT_EQ(Encoded(-(128.0 - std::ldexp(1.0, -40))), "88 00 00 00 00 80");
  // A value that needs more bits is stored as its rounding.
  uint8_t bytes[6];
  encodeReal6(0.1, bytes);
  EXPECT_EQ(decodeReal6(bytes), roundToReal6(0.1));
}

TEST(HofReal6, EveryPurityOfEveryTestSizeSurvivesEncodingUnchanged) {
  const int sizes[] = {100, 200, 400, 500, 1000, 1500};
  for (int size : sizes) {
    for (int no = 0; no <= size; ++no) {
      const double purity =
          roundToReal6(roundToReal6(static_cast<double>(no) / size) * 100.0);
      uint8_t bytes[6];
      encodeReal6(purity, bytes);
      const double back = decodeReal6(bytes);
      ASSERT_EQ(back, purity) << no << " of " << size;
      uint8_t again[6];
      encodeReal6(back, again);
      // Encoding the decoded value again must give the same bytes, so a score read and written
      // many times does not drift.
      ASSERT_EQ(Hex(again), Hex(bytes)) << no << " of " << size;
    }
  }
}

TEST(HofReal6, EveryReachableThresholdIsExactButThirtyAndSixty) {
  const int thresholds[] = {100, 99, 96, 90, 80, 70, 60, 50, 40, 30, 20, 10, 2, 0};
  const int sizes[] = {100, 200, 400, 500, 1000, 1500};
  for (int size : sizes) {
    for (int threshold : thresholds) {
      // Each size is a multiple of 100, so the division leaves no remainder: 99 percent of 1500 is
      // 1485.
      const int no = threshold * size / 100;
      const double purity =
          roundToReal6(roundToReal6(static_cast<double>(no) / size) * 100.0);
      // The 40-bit forms of 0.3 and 0.6 lie slightly above the true fractions, and after the
      // multiplication the rounding ends one step above 30 and 60. A test for "greater than 60"
      // therefore accepts 60 NO answers of 100.
      if (threshold == 30 || threshold == 60)
        EXPECT_GT(purity, threshold) << no << " of " << size;
      else
        EXPECT_EQ(purity, threshold) << no << " of " << size;
    }
  }
}

TEST(HofReal6, ValuesOutsideTheFormatAreStoredWithoutFault) {
  // Exponent byte 0xFF means 2^(255 - 129) = 2^126, and the fraction is 39 ones.
  const double largest = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);
  const Rounding cases[] = {
      {"too large", 1e300, largest},
      {"too large, negative", -1e300, -largest},
      {"infinity", std::numeric_limits<double>::infinity(), largest},
      {"too small", 1e-300, 0.0},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0.0},
      {"the largest", largest, largest},
      {"the smallest", std::ldexp(1.0, -128), std::ldexp(1.0, -128)},
  };
  // Here the expected value is what comes back from the bytes: too large clamps to the largest
  // value of the same sign, too small and not-a-number become zero.
  for (const Rounding& c : cases) {
    uint8_t bytes[6];
    encodeReal6(c.value, bytes);
    EXPECT_EQ(decodeReal6(bytes), c.rounded) << c.name << ": " << Hex(bytes);
  }
  // The last byte is 7F and not FF because its top bit is the sign.
  EXPECT_EQ(Encoded(largest), "FF FF FF FF FF 7F");
  EXPECT_EQ(Encoded(std::ldexp(1.0, -128)), "01 00 00 00 00 00");
}

}  // namespace
}  // namespace snm
