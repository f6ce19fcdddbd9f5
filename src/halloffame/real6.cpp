// The 6-byte floating point of the stored scores: byte 0 the exponent with
// bias 129 (0 means the value 0), bytes 1..5 a 40-bit little-endian field of
// the sign (its top bit) and a 39-bit fraction under an implicit leading 1.
#include <cmath>
#include <cstring>

#include "halloffame.h"

namespace snm {

namespace {

constexpr int ExponentBias = 129;
constexpr int MinExponent = 1;  // 0 is kept for the value 0
constexpr int MaxExponent = 255;
constexpr int FractionBits = 39;
constexpr int SignificandBits = FractionBits + 1;  // with the implicit 1
constexpr uint64_t ImplicitOne = uint64_t{1} << FractionBits;
constexpr uint64_t FractionMask = ImplicitOne - 1;
constexpr uint64_t SignBit = uint64_t{1} << 39;  // bit 7 of byte 5

}  // namespace

double decodeReal6(const uint8_t bytes[6]) {
  if (bytes[0] == 0) return 0.0;
  uint64_t field = 0;
  for (int i = 5; i >= 1; --i) field = (field << 8) | bytes[i];
  // 40 significant bits fit a double exactly, and the exponents 1..255 stay
  // far inside its range, so the value is exact.
  double magnitude = std::ldexp(static_cast<double>(ImplicitOne | (field & FractionMask)),
                                bytes[0] - ExponentBias - FractionBits);
  return (field & SignBit) ? -magnitude : magnitude;
}

void encodeReal6(double value, uint8_t bytes[6]) {
  std::memset(bytes, 0, 6);
  // The format has no not-a-number: it is stored as 0, like the values too
  // small for the smallest exponent (the format has no denormals either).
  if (std::isnan(value) || value == 0) return;
  bool negative = std::signbit(value);
  int exponent = MaxExponent;
  uint64_t fraction = FractionMask;  // the largest magnitude, for overflow
  if (std::isfinite(value)) {
    int k = 0;
    double m = std::frexp(std::fabs(value), &k);  // 0.5 <= m < 1
    // The nearest 40-bit significand, halfway away from zero, as
    // roundToReal6 gives it.
    auto significand = static_cast<uint64_t>(std::round(std::ldexp(m, SignificandBits)));
    exponent = k - 1 + ExponentBias;  // |value| = 2m * 2^(k-1)
    if (significand == ImplicitOne << 1) {
      // Rounded up to the next power of two: the fraction wraps to 0.
      significand = ImplicitOne;
      ++exponent;
    }
    fraction = significand & FractionMask;
    if (exponent < MinExponent) return;
    if (exponent > MaxExponent) {
      exponent = MaxExponent;
      fraction = FractionMask;
    }
  }
  uint64_t field = fraction | (negative ? SignBit : 0);
  bytes[0] = static_cast<uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<uint8_t>(field & 0xFF);
    field >>= 8;
  }
}

double roundToReal6(double value) {
  if (value == 0 || !std::isfinite(value)) return value;
  int k = 0;
  double m = std::frexp(value, &k);  // 0.5 <= |m| < 1, the sign kept
  // m * 2^40 is exact; std::round takes a half away from zero.
  return std::ldexp(std::round(std::ldexp(m, SignificandBits)), k - SignificandBits);
}

}  // namespace snm
