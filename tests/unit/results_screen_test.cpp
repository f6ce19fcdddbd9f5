// The results display: the opening line, each player's screen, the way the
// closing prompts follow, and who enters the hall of fame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "halloffame.h"
#include "test_catalogue.h"
#include "keys.h"
#include "results.h"
#include "results_test_support.h"
#include "runstate.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::Piece;
using testing::PieceShown;
using testing::ReadFileBytes;
using testing::ReadHallOfFame;
using testing::ScopedTempDir;
using testing::SnapshotDisplay;
using testing::WriteHallOfFame;

// The leading spaces belong to the text: the tests look for it at column 1 and compare it with a
// whole row, so the prompt's indent is checked too.
const std::string HallPrompt = "                  Press any key to view Hall of Fame/Shame.";

// Each test fills rs as if the question loop had just ended, queues in display_ the keys that will
// be asked for, calls run, and then looks at the final screen, the keys left over, the screens
// kept at each wait and the hall-of-fame file. Keys must be queued before run, because showResults
// reads them while it runs.
class ResultsScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunState(rs);
    createHallOfFame();
  }
  void TearDown() override { resetRunState(rs); }

  // A test of testSize questions in which each player's YES answers are
  // given per section; every section holds the given number of questions.
  void finishTest(int16_t testSize, const std::vector<int>& sectionSizes,
                  const std::vector<std::vector<int>>& yesByPlayer) {
    // Sets only the fields named here and clears nothing, so a test that calls this in a loop
    // resets rs first. testSize is independent of the sum of the sections, which lets a test
    // describe a question file that ran out early.
    rs.testSize = testSize;
    rs.playerCount = static_cast<int16_t>(yesByPlayer.size());
    rs.sectionCount = static_cast<uint8_t>(sectionSizes.size());
    for (size_t s = 0; s < sectionSizes.size(); ++s) {
      // Sections count from 1 in the run state, so the vector's index 0 goes to slot 1. The size
      // is narrowed to eight bits: 256 would be stored as 0.
      rs.sectionSizes[s + 1] = static_cast<uint8_t>(sectionSizes[s]);
      rs.sectionTitles[s + 1] = "Section " + std::to_string(s + 1);
    }
    // Players count from 1 as well. A player's row may be shorter than the list of sections; the
    // sections it leaves out keep the counts they had.
    for (size_t p = 0; p < yesByPlayer.size(); ++p)
      for (size_t s = 0; s < yesByPlayer[p].size(); ++s)
        rs.yesCounts[p + 1][s + 1] = static_cast<int16_t>(yesByPlayer[p][s]);
  }

  // Every question of the test asked, in sections of at most 250; each
  // player answered the first questions YES and the rest NO.
  void finishWithNoTotals(int16_t testSize, const std::vector<int>& noTotals) {
    std::vector<int> sizes;
    // The limit of 250 keeps a section within its eight-bit size. 1500 questions give six sections
    // of 250, while 100 give a single section of 100.
    for (int left = testSize; left > 0; left -= 250) sizes.push_back(std::min(left, 250));
    std::vector<std::vector<int>> yes;
    for (int no : noTotals) {
      std::vector<int> row;
      // Expects no to be at most testSize; a larger one would make the YES counts negative.
      int yesLeft = testSize - no;
      for (int size : sizes) {
        // Fills the sections from the front until the YES answers run out: 750 NO of 1500 gives
        // 250, 250, 250, 0, 0, 0, and 30 NO of 500 gives 250, 220.
        row.push_back(std::min(yesLeft, size));
        yesLeft -= row.back();
      }
      yes.push_back(row);
    }
    finishTest(testSize, sizes, yes);
  }

  void run() {
    showResults(rs);
  }

  // Every FameList and ShameList score of a table set to one bar.
  static void setBars(int table, double fameBar, double shameBar) {
    // Reads and writes back the whole file, so the other tables and the names stay as they were.
    // With ten equal scores in a list, the bar is also the score of its last slot, the one a
    // result has to beat. Bars of 100 and 0 shut out every purity, since an equal score does not
    // enter.
    HofFile hof = ReadHallOfFame();
    for (int slot = 1; slot <= 10; ++slot) setHofScore(hof.tables[table], slot, fameBar);
    for (int slot = 11; slot <= 20; ++slot) setHofScore(hof.tables[table], slot, shameBar);
    WriteHallOfFame(hof);
  }

  RunState rs;
  ScopedTempDir dir_;
  // Keeps a screen in screens for each wait that needed a new key. showWait(n), counted from 0,
  // puts such a screen before RowTrimmed, PieceShown and Screen, so checks of the final screen
  // have to come before the first showWait.
  SnapshotDisplay display_;
};

TEST_F(ResultsScreen, OnePlayersScreenCellByCell) {
  setBars(1, 100, 0);  // nobody can enter
  // 20 + 17 makes 37 YES, and 100 - 37 leaves 63 NO. Were the stray 9 in section 3 counted, the
  // totals would be 46 and 54.
  finishTest(100, {50, 50}, {{20, 17}});
  // Sections above the count are not part of this test.
  rs.yesCounts[1][3] = 9;
  // The last question's answers stand on row 5.
  GotoXY(1, 5);
  WriteText("P1 Y");
  // Leaves the cursor on row 6, so the opening line on row 7 shows that one empty row is put in
  // between.
  NewLine();
  display_.type("x");
  run();

  // Both counts start at column 30: NO is one letter shorter than YES, and the second blank before
  // "answers:" makes up for it.
  const Piece pieces[] = {
      {1, 1, "Purity Test Results for Player 1!", Magenta},
      {3, 1, "Total Number of ", LightRed},
      {3, 17, "YES", Red + Blink},
      {3, 20, " answers: ", LightRed},
      {3, 30, "37", LightMagenta},
      {4, 1, "Total number of ", LightRed},
      {4, 17, "NO", Red + Blink},
      {4, 19, "  answers: ", LightRed},
      {4, 30, "63", LightMagenta},
      {6, 1, "Your total purity is: ", Brown},
      {6, 23, "63.00%", Yellow},
      {8, 1, "This gives you a rating of: ", Cyan},
      {8, 29, "Rather Corrupt", LightGray},
      {12, 1, HallPrompt, Green},
  };
  for (const Piece& p : pieces) EXPECT_TRUE(PieceShown(p));
  // Index 0 is a filler, so that the index equals the screen row. The pieces above check colours
  // and columns; these whole rows also catch stray text beside or between them.
  const char* rows[] = {"",
                        "Purity Test Results for Player 1!",
                        "",
                        "Total Number of YES answers: 37",
                        "Total number of NO  answers: 63",
                        "",
                        "Your total purity is: 63.00%",
                        "",
                        "This gives you a rating of: Rather Corrupt",
                        "",
                        "",
                        "",
                        HallPrompt.c_str(),
                        ""};
  for (int row = 1; row <= 13; ++row) EXPECT_EQ(RowTrimmed(row), rows[row]) << "row " << row;
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 13);
  EXPECT_TRUE(Screen().cursorVisible) << "the cursor comes back at the end";
  EXPECT_EQ(display_.keysLeft(), 0u) << "the hall-of-fame prompt's key is not read here";

  // The opening line, one empty line under the last answers.
  ASSERT_EQ(display_.screens.size(), 1u);
  // From here on the checks see the screen as it stood at the opening wait, no longer the final
  // one.
  display_.showWait(0);
  EXPECT_EQ(RowTrimmed(5), "P1 Y");
  EXPECT_EQ(RowTrimmed(6), "");
  EXPECT_TRUE(PieceShown(
      {7, 1, "You have finished the purity test...  Press any key for results...", LightRed}));
  EXPECT_FALSE(Screen().cursorVisible);
}

TEST_F(ResultsScreen, TheHallOfFameIsOpenedFirstAndClosedAtTheEnd) {
  // Counts the process's open descriptors through Linux's /proc. The descriptor that the listing
  // itself uses is in both counts and cancels out.
  auto openFiles = [] {
    int n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
         it != std::filesystem::directory_iterator(); ++it)
      ++n;
    return n;
  };
  finishTest(100, {100}, {{40}});
  // 40 YES gives a purity of 60, which enters both lists of the blank table, so the descriptors
  // are compared after a run that also recorded two names.
  display_.type("xAnn\rBob\r");
  int before = openFiles();
  run();
  EXPECT_EQ(openFiles(), before);

  std::filesystem::remove(HofFileName);
  // This key is there to be left over: finding it still queued shows that the missing file stopped
  // the run before the opening wait.
  display_.type("x");
  try {
    run();
    ADD_FAILURE() << "a missing hall of fame must stop the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, ErrFileNotFound);
  }
  EXPECT_EQ(display_.keysLeft(), 1u) << "stopped before the first key";
}

TEST_F(ResultsScreen, ABlankTableTakesAPurityBetweenTheEndsIntoBothLists) {
  struct Case {
    int no;
    const char* keys;
    const char* fameName;   // slot 1 afterwards
    const char* shameName;  // slot 11 afterwards
  };
  // A blank table holds 0.00 in its FameList and 100.00 in its ShameList, and a result must be
  // strictly better than that. 50 passes both, 100 is not below 100 and 0 is not above 0, so the
  // two end values get one name prompt each.
  const Case cases[] = {
      {50, "xAnn\rBob\r", "Ann", "Bob"},  // FameList first
      {100, "xAnn\r", "Ann", "<BLANK>"},
      {0, "xBob\r", "<BLANK>", "Bob"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(HofFileName);  // created only where there is none
    createHallOfFame();
    resetRunState(rs);
    finishTest(100, {100}, {{100 - c.no}});
    display_.type(c.keys);
    run();
    // No key left means that each expected prompt was asked; a missing name prompt would leave its
    // letters in the queue.
    EXPECT_EQ(display_.keysLeft(), 0u) << c.no << " NO";
    HofFile hof = ReadHallOfFame();
    const HofTable& t = hof.tables[1];
    EXPECT_EQ(hofName(t, 1), c.fameName) << c.no << " NO";
    EXPECT_EQ(hofName(t, 11), c.shameName) << c.no << " NO";
    double purity = purityOf(c.no, 100);
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address. A list that was not entered must still hold its blank score, 0 here and 100 in
    // the ShameList.
    EXPECT_EQ(hofScore(t, 1), c.fameName == std::string("Ann") ? purity : 0.0) << c.no << " NO";
    EXPECT_EQ(hofScore(t, 11), c.shameName == std::string("Bob") ? purity : 100.0) << c.no << " NO";
    EXPECT_EQ(hofName(t, 2), "<BLANK>") << c.no << " NO";
    EXPECT_EQ(hofName(t, 12), "<BLANK>") << c.no << " NO";
    for (int other = 2; other <= HofTableCount; ++other)
      EXPECT_EQ(hofName(hof.tables[other], 1), "<BLANK>") << c.no << " NO, table " << other;
  }
}

TEST_F(ResultsScreen, AScoreEqualToTheLastSlotDoesNotEnterThatList) {
  struct Case {
    int16_t testSize;
    int fameBar, shameBar, no;  // NO counts of testSize
    bool fame, shame;
  };
  // The bars are NO counts like the result, so each row reads directly: 50 against a fame bar of
  // 49 enters, against 50 it does not, and for the ShameList the result has to be the lower one,
  // as with 50 against 51.
  const Case cases[] = {
      {100, 50, 50, 50, false, false},
      {100, 49, 50, 50, true, false},
      {100, 50, 51, 50, false, true},
      {1500, 750, 750, 750, false, false},
      {1500, 749, 751, 750, true, true},
      {500, 30, 30, 30, false, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(HofFileName);  // created only where there is none
    createHallOfFame();
    resetRunState(rs);
    int table = hofTableOf(c.testSize);
    // The bars go through purityOf instead of being typed as decimals, so equal NO counts give
    // exactly equal scores, without a rounding difference that could decide the case.
    setBars(table, purityOf(c.fameBar, c.testSize), purityOf(c.shameBar, c.testSize));
    // Taken after setBars, since that rewrites the file itself.
    const std::string before = ReadFileBytes(HofFileName);
    finishWithNoTotals(c.testSize, {c.no});
    // A test of more than 100 questions waits for one more key, the one that opens the breakdown,
    // before a name can be asked for. The FameList's name is then typed before the ShameList's.
    std::string keys = c.testSize > 100 ? "xb" : "x";
    if (c.fame) keys += "Fay\r";
    if (c.shame) keys += "Sam\r";
    display_.type(keys);
    run();
    std::string which = std::to_string(c.no) + " of " + std::to_string(c.testSize);
    EXPECT_EQ(display_.keysLeft(), 0u) << which;
    const HofTable& t = ReadHallOfFame().tables[table];
    EXPECT_EQ(hofName(t, 1) == "Fay", c.fame) << which;
    EXPECT_EQ(hofName(t, 11) == "Sam", c.shame) << which;
    if (!c.fame && !c.shame) {
      EXPECT_EQ(ReadFileBytes(HofFileName), before) << which << ": the file is not rewritten";
    }
  }
}

TEST_F(ResultsScreen, TheSecondPlayerIsComparedWithTheListHoldingTheFirst) {
  struct Case {
    int secondNo;
    const char* keys;
    std::vector<std::string> fameList;  // slots 1..10 afterwards
  };
  // The FameList holds 98, 96, ... 80; the first player's 95 pushes 80 out.
  const Case cases[] = {
      // 81 beats the old slot 10 but not the 82 that is slot 10 now.
      {81, "xAnn\rk", {"P98", "P96", "Ann", "P94", "P92", "P90", "P88", "P86", "P84", "P82"}},
      {100,
       "xAnn\rkBob\r",
       {"Bob", "P98", "P96", "Ann", "P94", "P92", "P90", "P88", "P86", "P84"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(HofFileName);  // created only where there is none
    createHallOfFame();
    resetRunState(rs);
    HofFile hof = ReadHallOfFame();
    for (int slot = 1; slot <= 10; ++slot) {
      // Slot 1 gets 98 and slot 10 gets 80, best first, with names that tell each entry's score.
      int no = 100 - 2 * slot;
      setHofScore(hof.tables[1], slot, purityOf(no, 100));
      setHofName(hof.tables[1], slot, "P" + std::to_string(no));
    }
    // Slots 11 to 20 get 2, 4, ... 20. The purities played here, 95, 81 and 100, all lie above 20,
    // so no ShameList prompt disturbs the keys.
    for (int slot = 11; slot <= 20; ++slot)
      setHofScore(hof.tables[1], slot, purityOf(2 * (slot - 10), 100));
    WriteHallOfFame(hof);

    finishTest(100, {100}, {{5}, {100 - c.secondNo}});
    display_.type(c.keys);
    run();
    EXPECT_EQ(display_.keysLeft(), 0u) << "second player " << c.secondNo;
    const HofTable& t = ReadHallOfFame().tables[1];
    for (int slot = 1; slot <= 10; ++slot)
      EXPECT_EQ(hofName(t, slot), c.fameList[slot - 1])
          << "second player " << c.secondNo << ", slot " << slot;
    EXPECT_EQ(hofName(t, 11), "<BLANK>") << "second player " << c.secondNo;
  }
}

TEST_F(ResultsScreen, AResultThatAnotherGamePushedOutIsNotAskedForAName) {
  const std::string FameLine = "Congratulations (?).  You are one of the ten purist people!";
  const std::string ShameLine = "Congratulations (?).  You are one of the ten least pure people!";
  const std::string Prompt = "Please enter your name for all prosperity (15 char max): ";
  const std::string Notice =
      "Another game's results came first: this one no longer makes the list.";
  struct Case {
    const char* what;
    size_t atWait;  // when the other game writes: 0 is the opening key
    bool fillFame, fillShame;
    const char* keys;
    std::vector<Piece> rows;  // from row 10 on
    const char* fameSlot1;
    const char* shameSlot11;
  };
  // A list filled during the opening wait is never offered, so the next prompt moves up to row 11.
  // A list filled while the name is being typed has already shown its congratulation, so the
  // notice follows the name and Ann is not recorded. The run must therefore look at the file again
  // after each of these waits.
  const Case cases[] = {
      {"out of the FameList before the results were shown", 0, true, false, "xSam\r",
       {{10, 1, "", Green},
        {11, 1, ShameLine, LightGray},
        {12, 1, Prompt, LightGray},
        {12, 58, "Sam", Green},
        {13, 1, "", Green},
        {14, 1, HallPrompt, Green}},
       "O0", "Sam"},
      {"out of both lists", 0, true, true, "x",
       {{10, 1, "", Green}, {11, 1, "", Green}, {12, 1, HallPrompt, Green}}, "O0", "U0"},
      {"out of the FameList while the name was typed", 1, true, false, "xAnn\rSam\r",
       {{10, 1, FameLine, LightGray},
        {11, 1, Prompt, LightGray},
        {11, 58, "Ann", Green},
        {12, 1, Notice, LightGray},
        {13, 1, "", Green},
        {14, 1, ShameLine, LightGray},
        {15, 58, "Sam", Green},
        {16, 1, "", Green},
        {17, 1, HallPrompt, Green}},
       "O0", "Sam"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(HofFileName);  // created only where there is none
    createHallOfFame();
    resetRunState(rs);
    display_.screens.clear();
    // The other game enters ten results better than 50 in each list it fills.
    display_.duringWait = [&c](size_t n) {
      if (n != c.atWait) return;
      HofFile other = ReadHallOfFame();
      // The FameList gets 69 down to 60 and the ShameList 31 up to 40. Ten entries fill a list,
      // and the weakest of them, 60 or 40, still beats the player's 50.
      for (int i = 0; i < 10; ++i) {
        if (c.fillFame)
          recordHofEntry(other, 1, HofList::Fame, HofEntry{"O" + std::to_string(i), 69.0 - i, "3/6/24"});
        if (c.fillShame)
          recordHofEntry(other, 1, HofList::Shame, HofEntry{"U" + std::to_string(i), 31.0 + i, "3/6/24"});
      }
    };
    finishTest(100, {100}, {{50}});  // 50.00: both lists of a blank table
    display_.type(c.keys);
    run();
    // The callback refers to this case's c, so it must not stay set once the case is over.
    display_.duringWait = nullptr;
    EXPECT_EQ(display_.keysLeft(), 0u) << c.what;
    for (const Piece& p : c.rows) {
      // A piece without text stands for an empty row; its colour is not looked at.
      if (p.text.empty())
        EXPECT_EQ(RowTrimmed(p.row), "") << c.what << ", row " << p.row;
      else
        EXPECT_TRUE(PieceShown(p)) << c.what;
    }
    const HofTable& t = ReadHallOfFame().tables[1];
    EXPECT_EQ(hofName(t, 1), c.fameSlot1) << c.what;
    EXPECT_EQ(hofName(t, 11), c.shameSlot11) << c.what;
    for (int slot = 1; slot <= 10; ++slot) EXPECT_NE(hofName(t, slot), "Ann") << c.what;
  }
}

TEST_F(ResultsScreen, EachPlayerGetsTheBreakdownAndThePromptsFollowUnderIt) {
  // Table 2 is the one a 200-question result is compared with. The bars keep name prompts away, so
  // the four keys answer plain waits: the opening, player 1's breakdown, player 2's screen and
  // player 2's breakdown.
  setBars(2, 100, 0);
  // The question file held only 8 of the 200 questions: the rest count as NO
  // in the total but not in the sections.
  finishTest(200, {5, 3}, {{2, 1}, {5, 3}});
  display_.type("xbkb");
  run();
  EXPECT_EQ(display_.keysLeft(), 0u);
  ASSERT_EQ(display_.screens.size(), 4u);

  // Player 2's breakdown, with the closing prompt in the breakdown's red.
  EXPECT_TRUE(PieceShown({2, 52, "  5/0", Cyan}));
  EXPECT_TRUE(PieceShown({3, 52, "  3/0", Cyan}));
  EXPECT_EQ(RowTrimmed(4), "");
  EXPECT_EQ(RowTrimmed(5), "");
  EXPECT_EQ(RowTrimmed(6), "");
  // The breakdown ends on row 3 and the prompt comes after three empty rows. It takes over the red
  // left by the breakdown, while without a breakdown it is green.
  EXPECT_TRUE(PieceShown({7, 1, HallPrompt, Red}));

  display_.showWait(1);
  EXPECT_EQ(RowTrimmed(1), "Purity Test Results for Player 1!");
  EXPECT_EQ(RowTrimmed(3), "Total Number of YES answers: 3");
  // NO is the test size less the YES answers, 200 - 3 = 197, which gives 98.50%. The 192 questions
  // that were never asked thus count in the player's favour.
  EXPECT_EQ(RowTrimmed(4), "Total number of NO  answers: 197");
  EXPECT_EQ(RowTrimmed(6), "Your total purity is: 98.50%");
  EXPECT_TRUE(PieceShown({8, 29, "Saint", White}));
  EXPECT_TRUE(PieceShown({10, 1, "Press any key for SNM breakdown of player 1...", Green}));

  display_.showWait(2);
  // A section's figures use only its own questions: 2 YES of 5 leaves 3 NO, and 3 / 5 is the 60.00
  // beside them.
  EXPECT_TRUE(PieceShown({2, 52, "  2/3", Cyan}));
  EXPECT_TRUE(PieceShown({2, 62, "60.00", Red}));
  EXPECT_TRUE(PieceShown({3, 52, "  1/2", Cyan}));
  EXPECT_EQ(RowTrimmed(4), "");
  EXPECT_EQ(RowTrimmed(5), "");
  EXPECT_EQ(RowTrimmed(6), "");
  EXPECT_TRUE(PieceShown({7, 1, "Press any key to view player 2's purity.", Red}));
  // PieceShown looks at the text in its place; the whole row shows that nothing else stands beside
  // it.
  EXPECT_EQ(RowTrimmed(7), "Press any key to view player 2's purity.");

  display_.showWait(3);
  EXPECT_EQ(RowTrimmed(1), "Purity Test Results for Player 2!");
  // Player 2 answered all 8 questions YES, so 192 of 200 remain NO, which is 96.00%.
  EXPECT_EQ(RowTrimmed(6), "Your total purity is: 96.00%");
  EXPECT_TRUE(PieceShown({8, 29, "White as snow", White}));
  EXPECT_TRUE(PieceShown({10, 1, "Press any key for SNM breakdown of player 2...", Green}));
}

TEST_F(ResultsScreen, AHundredQuestionTestHasNoBreakdownAndPromptsInGreen) {
  setBars(1, 100, 0);
  finishTest(100, {60, 40}, {{10, 10}, {60, 40}});
  // Two keys are enough for two players, the opening one and the one between them; a breakdown
  // would have needed a b for each player.
  display_.type("xk");
  run();
  EXPECT_EQ(display_.keysLeft(), 0u);
  EXPECT_EQ(RowTrimmed(1), "Purity Test Results for Player 2!");
  EXPECT_EQ(RowTrimmed(6), "Your total purity is: 0.00%");
  EXPECT_TRUE(PieceShown({8, 29, "THE DEVIL HIMSELF!", Red + Blink}));
  EXPECT_TRUE(PieceShown({12, 1, HallPrompt, Green}));

  ASSERT_EQ(display_.screens.size(), 2u);
  display_.showWait(1);
  EXPECT_EQ(RowTrimmed(6), "Your total purity is: 80.00%");
  // Row 10 is where a longer test asks for the breakdown key; here it stays empty and the prompt
  // keeps to row 12.
  EXPECT_EQ(RowTrimmed(10), "");
  EXPECT_EQ(RowTrimmed(11), "");
  EXPECT_TRUE(PieceShown({12, 1, "Press any key to view player 2's purity.", Green}));
}

TEST_F(ResultsScreen, AKeyWithoutACharacterAnswersTwoWaits) {
  setBars(1, 100, 0);
  finishTest(100, {100}, {{50}, {50}});
  // Such a key arrives as two reads, a zero character and then its scan code. The zero answers the
  // opening wait and the scan code the wait before player 2, so player 1's results go by without a
  // pause and only one screen is kept.
  display_.extendedKey(ScanF1);
  run();
  EXPECT_EQ(display_.keysLeft(), 0u);
  EXPECT_EQ(RowTrimmed(1), "Purity Test Results for Player 2!");
  EXPECT_EQ(display_.screens.size(), 1u) << "the scan code answered the second wait at once";
}

}  // namespace
}  // namespace snm
