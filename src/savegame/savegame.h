// Saving a running test of more than 100 questions and resuming it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runstate.h"

namespace snm {

constexpr size_t SavedGameSize = 11009;

// "Pur", the test size in decimal, ".sav".
std::string savedGameName(int testSize);

// Writes the state of the running test as it stood before the question on
// screen was asked. A failure stops the program; the previous saved game of
// the test is kept until the new one is complete.
void saveGame(int16_t testSize, int16_t questionNo, int16_t playerCount,
              int16_t linesRead, const YesCountTable& yesCounts,
              uint8_t section, const SectionTitleTable& sectionTitles,
              const SectionSizeTable& sectionSizes);

// Restores the saved game of testSize into the fields, deletes the saved
// file and opens runState().questionFile positioned at the saved question.
void loadGame(int16_t& testSize, int16_t& questionNo, int16_t& playerCount,
              int16_t& linesRead, YesCountTable& yesCounts,
              uint8_t& sectionCount, SectionTitleTable& sectionTitles,
              SectionSizeTable& sectionSizes);

}  // namespace snm
