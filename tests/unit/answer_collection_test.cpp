// Collecting every player's answer: prefixes, colours, echoes, the save key
// and ESC.
#include <gtest/gtest.h>

#include <string>

#include "colors.h"
#include "console.h"
#include "files.h"
#include "keys.h"
#include "memory_console.h"
#include "runstate.h"
#include "savegame.h"
#include "test_support.h"
#include "testrun.h"
#include "testrun_test_support.h"

namespace snm {
namespace {

using snm::testing::ScopedTempDir;
using snm::testing::StartQuestionSeven;

// Scripts keys into an in-memory console, lets collectAnswers read them, and checks what it leaves
// behind: echoes and colours, the yes counts of the current section, and rs.questionNo. That
// number stays 7 when the test goes on and becomes SavedMark or AbortedMark when it ends there.
// The fixture puts question 7 on screen; a test queues its keys and then calls collect, which sets
// the player count. Keys still queued afterwards show that a later player was not asked.
constexpr int Section = 3;

class CollectAnswers : public ::testing::Test {
 protected:
  void SetUp() override { startQuestion(); }

  // A cleared console with question 7 on it; table-driven tests call it per
  // case.
  void startQuestion() {
    // Question 7 is on screen, the first of section 3, counted in its size
    // as the main loop does before asking it.
    StartQuestionSeven(rs, Section);
    for (int s = 1; s <= Section; ++s) rs.sectionTitles[s] = "Section " + std::to_string(s);
    // Sections 1 and 2 hold 4 + 2 = 6 questions, which makes question 7 the first of section 3.
    // Entry 0 of these tables is left alone, as sections count from 1.
    rs.sectionSizes[1] = 4;
    rs.sectionSizes[2] = 2;
    rs.linesRead = 12;
  }

  void collect(int players) {
      rs.playerCount = static_cast<int16_t>(players);
    collectAnswers(rs);
  }

  // Expects text at (column, row) in one colour.
  static void expectText(int column, int row, const std::string& text, int color) {
    EXPECT_EQ(RowText(row, column, static_cast<int>(text.size())), text)
        << "at column " << column << " row " << row;
    // The colour is checked cell by cell, trailing blanks included, so the padding of an echo must
    // carry the player's colour too.
    for (size_t i = 0; i < text.size(); ++i)
      EXPECT_EQ(ForegroundAt(column + static_cast<int>(i), row), color)
          << "colour at column " << column + static_cast<int>(i) << " row " << row;
  }

  int16_t yes(int player) const { return rs.yesCounts[player][Section]; }

  RunState rs;
  MemoryDisplay display;
  ScopedTempDir folder;
};

// The question takes 13 cells with its closing blank, so a lone player's echo starts at column 14,
// padded to 4 cells. Keys that are neither yes nor no are used up and the wait goes on: in the
// last case five keys pass before n answers.
TEST_F(CollectAnswers, OnePlayersAnswerFollowsTheQuestionWithoutAPrefix) {
  struct Case {
    const char* name;
    std::string keys;
    std::string echo;
    int yesCount;
  } cases[] = {
      {"yes", "Y", "Y   ", 1},
      {"no", "N", "N   ", 0},
      {"a lower-case key counts as its capital", "y", "Y   ", 1},
      {"other keys are ignored without echo", "x1 ?\rn", "N   ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startQuestion();
    display.type(c.keys);
    collect(1);
    expectText(14, 1, c.echo, Green);
    EXPECT_EQ(RowTrimmed(1), "7. Question? " + c.echo.substr(0, 1));
    EXPECT_EQ(yes(1), c.yesCount);
    EXPECT_EQ(rs.questionNo, 7);
    // The line ends in white.
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 2);
    EXPECT_EQ(Screen().attr & 15, White);
    EXPECT_EQ(display.keysLeft(), 0u);
  }
}

TEST_F(CollectAnswers, ThreePlayersAnswerOnALineOfTheirOwnInTheirColours) {
  display.type("ynY");
  collect(3);
  EXPECT_EQ(RowTrimmed(1), "7. Question?");
  expectText(1, 2, "P1: ", Yellow);
  expectText(5, 2, "Y   ", Green);
  expectText(9, 2, "P2: ", Yellow);
  expectText(13, 2, "N   ", Cyan);
  expectText(17, 2, "P3: ", Yellow);
  expectText(21, 2, "Y   ", Red);
  EXPECT_EQ(yes(1), 1);
  EXPECT_EQ(yes(2), 0);
  EXPECT_EQ(yes(3), 1);
  EXPECT_EQ(rs.yesCounts[1][Section - 1], 0) << "counted in the current section only";
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(Screen().attr & 15, White);
}

TEST_F(CollectAnswers, NinePlayersEachAnswerInColourPlayerPlusOne) {
  display.type("YYYYYYYYY");
  collect(9);
  for (int p = 1; p <= 9; ++p) {
    SCOPED_TRACE("player " + std::to_string(p));
    // A player's cell is 8 wide, 4 for the prefix and 4 for the echo. Player 9 starts at 1 + 8 * 8
    // = 65 and ends at column 72, so nine players fit in one row of 80.
    const int column = 1 + 8 * (p - 1);
    expectText(column, 2, "P" + std::to_string(p) + ": ", Yellow);
    expectText(column + 4, 2, "Y   ", p + 1);
    EXPECT_EQ(yes(p), 1);
  }
}

// Player 1 skips A and B and takes 2 as no; player 2 skips 1 and 2, and a is raised to A, the yes
// key. The echo is N and Y rather than the keys pressed.
TEST_F(CollectAnswers, EachPlayerAnswersWithTheirOwnKeysAndTheEchoShowsTheAnswer) {
  rs.yesKeys[1] = '1';
  rs.noKeys[1] = '2';
  rs.yesKeys[2] = 'A';
  rs.noKeys[2] = 'B';
  // Player 2's keys mean nothing at player 1's turn, and the other way round.
  display.type("AB2" "12a");
  collect(2);
  EXPECT_EQ(RowText(2, 1, 16), "P1: N   P2: Y   ");
  EXPECT_EQ(yes(1), 0);
  EXPECT_EQ(yes(2), 1);
  EXPECT_EQ(display.keysLeft(), 0u);
}

// The press reads as 0 and then 59. The 0 matches no answer key and is skipped, and 59 is compared
// like an ordinary character.
TEST_F(CollectAnswers, AFunctionKeyIsTwoPressesAndItsScanCodeCanAnswer) {
  rs.yesKeys[1] = ';';  // the character of F1's scan code, 59
  display.extendedKey(ScanF1);
  collect(1);
  expectText(14, 1, "Y   ", Green);
  EXPECT_EQ(yes(1), 1);
}

TEST_F(CollectAnswers, HiddenAnswersEchoAsX) {
  rs.hideAnswers = true;
  display.type("yn");
  collect(2);
  EXPECT_EQ(RowText(2, 1, 16), "P1: X   P2: X   ");
  EXPECT_EQ(ForegroundAt(5, 2), Green);
  EXPECT_EQ(ForegroundAt(13, 2), Cyan);
  EXPECT_EQ(yes(1), 1);
  EXPECT_EQ(yes(2), 0);
}

// Here s and S are skipped like other unknown keys, and the absent file shows that nothing was
// written.
TEST_F(CollectAnswers, TheSaveKeyDoesNothingInATestOf100Questions) {
  rs.testSize = 100;
  display.type("sSy");
  collect(1);
  expectText(14, 1, "Y   ", Green);
  EXPECT_EQ(rs.questionNo, 7);
  EXPECT_EQ(yes(1), 1);
  EXPECT_FALSE(FindFile("Pur100.sav").found);
}

TEST_F(CollectAnswers, TheSaveKeyDoesNothingAtPlayer2sTurn) {
  display.type("y" "sSn");
  collect(2);
  EXPECT_EQ(RowText(2, 1, 16), "P1: Y   P2: N   ");
  EXPECT_EQ(rs.questionNo, 7);
  EXPECT_FALSE(FindFile("Pur200.sav").found);
}

TEST_F(CollectAnswers, Player1SavesALongerTestAndNoLaterPlayerIsAsked) {
  struct Case {
    const char* name;
    bool hidden;
    std::string echo;
  } cases[] = {{"shown", false, "S   "}, {"hidden", true, "X   "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startQuestion();
    rs.hideAnswers = c.hidden;
    display.type("s" "yy");
    collect(3);
    expectText(1, 2, "P1: ", Yellow);
    expectText(5, 2, c.echo, Green);
    EXPECT_EQ(RowTrimmed(2), "P1: " + c.echo.substr(0, 1));
    EXPECT_EQ(rs.questionNo, SavedMark);
    EXPECT_EQ(display.keysLeft(), 2u);
    EXPECT_EQ(yes(1), 0);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 3);
    EXPECT_EQ(Screen().attr & 15, White);
    FoundFile saved = FindFile("Pur200.sav");
    EXPECT_TRUE(saved.found);
    EXPECT_EQ(saved.size, SavedGameSize);
    // The literal pins the size itself: if SavedGameSize changed, the check above would follow it
    // and still pass.
    EXPECT_EQ(saved.size, 11009u);
    // The keys meant for players 2 and 3 are not left for the next case.
    while (display.keysLeft() > 0) ReadKey();
  }
}

TEST_F(CollectAnswers, ASaveTheFoldersStorageRefusesSaysSoAndTheTestGoesOn) {
  // One player answers after the question; with three, player 1 starts
  // again on a row with the prefix.
  struct Case {
    int players;
    int noticeRow;
    int answerRow;
    std::string answer;
  } cases[] = {{1, 2, 3, "N"}, {3, 3, 4, "P1: N   P2: Y   P3: N"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.players);
    startQuestion();
    display.refuseToKeep = true;
    // After s the save is refused and player 1 is asked again, so the first n is player 1's
    // answer; with three players y and n follow for players 2 and 3. The notice takes a row of its
    // own, and the new answers go on the row below it.
    display.type(c.players == 1 ? "sn" : "snyn");
    collect(c.players);
    expectText(1, c.noticeRow, "The test could not be saved here, so it goes on.", LightRed);
    EXPECT_EQ(RowTrimmed(c.answerRow), c.answer);
    EXPECT_EQ(rs.questionNo, 7) << "the test goes on";
    EXPECT_EQ(yes(2), c.players == 1 ? 0 : 1);
    EXPECT_EQ(display.keysLeft(), 0u);
    // The save was written; it stands in the folder for the visit only.
    ASSERT_FALSE(display.fileChanges.empty());
    EXPECT_EQ(display.fileChanges.back(), "wrote Pur200.sav");
    display.refuseToKeep = false;
    display.fileChanges.clear();
  }
}

// The echo is the letter S and not the key pressed, and the file name follows the test size: 1500
// gives Pur1500.sav.
TEST_F(CollectAnswers, ACustomisedSaveKeySavesAndEchoesS) {
  rs.testSize = 1500;
  rs.saveKey = '!';
  display.type("!");
  collect(1);
  expectText(14, 1, "S   ", Green);
  EXPECT_EQ(rs.questionNo, SavedMark);
  EXPECT_EQ(FindFile("Pur1500.sav").size, 11009u);
}

TEST_F(CollectAnswers, EscAtPlayer3sTurnAbortsAtOnce) {
  display.type("yy");
  display.key(Key{KeyEscape, 0});
  display.type("y");
  collect(4);
  expectText(1, 2, "P1: ", Yellow);
  expectText(5, 2, "Y   ", Green);
  expectText(13, 2, "Y   ", Cyan);
  expectText(17, 2, "P3: ", Yellow);
  expectText(21, 2, "ESC", Red);
  EXPECT_EQ(RowTrimmed(2), "P1: Y   P2: Y   P3: ESC");
  // "ESC" ends its line and the closing line end leaves one empty row.
  EXPECT_EQ(RowTrimmed(3), "");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 4);
  EXPECT_EQ(Screen().attr & 15, White);
  EXPECT_EQ(rs.questionNo, AbortedMark);
  EXPECT_EQ(display.keysLeft(), 1u) << "player 4 is not asked";
  // The abort does not undo answers already given: players 1 and 2 stay counted.
  EXPECT_EQ(yes(1), 1);
  EXPECT_EQ(yes(2), 1);
  EXPECT_EQ(yes(3), 0);
  EXPECT_EQ(yes(4), 0);
}

// Hiding covers the answers and the save key, which echo X, but ESC is spelled out. It ends row 1
// here, so row 2 is the empty one and the cursor finishes on row 3.
TEST_F(CollectAnswers, EscShowsEvenWithHiddenAnswers) {
  rs.hideAnswers = true;
  display.key(Key{KeyEscape, 0});
  collect(1);
  expectText(14, 1, "ESC", Green);
  EXPECT_EQ(RowTrimmed(2), "");
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(rs.questionNo, AbortedMark);
}

}  // namespace
}  // namespace snm
