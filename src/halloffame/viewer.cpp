// The hall-of-fame viewer: one table at a time, the FameList beside the
// ShameList, with a menu of the other five tables.
#include "colors.h"
#include "console.h"
#include "halloffame.h"

namespace snm {

namespace {

const char* const Headings[HofTableCount + 1] = {
    "",
    "100 Question Test",
    "200 Question Test",
    "400 Question Test",
    "500 Question Test",
    "1000 Question Test",
    "1500 Question Test",
};

const char* const MenuLines[HofTableCount + 1] = {
    "",
    "Press 1 for 100 Question Test Hall of Fame/Shame",
    "Press 2 for 200 Question Test Hall of Fame/Shame",
    "Press 3 for 400 Question Test Hall of Fame/Shame",
    "Press 4 for 500 Question Test Hall of Fame/Shame",
    "Press 5 for 1000 Questioon Test Hall of Fame/Shame",
    "Press 6 for 1500 Question Test Hall of Fame/Shame",
};

// Leading blanks put the title at column 23 and the heading at column 28.
constexpr const char* Title = "                      HALL OF FAME / HALL OF SHAME";
constexpr const char* HeadingIndent = "                           ";
constexpr const char* ColumnTitles =
    "High Score Names  Score    Date       Low Score Names   Score    Date";
constexpr const char* ColumnRules =
    "----------------  -----    ----       ---------------   -----    ----";
constexpr const char* QuitOrPlay = "Press Q to quit the SNM, P to try another test";
constexpr const char* QuitToStart = "Press Q to start the SNM!";

constexpr int FirstEntryRow = 7;  // slot i on row 6 + i
constexpr int FameScoreColumn = 19;
constexpr int FameDateColumn = 27;
constexpr int ShameNameColumn = 39;
constexpr int ShameScoreColumn = 57;
constexpr int ShameDateColumn = 65;
// A score is at least four characters wide ("0.00"), so width 3 never pads.
constexpr int ScoreWidth = 3;
constexpr int ScoreDecimals = 2;

// The table shown when the key on entry names none.
constexpr int DefaultTable = 1;

int tableOfKey(uint8_t key) {
  return key >= '1' && key <= '0' + HofTableCount ? key - '0' : 0;
}

void drawTable(const HofFile& hof, int shown, bool afterTest) {
  const HofTable& table = hof.tables[shown];
  ClearScreen();
  SetTextColor(LightRed);
  WriteText(Title);
  NewLine();
  NewLine();
  SetTextColor(LightBlue);
  WriteText(HeadingIndent);
  WriteText(Headings[shown]);
  NewLine();
  NewLine();
  SetTextColor(Brown);
  WriteText(ColumnTitles);
  NewLine();
  WriteText(ColumnRules);
  NewLine();
  for (int i = 1; i <= HofListEntries; ++i) {
    const int row = FirstEntryRow - 1 + i;
    SetTextColor(LightMagenta);
    WriteText(hofName(table, i));
    GotoXY(FameScoreColumn, row);
    SetTextColor(LightGreen);
    WriteReal(hofScore(table, i), ScoreWidth, ScoreDecimals);
    GotoXY(FameDateColumn, row);
    SetTextColor(LightRed);
    WriteText(hofDate(table, i));
    GotoXY(ShameNameColumn, row);
    SetTextColor(LightMagenta);
    WriteText(hofName(table, i + HofListEntries));
    GotoXY(ShameScoreColumn, row);
    SetTextColor(LightGreen);
    WriteReal(hofScore(table, i + HofListEntries), ScoreWidth, ScoreDecimals);
    GotoXY(ShameDateColumn, row);
    SetTextColor(LightRed);
    WriteText(hofDate(table, i + HofListEntries));
    NewLine();
  }
  NewLine();
  SetTextColor(LightGray);
  for (int t = 1; t <= HofTableCount; ++t) {
    if (t == shown) continue;
    WriteText(MenuLines[t]);
    NewLine();
  }
  NewLine();
  SetTextColor(Red);
  WriteText(afterTest ? QuitOrPlay : QuitToStart);
}

}  // namespace

void viewHallOfFame(bool afterTest, uint8_t& menuKey) {
  HideCursor();
  // Read once, with what other games sharing the folder's storage have
  // entered since: switching tables draws from this copy.
  RefreshFolder();
  HofFile hof;
  readHallOfFame(hof);

  int shown = tableOfKey(menuKey);
  if (shown == 0) shown = DefaultTable;
  drawTable(hof, shown, afterTest);
  std::vector<OfferedKey> keys;
  for (int t = 1; t <= HofTableCount; ++t) keys.push_back({std::to_string(t), std::to_string(t)});
  keys.push_back({"Q", "q"});
  if (afterTest) keys.push_back({"P", "p"});
  for (;;) {
    OfferKeys(keys);
    menuKey = UpperCase(ReadKey());
    if (menuKey == 'Q' || (menuKey == 'P' && afterTest)) break;
    int wanted = tableOfKey(menuKey);
    if (wanted != 0 && wanted != shown) {
      shown = wanted;
      drawTable(hof, shown, afterTest);
    }
  }
  ShowCursor();
}

}  // namespace snm
