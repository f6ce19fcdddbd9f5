#include "number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace snm {

std::string FormatReal(double value, int width, int decimals) {
  // Within the exact expansion printed below.
  decimals = std::clamp(decimals, 0, 1000);
  std::string text;
  if (!std::isfinite(value)) {
    text = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  } else {
    // The exact decimal expansion of the binary value (every double has one
    // of at most 1074 decimals), cut after the last digit shown and rounded
    // half up from the first digit dropped.
    double magnitude = std::fabs(value);
    std::vector<char> buffer(1500);
    std::snprintf(buffer.data(), buffer.size(), "%.1100f", magnitude);
    std::string exact(buffer.data());
    size_t point = exact.find('.');
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, decimals);
    bool roundUp = exact[point + 1 + decimals] >= '5';
    if (roundUp) {
      int i = static_cast<int>(digits.size()) - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0)
        ++digits[i];
      else
        digits.insert(digits.begin(), '1');
    }
    size_t integerDigits = digits.size() - decimals;
    if (value < 0) text.push_back('-');
    text.append(digits, 0, integerDigits);
    if (decimals > 0) {
      text.push_back('.');
      text.append(digits, integerDigits, std::string::npos);
    }
  }
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace snm
