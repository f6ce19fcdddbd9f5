// Taking one answer from every player in turn, at the keys or on a phone.
#include <algorithm>
#include <string>

#include "colors.h"
#include "console.h"
#include "players.h"
#include "savegame.h"
#include "test_catalogue.h"
#include "testrun.h"

namespace snm {

namespace {

// Shown on a row of its own when the folder's storage (the browser's)
// refused to keep a save: player 1 answers the same question instead.
constexpr const char* SaveNotKeptNotice = "The test could not be saved here, so it goes on.";

void echoAnswer(bool hideAnswers, char letter) {
  WriteChar(hideAnswers ? 'X' : static_cast<uint8_t>(letter));
  WriteText("   ");
}

}  // namespace

void collectAnswers(RunState& rs) {
  const int players = std::min<int>(rs.playerCount, MaxPlayers);
  const uint8_t section = rs.sectionCount;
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
    const TurnKeys keys{rs.yesKeys[p], rs.noKeys[p], p == 1 && isSavableTest(rs.testSize), rs.saveKey};
    const Answer answer = takeTurn(p, keys);

    if (answer == Answer::Yes) {
      // readQuestion keeps the section within 1..MaxSections.
      if (section >= 1 && section <= MaxSections) ++rs.yesCounts[p][section];
      echoAnswer(rs.hideAnswers, 'Y');
    } else if (answer == Answer::Save) {
      if (!saveGame(rs)) {
        SetTextColor(LightRed);
        if (WhereX() > 1) NewLine();
        WriteText(SaveNotKeptNotice);
        NewLine();
        --p;  // player 1's turn again, prefix and all
        continue;
      }
      rs.questionNo = SavedMark;
      echoAnswer(rs.hideAnswers, 'S');
      break;
    } else if (answer == Answer::No) {
      // NO answers are not counted: they are the test size less the YES total.
      echoAnswer(rs.hideAnswers, 'N');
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

void askQuestions(RunState& rs) {
  do {
    readQuestion(rs);
    // The wrapping takes the text apart: the phones get it whole.
    const std::string text = rs.currentLine;
    showQuestion(rs);
    showQuestionOnPhones(rs.questionNo, text, rs.sectionTitles[rs.sectionCount]);
    ++rs.sectionSizes[rs.sectionCount];
    collectAnswers(rs);
  } while (!questionFileAtEnd(rs) && rs.questionNo < AbortedMark);
  endTestOnPhones(rs.questionNo == SavedMark     ? TestStage::Saved
                  : rs.questionNo == AbortedMark ? TestStage::Aborted
                                                 : TestStage::Finished);
}

}  // namespace snm
