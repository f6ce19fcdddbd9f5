/*
 * Writes into the bottom right cell of an in-memory screen and expects everything to move up a
 * row.
 */
#include <gtest/gtest.h>

#include "console.h"
#include "memory_console.h"

namespace snm {
namespace {

TEST(ConsoleBasics, WritingAtTheLastCellScrolls) {
  MemoryDisplay display;
  GotoXY(80, 25);
  WriteChar('x');
  EXPECT_EQ(CellAt(80, 24).ch, 'x');
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 25);
}

}  // namespace
}  // namespace snm
