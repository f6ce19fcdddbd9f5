/*
 * Computes a purity as a plain percentage; the rating is the same row for every purity, and
 * nothing is drawn.
 */
#include "results.h"
namespace snm {
// Starting with 100.0 keeps the division in double: n = 1, s = 4 gives 25.0.
double purityOf(int n, int s) { return 100.0 * n / s; }
const Rating RatingTable[RatingRows + 1] = {};
const Rating& ratingOf(double) { return RatingTable[1]; }
void showResults(const YesCountTable&, const SectionSizeTable&, int16_t, int16_t, const SectionTitleTable&) {}
void showBreakdown(int, const YesCountTable&, const SectionSizeTable&, const SectionTitleTable&, int) {}
}
