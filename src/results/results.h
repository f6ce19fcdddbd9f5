// Purity, rating, the results screens and the section breakdown.
#pragma once

#include <cstdint>

#include "runstate.h"

namespace snm {

// noCount / size and then times 100, each step brought to a 40-bit
// significand: the one value that is shown, rated, compared and stored.
double purityOf(int noCount, int size);

struct Rating {
  int threshold;  // purity strictly above; -1 for the last row
  const char* text;
  int color;
};
constexpr int RatingRows = 13;
extern const Rating RatingTable[RatingRows + 1];  // rows 1..13
const Rating& ratingOf(double purity);

// One screen per player of the finished test in rs, with the breakdown for
// the long tests and the hall-of-fame entries.
void showResults(const RunState& rs);

void showBreakdown(int player, const YesCountTable& yesCounts,
                   const SectionSizeTable& sectionSizes,
                   const SectionTitleTable& sectionTitles, int sectionCount);

}  // namespace snm
