// The section breakdown: its offer, the table's columns and colours, the
// page change after section 20 and long titles.
#include <gtest/gtest.h>

#include <string>

#include "colors.h"
#include "console.h"
#include "results.h"
#include "results_test_support.h"

namespace snm {
namespace {

using testing::Piece;
using testing::PieceShown;
using testing::SnapshotDisplay;

// Calls showBreakdown with made-up section results and checks the cells it writes. Sections holds
// the tables, breakdownOf sets the cursor and colour the call starts from, and one scripted key is
// queued for each wait: the offer, and the page change when there is one. The last screen is
// checked first, because showWait(n) then brings back the screen as it stood at wait n, counted
// from 0, and later checks read that one.
const std::string Header = "Sec  #   Section Title                             Yes/No   %  Pure";

// Players and sections both count from 1, so add raises count before storing and entry 0 stays
// unused. add fills in player 1 alone; a test for another player sets that yes entry itself.
struct Sections {
  YesCountTable yes = {};
  SectionSizeTable sizes = {};
  SectionTitleTable titles;
  int count = 0;

  void add(const std::string& title, int size, int yesOfPlayer1) {
    ++count;
    titles[count] = title;
    sizes[count] = static_cast<uint8_t>(size);
    yes[1][count] = static_cast<int16_t>(yesOfPlayer1);
  }
};

// As the results screen leaves it: cursor at the start of row 10, green,
// hidden.
void breakdownOf(int player, const Sections& s) {
  GotoXY(1, 10);
  SetTextColor(Green);
  HideCursor();
  showBreakdown(player, s.yes, s.sizes, s.titles, s.count);
}

// Gives 7 as "07", so that no title is the beginning of another: "Title 1" would also be found at
// the start of "Title 10".
std::string twoDigits(int k) { return (k < 10 ? "0" : "") + std::to_string(k); }

TEST(ResultsBreakdown, OffersTheBreakdownThenShowsOneRowPerSectionInItsColumns) {
  SnapshotDisplay display;
  display.type("x");
  Sections s;
  s.add("Alpha", 7, 0);
  // Player 1 has 0 here, so 3/4 on the screen has to come from player 2's entry. The percentage is
  // the share of NO answers: 4 of 7 is 57.14.
  s.yes[2][1] = 3;  // player 2 answered 3 of 7 YES
  breakdownOf(2, s);

  for (const Piece& p : {Piece{1, 1, Header, Magenta}, Piece{2, 1, "  1", LightGreen},
                         Piece{2, 10, "Alpha", Brown}, Piece{2, 52, "  3/4", Cyan},
                         Piece{2, 62, "57.14", Red}})
    EXPECT_TRUE(PieceShown(p));
  EXPECT_EQ(RowText(2, 4, 6), "      ");
  EXPECT_EQ(RowText(2, 15, 37), std::string(37, ' '));
  EXPECT_EQ(RowText(2, 57, 5), "     ");
  EXPECT_EQ(RowTrimmed(2).size(), 66u);
  EXPECT_EQ(RowTrimmed(3), "") << "one empty line under the table";
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 4);
  EXPECT_EQ(Screen().attr & 15, Red);

  ASSERT_EQ(display.screens.size(), 1u) << "one key: no next page with one section";
  display.showWait(0);
  EXPECT_TRUE(PieceShown({10, 1, "Press any key for SNM breakdown of player 2...", Green}));
  EXPECT_EQ(RowTrimmed(10), "Press any key for SNM breakdown of player 2...");
  EXPECT_EQ(RowTrimmed(11), "");
}

// The yes count is set to the right in 3 cells and the no count follows the slash unpadded. The
// percentage starts at column 62 whatever its length, so the row ends at 65 with 0.00 and at 67
// with 100.00.
TEST(ResultsBreakdown, AllYesAndAllNoSections) {
  SnapshotDisplay display;
  display.type("x");
  Sections s;
  s.add("Every one YES", 12, 12);
  s.add("Every one NO", 12, 0);
  breakdownOf(1, s);
  EXPECT_TRUE(PieceShown({2, 52, " 12/0", Cyan}));
  EXPECT_TRUE(PieceShown({2, 62, "0.00", Red}));
  EXPECT_TRUE(PieceShown({3, 52, "  0/12", Cyan}));
  EXPECT_TRUE(PieceShown({3, 62, "100.00", Red}));
  EXPECT_EQ(RowTrimmed(2).size(), 65u);
  EXPECT_EQ(RowTrimmed(3).size(), 67u);
}

// 1 of 32 is 3.125, which binary holds exactly, so this is a true tie and has to go up; rounding
// half to even would give 3.12.
TEST(ResultsBreakdown, AThirtyTwoQuestionSectionWithOneNoShowsThreePointOneThree) {
  SnapshotDisplay display;
  display.type("x");
  Sections s;
  s.add("Thirty-two", 32, 31);
  breakdownOf(1, s);
  EXPECT_TRUE(PieceShown({2, 52, " 31/1", Cyan}));
  EXPECT_TRUE(PieceShown({2, 62, "3.13", Red}));
}

// The page changes after section 20 even when no section follows, which costs a second key. k % 11
// gives 1 to 10 and then 0 to 9, so the rows include both 10/0 and 0/10.
TEST(ResultsBreakdown, TwentySectionsGiveASecondPageWithOnlyItsHeader) {
  SnapshotDisplay display;
  display.type("xy");
  Sections s;
  for (int k = 1; k <= 20; ++k) s.add("Title " + twoDigits(k), 10, k % 11);
  breakdownOf(1, s);

  EXPECT_EQ(display.keysLeft(), 0u);
  EXPECT_TRUE(PieceShown({1, 1, Header, Magenta}));
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(RowTrimmed(row), "") << "row " << row;
  // The header took row 1 and the empty line under a table without rows took row 2.
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(Screen().attr & 15, Magenta) << "the header was written last";

  ASSERT_EQ(display.screens.size(), 2u);
  display.showWait(1);
  EXPECT_TRUE(PieceShown({1, 1, Header, Magenta}));
  for (int k = 1; k <= 20; ++k) {
    int yes = k % 11;
    EXPECT_TRUE(PieceShown({k + 1, 1, "  " + std::to_string(k), LightGreen})) << "section " << k;
    EXPECT_TRUE(PieceShown({k + 1, 10, "Title " + twoDigits(k), Brown})) << "section " << k;
    std::string counts =
        (yes < 10 ? "  " : " ") + std::to_string(yes) + "/" + std::to_string(10 - yes);
    EXPECT_TRUE(PieceShown({k + 1, 52, counts, Cyan})) << "section " << k;
  }
  EXPECT_EQ(RowTrimmed(22), "");
  EXPECT_TRUE(PieceShown({23, 1, "Press any key for Next Page.", Magenta}));
  EXPECT_EQ(RowTrimmed(23), "Press any key for Next Page.");
}

// Section 40 brings no further page change, unlike section 20, so two keys are enough. Row k - 19
// puts section 21 on row 2 and section 40 on row 21.
TEST(ResultsBreakdown, FortySectionsFillTwoPagesAndNoThird) {
  SnapshotDisplay display;
  display.type("xy");
  Sections s;
  for (int k = 1; k <= 40; ++k) s.add("Title " + twoDigits(k), 40, k);
  breakdownOf(1, s);

  // Page 2: sections 21..40 under their own header.
  EXPECT_TRUE(PieceShown({1, 1, Header, Magenta}));
  for (int k = 21; k <= 40; ++k) {
    int row = k - 19;
    EXPECT_TRUE(PieceShown({row, 1, "  " + std::to_string(k), LightGreen})) << "section " << k;
    EXPECT_TRUE(PieceShown({row, 10, "Title " + twoDigits(k), Brown})) << "section " << k;
    EXPECT_TRUE(PieceShown({row, 52, " " + std::to_string(k) + "/" + std::to_string(40 - k), Cyan}))
        << "section " << k;
    EXPECT_TRUE(PieceShown({row, 62, FormatReal(purityOf(40 - k, 40), 2, 2), Red}))
        << "section " << k;
  }
  EXPECT_EQ(RowTrimmed(22), "");
  EXPECT_EQ(WhereY(), 23);
  EXPECT_EQ(WhereX(), 1);

  ASSERT_EQ(display.screens.size(), 2u) << "the offer and one page change";
  display.showWait(1);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_TRUE(PieceShown({k + 1, 1, "  " + std::to_string(k), LightGreen})) << "section " << k;
    EXPECT_TRUE(PieceShown({k + 1, 10, "Title " + twoDigits(k), Brown})) << "section " << k;
  }
  EXPECT_TRUE(PieceShown({23, 1, "Press any key for Next Page.", Magenta}));
}

// Title character i stands at column 10 + i. The counts cover characters 42 to 46 and the
// percentage 52 to 56; the rest shows through. The running alphabet makes a shift by one cell
// visible.
TEST(ResultsBreakdown, ALongTitleStaysVisibleBetweenTheColumnsItDoesNotCover) {
  SnapshotDisplay display;
  display.type("x");
  std::string title;
  for (int i = 0; i < 60; ++i) title.push_back(static_cast<char>('A' + i % 26));
  Sections s;
  s.add(title, 7, 3);
  breakdownOf(1, s);

  EXPECT_TRUE(PieceShown({2, 10, title.substr(0, 42), Brown}));
  EXPECT_TRUE(PieceShown({2, 52, "  3/4", Cyan}));
  EXPECT_TRUE(PieceShown({2, 57, title.substr(47, 5), Brown}));
  EXPECT_TRUE(PieceShown({2, 62, "57.14", Red}));
  EXPECT_TRUE(PieceShown({2, 67, title.substr(57, 3), Brown}));
  EXPECT_EQ(RowTrimmed(2).size(), 69u);
}

// A section's row does not depend on where the title before it ended. On row 3, column c holds
// title character 70 + c: 74 at column 4 and 84 at column 14. The section number covers 71 to 73
// and Beta covers 80 to 83.
TEST(ResultsBreakdown, ATitleThatRunsOnIsWrittenOverByTheNextSection) {
  SnapshotDisplay display;
  display.type("x");
  std::string title;
  for (int i = 0; i < 90; ++i) title.push_back(static_cast<char>('a' + i % 26));
  Sections s;
  s.add(title, 7, 3);
  s.add("Beta", 2, 1);
  breakdownOf(1, s);

  // 71 characters fit on row 2 from column 10; the other 19 went on to row 3,
  // where the second section's cells cover part of them.
  EXPECT_TRUE(PieceShown({2, 10, title.substr(0, 42), Brown}));
  EXPECT_TRUE(PieceShown({2, 52, "  3/4", Cyan}));
  EXPECT_TRUE(PieceShown({2, 62, "57.14", Red}));
  EXPECT_TRUE(PieceShown({2, 67, title.substr(57, 14), Brown}));
  EXPECT_TRUE(PieceShown({3, 1, "  2", LightGreen}));
  EXPECT_TRUE(PieceShown({3, 4, title.substr(74, 6), Brown}));
  EXPECT_TRUE(PieceShown({3, 10, "Beta", Brown}));
  EXPECT_TRUE(PieceShown({3, 14, title.substr(84, 6), Brown}));
  EXPECT_TRUE(PieceShown({3, 52, "  1/1", Cyan}));
  EXPECT_TRUE(PieceShown({3, 62, "50.00", Red}));
  EXPECT_EQ(RowTrimmed(4), "");
  EXPECT_EQ(WhereY(), 5);
}

}  // namespace
}  // namespace snm
