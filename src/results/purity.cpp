// The purity and the rating it earns.
#include "colors.h"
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
    {99, "GOD", White},
    {96, "Saint", White},
    {90, "White as snow", White},
    {80, "Pretty Pure", Yellow},
    {70, "Slightly Corrupt", LightGray},
    {60, "Rather Corrupt", LightGray},
    {50, "Very Corrupt", DarkGray},
    {40, "Carefree", DarkGray},
    {30, "Morals?  What morals?", Red},
    {20, "In line with the Devil", Red},
    {10, "Devil's Right hand person!", Blink + Red},
    {2, "The Devil's brother/sister!", Blink + Red},
    {-1, "THE DEVIL HIMSELF!", Blink + Red},
};

const Rating& ratingOf(double purity) {
  for (int row = 1; row < RatingRows; ++row)
    if (purity > RatingTable[row].threshold) return RatingTable[row];
  return RatingTable[RatingRows];
}

}  // namespace snm
