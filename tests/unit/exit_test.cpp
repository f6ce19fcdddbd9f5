// The farewell screen, cell by cell: the groups of rows 2 to 16 and their
// colours, the two closing lines, the key and the cursor.
#include <gtest/gtest.h>

#include <string>

#include "colors.h"
#include "console.h"
#include "keys.h"
#include "memory_console.h"
#include "screens.h"

namespace snm {
namespace {

// The screen history at each wait for a key: what the screen looks like
// while it waits for its key.
class WaitWatcher : public MemoryDisplay {
 public:
  WaitWatcher() { keepScreens({ShownScreen::At::KeyWait}); }
};

void FillWithJunk() {
  for (int row = 1; row <= NormalRows; ++row) {
    GotoXY(1, row);
    WriteText("junk junk junk");
  }
}

// The colour of each of rows 2..16; 0 marks an empty row between groups.
const int FarewellRowColors[17] = {
    0,     0,            // rows 0 and 1 (row 1 is the empty first line)
    Green, Green,        Green,    LightMagenta, Green,  // rows 2..6
    0,                                                   // row 7
    Green, LightMagenta,                                 // rows 8, 9
    0,                                                   // row 10
    LightRed, LightRed,                                  // rows 11, 12
    0,                                                   // row 13
    Green, Green,        LightMagenta,                   // rows 14..16
};

TEST(ExitScreen, RowsTwoToSixteenAreGroupedAndColouredAsTheyShouldBe) {
  WaitWatcher display;
  FillWithJunk();
  display.type("x");
  showExitScreen();

  bool repositoryNamed = false;
  for (int row = 1; row <= 16; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const int color = FarewellRowColors[row];
    if (color == 0) {
      EXPECT_EQ(RowTrimmed(row), "");
      continue;
    }
    const std::string text = RowTrimmed(row);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], ' ') << "each line starts with a few blanks";
    for (int c = 1; c <= static_cast<int>(text.size()); ++c) {
      if (CellAt(c, row).ch == ' ') continue;
      EXPECT_EQ(ForegroundAt(c, row), color) << "column " << c;
      EXPECT_FALSE(BlinkAt(c, row)) << "column " << c;
    }
    if (color == LightMagenta && text.find("repository") != std::string::npos)
      repositoryNamed = true;
  }
  EXPECT_TRUE(repositoryNamed) << "where to send questions and reports";
}

TEST(ExitScreen, TheClosingLinesTheKeyAndTheCursor) {
  WaitWatcher display;
  FillWithJunk();
  display.type("x");
  showExitScreen();

  struct Closing {
    int row;
    int column;
    std::string text;
    int color;
    bool blink;
  };
  const Closing closing[] = {
      {21, 23, "Thanks for using the SNM!", 4, false},
      {22, 25, "Press any key for DOS", 14, true},
  };
  for (const Closing& line : closing) {
    SCOPED_TRACE("row " + std::to_string(line.row));
    EXPECT_EQ(RowTrimmed(line.row), std::string(line.column - 1, ' ') + line.text);
    for (int c = line.column; c < line.column + static_cast<int>(line.text.size()); ++c) {
      EXPECT_EQ(ForegroundAt(c, line.row), line.color) << "column " << c;
      EXPECT_EQ(BlinkAt(c, line.row), line.blink) << "column " << c;
    }
  }
  for (int row : {17, 18, 19, 20, 23, 24, 25}) EXPECT_EQ(RowTrimmed(row), "") << "row " << row;

  // Hidden on row 23 while it waits for the one key; shown again, in white,
  // once the key is read.
  ASSERT_EQ(display.screens.size(), 1u);
  EXPECT_FALSE(display.screens.back().screen.cursorVisible);
  EXPECT_EQ(display.screens.back().screen.cursorY, 23);
  EXPECT_TRUE(Screen().cursorVisible);
  EXPECT_EQ(WhereY(), 23);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(Screen().attr, 15);
}

TEST(ExitScreen, AnyKeyEndsIt) {
  const Key keys[] = {Key{'x', 0}, Key{KeyEnter, 0}, Key{KeyEscape, 0}, Key{0, ScanDown},
                      Key{0, ScanF10}};
  for (const Key& k : keys) {
    SCOPED_TRACE("key " + std::to_string(k.ch) + "/" + std::to_string(k.scan));
    WaitWatcher display;
    display.key(k);
    showExitScreen();
    EXPECT_EQ(display.screens.size(), 1u);
    EXPECT_EQ(display.keysLeft(), 0u);
    EXPECT_TRUE(Screen().cursorVisible);
  }
}

TEST(ExitScreen, CtrlBreakWithoutTheProgramsHandlerEndsTheProgramWith255) {
  MemoryDisplay display;
  SetBreakHandlerInstalled(false);
  display.type(std::string(1, static_cast<char>(KeyCtrlC)));
  try {
    showExitScreen();
    ADD_FAILURE() << "the exit screen returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
}

}  // namespace
}  // namespace snm
