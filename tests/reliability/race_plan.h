// The results that the copies of the load driver enter at once: copy i of n
// enters results 0..k-1, each with its own score, so that every ranking
// entry is known in advance and its loss can be told.
#pragma once

#include <cstdint>
#include <numeric>
#include <string>

#include "halloffame.h"

namespace snm::reliability {

// The 200-question test's table: table 2.
constexpr int16_t RaceTestSize = 200;

// Scores 1..99, all different at Real6 precision. Consecutive results of one
// copy lie far apart, and the best and the worst scores fall to different
// copies at different times, so every copy's writes compete with the others.
inline double raceScore(int copy, int result, int copies, int results) {
  const int total = copies * results;
  const int index = result * copies + copy;  // 0..total-1
  // A step coprime with the total spreads the indexes over the range.
  int step = total / 2 + 1;
  while (std::gcd(step, total) != 1) ++step;
  const int spread = static_cast<int>((static_cast<long long>(index) * step) % total);
  return roundToReal6(1.0 + 98.0 * spread / (total - 1));
}

inline std::string raceName(int copy, int result) {
  return "C" + std::to_string(copy) + "R" + std::to_string(result);
}

}  // namespace snm::reliability
