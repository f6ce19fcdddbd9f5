// The purity and the rating it earns.
#include "halloffame.h"
#include "results.h"

namespace snm {

double purityOf(int noCount, int size) {
  // A section can only be empty when its 8-bit question count has wrapped
  // round; it then shows 0.00 rather than the quotient 0/0.
  if (size <= 0) return 0.0;
  // Two roundings, the division first, so that the value matches what the
  // hall of fame stores to the last bit. Each double result reduced to 40
  // bits equals the exactly rounded value for every count up to 1500.
  double share = roundToReal6(static_cast<double>(noCount) / static_cast<double>(size));
  return roundToReal6(share * 100.0);
}

// Tried from row 1 down; a purity equal to a threshold takes the row below.
const Rating RatingTable[RatingRows + 1] = {
    {-1, "", 0},  // rows count from 1
    {99, "GOD", 15},
    {96, "Saint", 15},
    {90, "White as snow", 15},
    {80, "Pretty Pure", 14},
    {70, "Slightly Corrupt", 7},
    {60, "Rather Corrupt", 7},
    {50, "Very Corrupt", 8},
    {40, "Carefree", 8},
    {30, "Morals?  What morals?", 4},
    {20, "In line with the Devil", 4},
    {10, "Devil's Right hand person!", 132},
    {2, "The Devil's brother/sister!", 132},
    {-1, "THE DEVIL HIMSELF!", 132},
};

const Rating& ratingOf(double purity) {
  for (int row = 1; row < RatingRows; ++row)
    if (purity > RatingTable[row].threshold) return RatingTable[row];
  return RatingTable[RatingRows];
}

}  // namespace snm
