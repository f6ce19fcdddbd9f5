// Saving a running test of more than 100 questions and resuming it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runstate.h"
#include "test_catalogue.h"

namespace snm {

// The saved-game file is one record of this many bytes, with no header;
// integers are little-endian. Offsets from the start of the record:
constexpr size_t SavedGameSize = 11009;
constexpr size_t OffsetTestSize = 0;        // int16
constexpr size_t OffsetQuestionsDone = 2;   // int16: questionNo - 1
constexpr size_t OffsetPlayerCount = 4;     // int16
constexpr size_t OffsetLinesBefore = 6;     // int16: linesRead - 1
constexpr size_t OffsetYesCounts = 8;       // 9 x 40 int16, player by player
constexpr size_t OffsetSectionCount = 728;  // byte
constexpr size_t OffsetSectionTitles = 729;  // 40 x 256: a length byte, then the characters
constexpr size_t OffsetSectionSizes = 10969;  // 40 bytes
constexpr size_t SectionTitleBytes = 256;

// Writes the state of the running test as it stood before the question on
// screen was asked. A failure stops the program; the previous saved game of
// the test is kept until the new one is complete.
void saveGame(int16_t testSize, int16_t questionNo, int16_t playerCount,
              int16_t linesRead, const YesCountTable& yesCounts,
              uint8_t section, const SectionTitleTable& sectionTitles,
              const SectionSizeTable& sectionSizes);

// Restores the saved game of testSize into the fields, deletes the saved
// file and opens runState().questionFile positioned at the saved question.
// A saved game that is empty or whose record does not describe a test that
// can go on stops the program with ErrDiskRead and a line naming the file
// and the fault; the file stays on disk and no field is changed.
void loadGame(int16_t& testSize, int16_t& questionNo, int16_t& playerCount,
              int16_t& linesRead, YesCountTable& yesCounts,
              uint8_t& sectionCount, SectionTitleTable& sectionTitles,
              SectionSizeTable& sectionSizes);

}  // namespace snm
