// The title screen, cell by cell, and the hall-of-fame file it makes sure
// of: created blank when missing, left alone when found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "files.h"
#include "halloffame.h"
#include "memory_console.h"
#include "screens.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Rows and columns count from 1. The column is where the text starts, so the cells before it must
// be blank.
struct TitleRow {
  int row;
  int color;
  int column;
  std::string text;
};

// The credit rows 6 and 7 are missing here because they are checked only by position and colour. A
// row added to this table must leave the list of empty rows in ExpectTitleScreen.
const TitleRow FixedTitleRows[] = {
    {2, 2, 29, "WELCOME TO THE"},
    {3, 14, 31, "SINOMETER!"},
    {4, 14, 34, "(SNM)"},
    {5, 12, 30, "Version 2.69B!"},
    {15, 6, 26, "Press \"H\" to view the"},
    {16, 6, 27, "Hall of  Fame/Shame"},
    {17, 6, 37, "or"},
    {18, 5, 24, "Press any key to continue"},
};

// The first and last column holding something other than a blank, 0 when
// the row is empty.
std::pair<int, int> InkedSpan(int row) {
  // Columns start at 1, so 0 can mean that no ink has been met. Text in columns 29 to 42 gives
  // {29, 42}; gaps inside it don't matter.
  int first = 0, last = 0;
  for (int c = 1; c <= ScreenColumns; ++c) {
    if (CellAt(c, row).ch == ' ') continue;
    if (first == 0) first = c;
    last = c;
  }
  return {first, last};
}

// Everything the title screen shows, and where it leaves the cursor.
void ExpectTitleScreen() {
  for (const TitleRow& line : FixedTitleRows) {
    SCOPED_TRACE("row " + std::to_string(line.row));
    // The whole row is compared, so a stray character on either side of the text fails too. For
    // "(SNM)" at column 34 that means 33 blanks, the text, then blanks to the edge.
    std::string expected = std::string(line.column - 1, ' ') + line.text;
    expected.resize(ScreenColumns, ' ');
    EXPECT_EQ(RowText(line.row), expected);
    for (int c = line.column; c < line.column + static_cast<int>(line.text.size()); ++c) {
      EXPECT_EQ(ForegroundAt(c, line.row), line.color) << "column " << c;
      EXPECT_EQ(BlinkAt(c, line.row), line.row == 18) << "column " << c;
    }
  }
  // The two credit lines: light magenta, steady, centred on about column 36.
  for (int row : {6, 7}) {
    SCOPED_TRACE("credit row " + std::to_string(row));
    auto [first, last] = InkedSpan(row);
    ASSERT_GT(first, 0) << "an empty credit line";
    // The midpoint may be off by one column: ink from 26 to 45 gives 35.5, which passes.
    EXPECT_NEAR((first + last) / 2.0, 36.0, 1.0);
    for (int c = first; c <= last; ++c) {
      EXPECT_EQ(ForegroundAt(c, row), 13) << "column " << c;
      EXPECT_FALSE(BlinkAt(c, row)) << "column " << c;
    }
  }
  // These fifteen rows, the eight fixed ones and the two credit rows make up all 25.
  for (int row : {1, 8, 9, 10, 11, 12, 13, 14, 19, 20, 21, 22, 23, 24, 25})
    EXPECT_EQ(RowTrimmed(row), "") << "row " << row;
  // Row 19, column 1, in red without blinking.
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 19);
  // The full attribute is compared, so blink left over from row 18 would fail even with the colour
  // right.
  EXPECT_EQ(Screen().attr, 4);
}

TEST(TitleScreen, WithoutAHallOfFameItCreatesABlankOneAndShowsTheScreen) {
  ScopedTempDir dir;
  MemoryDisplay display;
  showTitleScreen();
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"purity.hof", "purity.hof.lock"}))
      << "made under the folder's lock";
  const std::string bytes = ReadFileBytes("purity.hof");
  ASSERT_EQ(bytes.size(), HofRecordSize);
  // The name is stored as a length byte, 7, followed by its seven characters, hence eight bytes.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x07<BLANK>"));
  ExpectTitleScreen();
  EXPECT_EQ(display.keysLeft(), 0u);
}

TEST(TitleScreen, AHallOfFameThatIsFoundIsNeitherReadNorChanged) {
  struct Case {
    std::string name;
    std::string content;
  };
  const Case cases[] = {
      {"purity.hof", ""},                                 // empty
      {"purity.hof", "not a hall of fame"},               // damaged
      {"PURITY.HOF", std::string(HofRecordSize, 'x')},   // another letter case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " of " + std::to_string(c.content.size()) + " bytes");
    ScopedTempDir dir;
    MemoryDisplay display;
    WriteFileBytes(c.name, c.content);
    showTitleScreen();
    // The exact list also rules out a lock file, and a second lower-case file beside PURITY.HOF.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{c.name});
    EXPECT_EQ(ReadFileBytes(c.name), c.content);
    ExpectTitleScreen();
  }
}

TEST(TitleScreen, AFolderInTheFilesPlaceStopsTheProgramBeforeTheScreenIsDrawn) {
  ScopedTempDir dir;
  MemoryDisplay display;
  std::filesystem::create_directory("purity.hof");
  try {
    showTitleScreen();
    ADD_FAILURE() << "the title screen was drawn";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, ErrAccessDenied);
  }
  for (int row = 1; row <= NormalRows; ++row) EXPECT_EQ(RowTrimmed(row), "") << "row " << row;
}

TEST(TitleScreen, ItDoesNotClearTheScreenItWritesFromTheCursor) {
  ScopedTempDir dir;
  MemoryDisplay display;
  // Row 23 is one the title screen leaves alone. The cursor must then go back to the top, since
  // the title is written from wherever it stands.
  GotoXY(3, 23);
  WriteText("left by the caller");
  GotoXY(1, 1);
  showTitleScreen();
  EXPECT_EQ(RowTrimmed(23), "  left by the caller");
  EXPECT_EQ(RowTrimmed(2), std::string(28, ' ') + "WELCOME TO THE");
  EXPECT_EQ(WhereY(), 19);
}

}  // namespace
}  // namespace snm
