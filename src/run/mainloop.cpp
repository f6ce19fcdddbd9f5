#include "mainloop.h"

#include "colors.h"
#include "console.h"
#include "halloffame.h"
#include "results.h"
#include "runstate.h"
#include "screens.h"
#include "setup.h"
#include "testrun.h"

namespace snm {

void installBreakHandler() { SetBreakHandlerInstalled(true); }
void restoreBreakHandler() { SetBreakHandlerInstalled(false); }

uint8_t tableKeyOf(int testSize) {
  switch (testSize) {
    case 200: return '2';
    case 400: return '3';
    case 500: return '4';
    case 1000: return '5';
    case 1500: return '6';
    default: return '1';
  }
}

namespace {

void showResumeBanner(RunState& rs) {
  ClearScreen();
  SetTextColor(Green);
  WriteText("Continueing where you left off...");
  NewLine();
  NewLine();
  SetTextColor(Red);
  WriteText(rs.sectionTitles[rs.sectionCount]);
  NewLine();
  NewLine();
}

// One test run; returns the key with which the viewer was left.
uint8_t testRun(bool playTheIntro) {
  RunState& rs = runState();
  resetRunState();
  ClearScreen();
  if (playTheIntro) playIntro();
  showTitleScreen();

  HideCursor();
  uint8_t menuKey = UpperCase(ReadKey());
  ShowCursor();
  if (menuKey == 'H') {
    menuKey = '1';
    viewHallOfFame(false, menuKey);
  }
  ClearScreen();

  // A menu without a usable question file is left with ESC, which ends the
  // program as the viewer's "Q" does.
  if (!selectTest(rs.testSize)) return 'Q';
  askHideAnswers(rs.hideAnswers);
  if (rs.playerCount == 0) askPlayerCount(rs.playerCount);
  setupAnswerKeys(rs.yesKeys, rs.noKeys, rs.saveKey, rs.playerCount);
  ClearScreen();
  SetTextColor(White);
  if (rs.questionNo > 1) showResumeBanner(rs);

  askQuestions();
  CloseTextFile(rs.questionFile);

  if (rs.questionNo < AbortedMark) {
    showResults(rs.yesCounts, rs.sectionSizes, rs.playerCount, rs.testSize, rs.sectionTitles);
  } else {
    SetTextColor(LightRed);
    NewLine();
    HideCursor();
    if (rs.questionNo == SavedMark)
      WriteText("      Test successfully saved...  Press any key for Hall of Fame/Shame.");
    else
      WriteText("            Test aborted!  Press any key for Hall of Fame/Shame.");
    NewLine();
  }
  ReadKey();
  ShowCursor();

  menuKey = tableKeyOf(rs.testSize);
  viewHallOfFame(true, menuKey);
  return menuKey;
}

}  // namespace

int runProgram(const std::string& firstArgument) {
  // Compared exactly: "/NOTITLE" or "-notitle" play the intro.
  const bool playTheIntro = firstArgument != "/notitle";
  installBreakHandler();
  while (testRun(playTheIntro) == 'P') {
  }
  restoreBreakHandler();
  showExitScreen();
  SetTextColor(White);
  ClearScreen();
  return 0;
}

}  // namespace snm
