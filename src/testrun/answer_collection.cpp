// Taking one answer from every player at the shared keyboard.
#include <algorithm>

#include "colors.h"
#include "console.h"
#include "keys.h"
#include "savegame.h"
#include "test_catalogue.h"
#include "testrun.h"

namespace snm {

namespace {

int playerColor(int player) { return player + 1; }

void echoAnswer(bool hideAnswers, char letter) {
  WriteChar(hideAnswers ? 'X' : static_cast<uint8_t>(letter));
  WriteText("   ");
}

}  // namespace

void collectAnswers(YesCountTable& yesCounts, bool hideAnswers, int16_t playerCount,
                    uint8_t section, int16_t testSize, KeyTable yesKeys, KeyTable noKeys,
                    uint8_t saveKey) {
  RunState& rs = runState();
  const int players = std::min<int>(playerCount, MaxPlayers);
  if (players > 1) NewLine();

  for (int p = 1; p <= players; ++p) {
    if (players > 1) {
      SetTextColor(Yellow);
      WriteText("P");
      WriteNumber(p);
      WriteText(": ");
    }
    SetTextColor(playerColor(p));

    // Only player 1 may save, so a save never holds half-answered questions.
    const bool maySave = p == 1 && isSavableTest(testSize);
    uint8_t key;
    for (;;) {
      key = UpperCase(ReadKey());
      if (key == yesKeys[p] || key == noKeys[p] || key == KeyEscape) break;
      if (maySave && key == saveKey) break;
    }

    if (key == yesKeys[p]) {
      // readQuestion keeps the section within 1..MaxSections.
      if (section >= 1 && section <= MaxSections) ++yesCounts[p][section];
      echoAnswer(hideAnswers, 'Y');
    } else if (maySave && key == saveKey) {
      saveGame(testSize, rs.questionNo, playerCount, rs.linesRead, yesCounts, section,
               rs.sectionTitles, rs.sectionSizes);
      rs.questionNo = SavedMark;
      echoAnswer(hideAnswers, 'S');
      break;
    } else if (key == noKeys[p]) {
      // NO answers are not counted: they are the test size less the YES total.
      echoAnswer(hideAnswers, 'N');
    } else {
      WriteText("ESC");
      NewLine();
      rs.questionNo = AbortedMark;
      break;
    }
  }

  SetTextColor(White);
  NewLine();
}

void askQuestions() {
  RunState& rs = runState();
  do {
    readQuestion();
    showQuestion();
    ++rs.sectionSizes[rs.sectionCount];
    collectAnswers(rs.yesCounts, rs.hideAnswers, rs.playerCount, rs.sectionCount, rs.testSize,
                   rs.yesKeys, rs.noKeys, rs.saveKey);
  } while (!questionFileAtEnd() && rs.questionNo < AbortedMark);
}

}  // namespace snm
