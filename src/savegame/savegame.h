// Saving a running test of more than 100 questions and resuming it.
#pragma once

#include <array>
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
constexpr size_t YesCountBytesPerPlayer = 2 * MaxSections;
constexpr size_t OffsetSectionCount = 728;  // byte
constexpr size_t OffsetSectionTitles = 729;  // 40 x 256: a length byte, then the characters
constexpr size_t OffsetSectionSizes = 10969;  // 40 bytes
constexpr size_t SectionTitleBytes = 256;

using SavedGameRecord = std::array<uint8_t, SavedGameSize>;

// --- The record, without files ------------------------------------------
// The running test as it stood before the question on screen was asked:
// the counts leave that question out, so it is asked again on resume.
SavedGameRecord encodeSavedGame(const RunState& rs);
// What makes the record unfit to resume rs.testSize with, or "" when it can
// go on; then its fields are in rs (testSize, questionNo, playerCount,
// linesRead, yesCounts, sectionCount, sectionTitles, sectionSizes), the
// counts of players and sections not in play from zero. rs is unchanged
// when the record is refused.
std::string decodeSavedGame(const SavedGameRecord& record, RunState& rs);

// --- The file steps ------------------------------------------------------
// Writes the saved game of rs.testSize, under the folder's lock. A failure
// stops the program; the previous saved game of the test is kept until the
// new one is complete. Returns false when the folder's own storage (the
// browser's) refused to keep it: the test has not been saved beyond this
// visit.
bool saveGame(const RunState& rs);

// Restores the saved game of rs.testSize into rs, deletes the saved file (if
// it is still the one that was read: a save another game made meanwhile is
// kept) and opens rs.questionFile positioned at the saved question. A saved game that
// is empty or whose record does not describe a test that can go on stops the
// program with ErrDiskRead and a line naming the file and the fault; the
// file stays on disk and rs is unchanged.
void loadGame(RunState& rs);

}  // namespace snm
