#include "mainloop.h"

#include "colors.h"
#include "console.h"
#include "halloffame.h"
#include "results.h"
#include "runstate.h"
#include "screens.h"
#include "setup.h"
#include "test_catalogue.h"
#include "testrun.h"

namespace snm {

namespace {

void installBreakHandler() { SetBreakHandlerInstalled(true); }
void restoreBreakHandler() { SetBreakHandlerInstalled(false); }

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
uint8_t testRun(RunState& rs, bool playTheIntro, FirstMenu& firstMenu) {
  resetRunState(rs);
  ClearScreen();
  if (playTheIntro) playIntro();
  showTitleScreen();

  HideCursor();
  std::vector<OfferedKey> titleKeys = AnyKeyOffer();
  titleKeys.push_back({"H", "h"});
  OfferKeys(titleKeys);
  uint8_t menuKey = UpperCase(ReadKey());
  ShowCursor();
  if (menuKey == 'H') {
    menuKey = '1';
    viewHallOfFame(false, menuKey);
  }
  ClearScreen();

  // A menu without a usable question file is left with ESC, which ends the
  // program as the viewer's "Q" does.
  if (!firstMenu.shippedQuestions.empty()) {
    firstMenu.notice = setAsideNotice(replaceEarlierQuestionFiles(firstMenu.shippedQuestions));
    firstMenu.shippedQuestions.clear();
  }
  if (firstMenu.noteSavedGamesAgainstTheList) {
    firstMenu.notice = setAsideNotice(setAsideSavesOfChangedQuestions());
    firstMenu.noteSavedGamesAgainstTheList = false;
  }
  const std::string notice = firstMenu.notice;
  firstMenu.notice.clear();  // said once
  if (!selectTest(rs, notice)) return 'Q';
  askHideAnswers(rs.hideAnswers);
  if (rs.playerCount == 0) askPlayerCount(rs.playerCount);
  setupAnswerKeys(rs.yesKeys, rs.noKeys, rs.saveKey, rs.playerCount);
  showJoinScreen(rs.playerCount, rs.hideAnswers);
  ClearScreen();
  SetTextColor(White);
  if (rs.questionNo > 1) showResumeBanner(rs);

  // From the first question until every player has seen the results,
  // leaving would lose the test.
  WarnBeforeLeaving(true);
  askQuestions(rs);
  CloseTextFile(rs.questionFile);

  if (rs.questionNo < AbortedMark) {
    showResults(rs);
    WarnBeforeLeaving(false);
  } else {
    WarnBeforeLeaving(false);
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

  // The viewer opens at the table of the test just run.
  menuKey = static_cast<uint8_t>('0' + hofTableOf(rs.testSize));
  viewHallOfFame(true, menuKey);
  return menuKey;
}

}  // namespace

int runProgram(const std::string& firstArgument) {
  // The one run state, carried from run to run: what a reset leaves (the
  // section titles among it) is inherited by the next run.
  RunState rs;
  return runProgram(firstArgument, rs);
}

int runProgram(const std::string& firstArgument, RunState& rs) { return runProgram(firstArgument, rs, {}); }

int runProgram(const std::string& firstArgument, RunState& rs, FirstMenu firstMenu) {
  // Compared exactly: "/NOTITLE" or "-notitle" play the intro.
  const bool playTheIntro = firstArgument != "/notitle";
  installBreakHandler();
  while (testRun(rs, playTheIntro, firstMenu) == 'P') {
  }
  restoreBreakHandler();
  showExitScreen();
  SetTextColor(White);
  ClearScreen();
  return 0;
}

int runSession(const std::string& firstArgument, std::string& message,
               const FirstMenu& firstMenu) {
  message.clear();
  try {
    ResetConsole();
    RunState rs;  // the one run state, as runProgram(firstArgument) keeps it
    const int code = runProgram(firstArgument, rs, firstMenu);
    PresentScreen();
    return code;
  } catch (const ProgramExit& e) {
    // A stopped run has nothing left to lose.
    WarnBeforeLeaving(false);
    message = e.message;
    return e.code;
  }
}

}  // namespace snm
