// Which model rows the half-block rendering of the 50-row mode shows on
// which terminal rows.
#include "half_blocks.h"

#include <gtest/gtest.h>

#include <string>

namespace snm {
namespace {

TEST(HalfBlocks, TheRowsShowTheFiresBaseOn25RowsAndEveryRowOnMore) {
  struct Row {
    // upper is the model row in the upper half of the terminal row, the next model row being in
    // the lower half; -1 means no pair. On 25 rows it is twice the terminal row, so row 3 shows 6
    // and 7. On 26 or more it is two less, so row 3 shows 4 and 5.
    int terminalRows, terminalRow, upper;
  };
  const Row rows[] = {
      {25, 0, -1}, {25, 1, -1}, {25, 2, 4}, {25, 3, 6}, {25, 23, 46}, {25, 24, 48}, {25, 25, -1},
      {26, 0, -1}, {26, 1, -1}, {26, 2, 2}, {26, 3, 4}, {26, 24, 46}, {26, 25, 48}, {26, 26, -1},
      {30, 2, 2},  {30, 25, 48}, {30, 26, -1}, {30, 29, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.terminalRows) + " rows, terminal row " + std::to_string(r.terminalRow));
    EXPECT_EQ(HalfBlockUpperRow(r.terminalRow, r.terminalRows), r.upper);
  }
}

TEST(HalfBlocks, TheCursorsRowIsTheRowThatShowsItsModelRow) {
  for (int terminalRows : {25, 26, 40}) {
    for (int row = 0; row < HalfBlockTerminalRows && row < terminalRows; ++row) {
      SCOPED_TRACE("terminal row " + std::to_string(row) + " of " + std::to_string(terminalRows));
      const int upper = HalfBlockUpperRow(row, terminalRows);
      if (upper < 0) {
        EXPECT_EQ(HalfBlockTerminalRow(row, terminalRows), row) << "a text line keeps its row";
        continue;
      }
      // Both rows of a pair must lead back to the same terminal row: on 26 rows, model rows 4 and
      // 5 both give 3.
      EXPECT_EQ(HalfBlockTerminalRow(upper, terminalRows), row);
      EXPECT_EQ(HalfBlockTerminalRow(upper + 1, terminalRows), row);
    }
  }
  // A pair that gives way on 25 rows: its cursor stands on the fire's first
  // row.
  EXPECT_EQ(HalfBlockTerminalRow(2, 25), HalfBlockTextRows);
  // The first pair shown on 25 rows is 4 and 5, so rows 2 and 3 have no place of their own.
  EXPECT_EQ(HalfBlockTerminalRow(3, 25), HalfBlockTextRows);
}

TEST(HalfBlocks, OnlyTheFiftyRowModelOnAShorterTerminalIsDrawnInHalves) {
  EXPECT_TRUE(UsesHalfBlocks(IntroRows, 25));
  // One row short of the model is the largest terminal that still needs halves.
  EXPECT_TRUE(UsesHalfBlocks(IntroRows, IntroRows - 1));
  EXPECT_FALSE(UsesHalfBlocks(IntroRows, IntroRows));
  EXPECT_FALSE(UsesHalfBlocks(NormalRows, 25));
}

}  // namespace
}  // namespace snm
