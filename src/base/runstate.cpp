/*
 * Clears the run's counters and key tables, and cuts strings to a maximum length.
 */
#include "runstate.h"

namespace snm {

void resetRunState(RunState& rs) {
  rs.questionNo = 0;
  rs.sectionCount = 0;
  rs.linesRead = 0;
  for (int p = 1; p <= MaxPlayers; ++p) {
    // A lower-case x never equals an upper-cased key.
    rs.yesKeys[p] = 'x';
    rs.noKeys[p] = 'x';
    for (int s = 1; s <= MaxSections; ++s) rs.yesCounts[p][s] = 0;
  }
  // Runs to MaxSections because sectionCount, already zeroed above, no longer tells how many were
  // used.
  for (int s = 1; s <= MaxSections; ++s) rs.sectionSizes[s] = 0;
  rs.playerCount = 0;
}

void assignString(std::string& target, const std::string& value, size_t maxLength) {
  target = value.size() > maxLength ? value.substr(0, maxLength) : value;
}

}  // namespace snm
