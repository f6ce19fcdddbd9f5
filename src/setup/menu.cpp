#include "colors.h"
#include "console.h"
#include "files.h"
#include "keys.h"
#include "savegame.h"
#include "setup.h"

namespace snm {

namespace {

constexpr int FirstTestRow = 5;  // catalogue row k stands on screen row k + 4
constexpr int SavedColumn = 63;
constexpr int SelectionRow = 13;
constexpr int SelectionColumn = 12;  // behind "Selection: "
// Where the menu explains itself when no test can be chosen: one row below
// the row the resume question would take.
constexpr int HintRow = 15;
constexpr int HintWidth = ScreenColumns - 1;

int screenRowOf(int k) { return k + FirstTestRow - 1; }

bool anyAvailable(const bool available[TestCount + 1]) {
  for (int k = 1; k <= TestCount; ++k)
    if (available[k]) return true;
  return false;
}

void showTestStatus(int k, bool available[TestCount + 1], bool hasSavedGame[TestCount + 1]) {
  const TestEntry& test = TestCatalogue[k];
  const FoundFile questions = FindFile(test.questionFileName);
  if (!questions.found) {
    SetTextColor(Red + Blink);
    WriteText("    Not On Disk");
    SetTextColor(Green);
    available[k] = false;
  } else if (questions.size != test.expectedSize) {
    SetTextColor(Red + Blink);
    WriteText("   File Was Modified");
    SetTextColor(Green);
    available[k] = false;
  } else {
    WriteText("       Yes");
    available[k] = true;
  }
  if (!test.savable()) return;
  // The saved game is shown whether or not its question file is usable.
  if (!FindFile(test.savedGameName).found) {
    GotoXY(SavedColumn, screenRowOf(k));
    WriteText("None");
    NewLine();
    hasSavedGame[k] = false;
  } else {
    SetTextColor(LightBlue);
    GotoXY(SavedColumn, screenRowOf(k));
    WriteText("Yes");
    NewLine();
    SetTextColor(Green);
    hasSavedGame[k] = true;
  }
}

void drawMenu(bool available[TestCount + 1], bool hasSavedGame[TestCount + 1],
              const std::string& notice) {
  ShowCursor();
  // The heading keeps the colour the previous screen left set (red after
  // the title screen and the hall-of-fame viewer).
  NewLine();
  WriteText("Please select test to run:");
  NewLine();
  NewLine();
  SetTextColor(Magenta);
  WriteText("#   Type of Test                          Available?         Saved?");
  NewLine();
  SetTextColor(Green);
  for (int k = 1; k <= TestCount; ++k) {
    WriteText(TestCatalogue[k].label);
    showTestStatus(k, available, hasSavedGame);
    if (!TestCatalogue[k].savable()) {
      GotoXY(SavedColumn, screenRowOf(k));
      WriteText("N/A");
      NewLine();
    }
  }
  // Row 12, between the tests and "Selection: ", holds the notice if any.
  if (!notice.empty()) {
    SetTextColor(Yellow);
    WriteText(notice.substr(0, ScreenColumns - 1));
  }
  NewLine();
  SetTextColor(White);
  WriteText("Selection: ");
}

// The menu has no test to offer: it says where the question files belong
// and waits for ESC, the only key it then takes.
void waitForEscape() {
  GotoXY(1, HintRow);
  SetTextColor(LightRed);
  WriteText(noTestHint(CurrentFolder()));
  SetTextColor(White);
  GotoXY(SelectionColumn, SelectionRow);
  while (ReadKey() != KeyEscape) {
  }
}

}  // namespace

std::string noTestHint(const std::string& folder) {
  const std::string before = "No usable question file (Pur*.tes) in ";
  const std::string after = ". ESC quits.";
  const size_t room = HintWidth - before.size() - after.size();
  std::string shown = folder;
  if (shown.size() > room) shown = "..." + shown.substr(shown.size() - (room - 3));
  return before + shown + after;
}


bool selectTest(RunState& rs, const std::string& notice) {
  bool available[TestCount + 1] = {};
  bool hasSavedGame[TestCount + 1] = {};
  // The saved games as they stand now, also those other games sharing the
  // folder's storage have made or resumed since.
  RefreshFolder();
  drawMenu(available, hasSavedGame, notice);
  if (!anyAvailable(available)) {
    waitForEscape();
    return false;
  }

  // Digits are taken as typed; the digit of an unavailable test is ignored.
  int k = 0;
  std::vector<OfferedKey> digits;
  for (int t = 1; t <= TestCount; ++t)
    if (available[t]) digits.push_back({std::string(1, TestCatalogue[t].digit), std::string(1, TestCatalogue[t].digit)});
  for (;;) {
    OfferKeys(digits);
    const uint8_t key = ReadKey();
    if (key >= '1' && key <= '0' + TestCount && available[key - '0']) {
      k = key - '0';
      break;
    }
  }
  SetTextColor(White);
  WriteChar(TestCatalogue[k].digit);
  NewLine();

  uint8_t resume = 'N';
  if (TestCatalogue[k].savable() && hasSavedGame[k]) {
    WriteText("Do you wish to load the saved game? ");
    do {
      OfferKeys({{"Y", "y"}, {"N", "n"}});
      resume = UpperCase(ReadKey());
    } while (resume != 'Y' && resume != 'N');
    // No echo and no line end: the next prompt begins with one.
  }

  rs.testSize = TestCatalogue[k].testSize;
  if (resume == 'Y') {
    loadGame(rs);
  } else {
    // A declined saved game stays on disk and is offered again next time.
    OpenTextFile(rs.questionFile, TestCatalogue[k].questionFileName);
  }
  return true;
}

}  // namespace snm
