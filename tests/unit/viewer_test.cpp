// The hall-of-fame viewer: every cell of a table, the menu of the others, the
// keys of both modes, and the one read of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "files.h"
#include "halloffame.h"
#include "hof_test_support.h"
#include "keys.h"
#include "memory_console.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::LoadedHof;
using testing::ScopedTempDir;

// The screen history of every screen presented (the viewer presents it
// when it waits for a key), with `atFirstWait` run at the first.
class HookedDisplay : public MemoryDisplay {
 public:
  // The callback holds this object's address, so the display has to stay where it was built. It
  // looks at atFirstWait only when a screen is presented, which lets a test set the hook after
  // construction.
  HookedDisplay() {
    keepScreens({ShownScreen::At::Present});
    atScreen = [this](size_t) {
      if (!atFirstWait) return;
      // The hook is taken out and the member cleared before the call, so it runs once even if it
      // leads to another presented screen. The explicit nullptr is needed because a moved-from
      // std::function is not guaranteed to be empty.
      auto hook = std::move(atFirstWait);
      atFirstWait = nullptr;
      hook();
    };
  }
  // Whether the cursor was visible at each wait.
  std::vector<bool> cursorShownAtWait() const {
    std::vector<bool> shown;
    for (const ShownScreen& s : screens) shown.push_back(s.screen.cursorVisible);
    return shown;
  }
  std::function<void()> atFirstWait;
};

struct Piece {
  // Counted from 1, as on the screen; ExpectRow subtracts 1 to index its string.
  int column;
  std::string text;
  int color;
};

// Checks a whole row: the pieces' characters where they stand and blanks
// elsewhere, and each piece's colour, without blink.
void ExpectRow(int row, const std::vector<Piece>& pieces, const std::string& context) {
  std::string expected(ScreenColumns, ' ');
  // A piece at column 19 with the text "0.00" replaces indexes 18 to 21. A piece that runs past
  // the last column lengthens the string, so the comparison below fails instead of hiding the
  // overflow.
  for (const Piece& p : pieces) expected.replace(p.column - 1, p.text.size(), p.text);
  EXPECT_EQ(RowText(row), expected) << context << ", row " << row;
  // Blanks inside a piece have their colour checked too; cells outside the pieces are compared by
  // character only.
  for (const Piece& p : pieces) {
    for (size_t i = 0; i < p.text.size(); ++i) {
      const int column = p.column + static_cast<int>(i);
      EXPECT_EQ(ForegroundAt(column, row), p.color) << context << ", row " << row << " column " << column;
      EXPECT_FALSE(BlinkAt(column, row)) << context << ", row " << row << " column " << column;
    }
  }
}

// Indexed by table number, 1 to 6; the empty entry 0 only keeps the index equal to the digit.
const char* const MenuLine[7] = {
    "",
    "Press 1 for 100 Question Test Hall of Fame/Shame",
    "Press 2 for 200 Question Test Hall of Fame/Shame",
    "Press 3 for 400 Question Test Hall of Fame/Shame",
    "Press 4 for 500 Question Test Hall of Fame/Shame",
    "Press 5 for 1000 Questioon Test Hall of Fame/Shame",
    "Press 6 for 1500 Question Test Hall of Fame/Shame",
};
const char* const Heading[7] = {
    "",
    "100 Question Test",
    "200 Question Test",
    "400 Question Test",
    "500 Question Test",
    "1000 Question Test",
    "1500 Question Test",
};

// Every row but the ten entry rows, for table `shown`.
void ExpectFrame(int shown, bool afterTest, const std::string& context) {
  ExpectRow(1, {{23, "HALL OF FAME / HALL OF SHAME", LightRed}}, context);
  ExpectRow(2, {}, context);
  ExpectRow(3, {{28, Heading[shown], LightBlue}}, context);
  ExpectRow(4, {}, context);
  ExpectRow(5, {{1, "High Score Names  Score    Date       Low Score Names   Score    Date", Brown}},
            context);
  ExpectRow(6, {{1, "----------------  -----    ----       ---------------   -----    ----", Brown}},
            context);
  ExpectRow(17, {}, context);
  // The other five tables close up over rows 18 to 22 without a gap: with table 4 shown, tables 1,
  // 2, 3, 5 and 6 stand there in that order. A `shown` outside 1 to 6 would skip no line and run
  // into row 23.
  int row = 18;
  for (int t = 1; t <= 6; ++t)
    if (t != shown) ExpectRow(row++, {{1, MenuLine[t], LightGray}}, context);
  ExpectRow(23, {}, context);
  ExpectRow(24,
            {{1, afterTest ? "Press Q to quit the SNM, P to try another test" : "Press Q to start the SNM!",
              Red}},
            context);
  ExpectRow(25, {}, context);
}

std::vector<Piece> EntryRow(const std::string& fameName, const std::string& fameScore,
                            const std::string& fameDate, const std::string& shameName,
                            const std::string& shameScore, const std::string& shameDate) {
  // Both halves share one layout, the low scores standing 38 columns right of the high scores: 1,
  // 19, 27 and 39, 57, 65.
  return {{1, fameName, LightMagenta},   {19, fameScore, LightGreen},
          {27, fameDate, LightRed},      {39, shameName, LightMagenta},
          {57, shameScore, LightGreen},  {65, shameDate, LightRed}};
}

TEST(HofViewer, ABlankTableCellByCell) {
  // Comes before createHallOfFame because it changes the current directory, where the file is then
  // made.
  ScopedTempDir dir;
  createHallOfFame();
  HookedDisplay display;
  display.type("Q");
  // Goes in as the digit of the table to show first and comes back as the key that ended the
  // viewer.
  uint8_t menuKey = '1';
  viewHallOfFame(true, menuKey);
  EXPECT_EQ(menuKey, 'Q');
  ExpectFrame(1, true, "blank");
  for (int row = 7; row <= 16; ++row)
    ExpectRow(row, EntryRow("<BLANK>", "0.00", "..None..", "<BLANK>", "100.00", "..None.."), "blank");
  // Comparing with a one-element vector also proves that the viewer waited for a key exactly once.
  EXPECT_EQ(display.cursorShownAtWait(), std::vector<bool>{false}) << "hidden while shown";
  EXPECT_TRUE(Screen().cursorVisible) << "restored on return";
}

TEST(HofViewer, ATableWithAFullScoreCellByCell) {
  ScopedTempDir dir;
  createHallOfFame();
  HofFile hof = LoadedHof();
  HofTable& table = hof.tables[4];
  // The lower score is placed first, yet 100.0 is expected on row 7: high scores are listed from
  // the top down, low scores from the bottom up.
  placeHofEntry(table, HofList::Fame, {"ABCDEFGHIJKLMNO", 87.5, "12/31/99"});
  placeHofEntry(table, HofList::Fame, {"Saint Sue", 100.0, "3/7/24"});
  placeHofEntry(table, HofList::Shame, {"Nadir", 0.0, "1/1/0"});
  // 57.125 is exact in binary, so the expected 57.13 pins down a tie rounded away from zero;
  // rounding to even would give 57.12.
  placeHofEntry(table, HofList::Shame, {"Middling", 57.125, "5/5/5"});
  writeHallOfFame(hof);

  MemoryDisplay display;
  display.type("q");
  uint8_t menuKey = '4';
  viewHallOfFame(false, menuKey);
  EXPECT_EQ(menuKey, 'Q');
  ExpectFrame(4, false, "full score");
  ExpectRow(7, EntryRow("Saint Sue", "100.00", "3/7/24", "Nadir", "0.00", "1/1/0"), "full score");
  ExpectRow(8, EntryRow("ABCDEFGHIJKLMNO", "87.50", "12/31/99", "Middling", "57.13", "5/5/5"),
            "full score");
  for (int row = 9; row <= 16; ++row)
    ExpectRow(row, EntryRow("<BLANK>", "0.00", "..None..", "<BLANK>", "100.00", "..None.."),
              "full score");
  // 100.00 ends at column 24, before the date column.
  EXPECT_EQ(RowText(7, 19, 8), "100.00  ");
}

TEST(HofViewer, EachTableHasItsHeadingAndTheMenuOfTheOtherFive) {
  for (int shown = 1; shown <= 6; ++shown) {
    ScopedTempDir dir;
    createHallOfFame();
    HofFile hof = LoadedHof();
    for (int t = 1; t <= 6; ++t)
      placeHofEntry(hof.tables[t], HofList::Fame, {"Table " + std::to_string(t), 50.0, "1/2/3"});
    writeHallOfFame(hof);
    MemoryDisplay display;
    // Reached from another table by its digit.
    const int first = shown == 1 ? 2 : 1;
    // Table 3, for example, starts at '1' and gets "3Q", while table 1 starts at '2' and gets
    // "1Q", so each round needs a real switch.
    display.type(std::to_string(shown) + "Q");
    uint8_t menuKey = static_cast<uint8_t>('0' + first);
    viewHallOfFame(true, menuKey);
    const std::string context = "table " + std::to_string(shown);
    ExpectFrame(shown, true, context);
    ExpectRow(7, EntryRow("Table " + std::to_string(shown), "50.00", "1/2/3", "<BLANK>", "100.00", "..None.."),
              context);
  }
}

struct KeyCase {
  const char* name;
  bool afterTest;
  uint8_t startKey;
  std::vector<Key> keys;
  uint8_t endKey;
  // Keys still queued on return, which shows that the viewer stopped at the ending key and read no
  // further.
  size_t keysLeft;
  int shown;  // the table on the screen at the end
};

Key Typed(char c) { return Key{static_cast<uint8_t>(c), 0}; }
// The viewer judges the 0 and the scan code one after the other as characters. Scan code 50 equals
// '2', so that case ends on table 2.
Key Extended(uint8_t scan) { return Key{0, scan}; }

TEST(HofViewer, TheKeysOfBothModes) {
  const KeyCase cases[] = {
      {"Q ends", true, '1', {Typed('Q')}, 'Q', 0, 1},
      {"P ends after a test", true, '1', {Typed('P'), Typed('Q')}, 'P', 1, 1},
      {"lower-case q", false, '1', {Typed('q')}, 'Q', 0, 1},
      {"lower-case p after a test", true, '6', {Typed('p')}, 'P', 0, 6},
      {"P is ignored before a test", false, '1', {Typed('P'), Typed('p'), Typed('Q'), Typed('x')}, 'Q', 1, 1},
      {"a digit switches tables", true, '1', {Typed('5'), Typed('3'), Typed('Q')}, 'Q', 0, 3},
      {"digits switch before a test too", false, '1', {Typed('6'), Typed('q')}, 'Q', 0, 6},
      {"other keys are ignored", true, '2',
       {Typed('0'), Typed('7'), Typed('8'), Typed('9'), Typed('a'), Typed('\r'), Typed(27), Typed(' '),
        Typed('Q')},
       'Q', 0, 2},
      {"the 0 of an extended key is ignored", true, '1', {Extended(ScanF1), Typed('Q')}, 'Q', 0, 1},
      {"a scan code is judged as a character", true, '1', {Extended(50), Typed('Q')}, 'Q', 0, 2},
      {"the Down arrow's code is a P", true, '1', {Extended(ScanDown)}, 'P', 0, 1},
      {"the Down arrow's code before a test", false, '1', {Extended(ScanDown), Typed('Q')}, 'Q', 0, 1},
  };
  for (const KeyCase& c : cases) {
    ScopedTempDir dir;
    createHallOfFame();
    MemoryDisplay display;
    for (const Key& k : c.keys) display.key(k);
    uint8_t menuKey = c.startKey;
    viewHallOfFame(c.afterTest, menuKey);
    EXPECT_EQ(menuKey, c.endKey) << c.name;
    EXPECT_EQ(display.keysLeft(), c.keysLeft) << c.name;
    ExpectFrame(c.shown, c.afterTest, c.name);
  }
}

TEST(HofViewer, TheDigitOfTheTableShownDoesNotRedraw) {
  struct Case {
    std::string keys;
    bool redrawn;
  };
  const Case cases[] = {{"1Q", false}, {"2Q", true}, {"21Q", true}};
  for (const Case& c : cases) {
    ScopedTempDir dir;
    createHallOfFame();
    HookedDisplay display;
    // Marks column 80 of row 25, a cell the frame leaves blank, so a redraw wipes it. The cells
    // array counts from 0, CellAt from 1.
    display.atFirstWait = [] { Screen().cells[24][79].ch = '#'; };
    display.type(c.keys);
    uint8_t menuKey = '1';
    viewHallOfFame(true, menuKey);
    // The mark must survive exactly when nothing was redrawn. "21Q" ends on the table it began
    // with but was drawn anew on the way, so its mark is gone.
    EXPECT_EQ(CellAt(80, 25).ch == '#', !c.redrawn) << c.keys;
  }
}

TEST(HofViewer, TheFileIsReadOnceForEachCall) {
  ScopedTempDir dir;
  createHallOfFame();
  // Changed in memory only; the file keeps its blank tables until the hook writes this copy.
  HofFile changed = LoadedHof();
  placeHofEntry(changed.tables[1], HofList::Fame, {"Late Lou", 99.0, "3/7/24"});

  HookedDisplay display;
  // Written while the first table is on the screen: switching tables does
  // not read it.
  display.atFirstWait = [&] { writeHallOfFame(changed); };
  // Leaving table 1 and returning draws it again after the file has changed, so the blank row
  // expected below can only come from the data read at the start.
  display.type("21Q");
  uint8_t menuKey = '1';
  viewHallOfFame(true, menuKey);
  ExpectRow(7, EntryRow("<BLANK>", "0.00", "..None..", "<BLANK>", "100.00", "..None.."), "same call");

  // The next call reads it anew.
  display.type("Q");
  menuKey = '1';
  viewHallOfFame(true, menuKey);
  ExpectRow(7, EntryRow("Late Lou", "99.00", "3/7/24", "<BLANK>", "100.00", "..None.."), "next call");
}

TEST(HofViewer, ADamagedTableIsShownAsItDecodesWithoutFault) {
  ScopedTempDir dir;
  createHallOfFame();
  HofFile hof = LoadedHof();
  HofTable& table = hof.tables[1];
  // Length bytes above their fields, a negative score and the largest
  // exponent the format has.
  for (int s = 1; s <= 3; ++s) setHofName(table, s, "ABCDEFGHIJKLMNO");
  // Byte 0 is the length. It claims 255 characters where 15 were stored, and the row must still
  // show just those 15.
  table.names[1][0] = 255;
  table.dates[1][0] = 200;
  setHofScore(table, 2, -5.0);
  const uint8_t largest[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  // Copied as raw bytes, so the stored value does not depend on setHofScore.
  std::copy(largest, largest + 6, table.scores[3]);
  writeHallOfFame(hof);

  MemoryDisplay display;
  display.type("Q");
  uint8_t menuKey = '1';
  viewHallOfFame(true, menuKey);
  EXPECT_EQ(menuKey, 'Q');
  EXPECT_EQ(RowText(7, 1, 18), "ABCDEFGHIJKLMNO   ");
  EXPECT_EQ(RowText(7, 27, 12), "..None..    ");
  EXPECT_EQ(RowText(8, 19, 8), "-5.00   ");
  // The expected text comes from the same decoder and formatter, so this checks how the long
  // number fits the eight columns before the date, not the decoding itself.
  const std::string huge = FormatReal(decodeReal6(largest), 3, 2);
  EXPECT_EQ(RowText(9, 19, 8), huge.substr(0, 8));
  // Shows that the damaged entries spilled nothing onto the rows around them.
  ExpectFrame(1, true, "damaged");
}

TEST(HofViewer, AMissingFileStopsTheProgram) {
  ScopedTempDir dir;
  MemoryDisplay display;
  // Lets the viewer end normally should it get past the read; code then stays 0 and the
  // expectation fails.
  display.type("Q");
  uint8_t menuKey = '1';
  int code = 0;
  try {
    viewHallOfFame(true, menuKey);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, ErrFileNotFound);
}

}  // namespace
}  // namespace snm
