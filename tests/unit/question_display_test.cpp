// Numbering a question and word-wrapping it at 70 columns, read back cell by
// cell.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "memory_console.h"
#include "runstate.h"
#include "testrun.h"

namespace snm {
namespace {

// A text of n characters with blanks exactly at the given positions (from
// 1) and letters and digits, never blanks, everywhere else.
std::string TextWithBlanks(int n, const std::set<int>& blanks) {
  // The character at position i is others[i % 36], so position 1 holds 'b' and position 36 holds
  // 'a'. Neighbours differ, and so do characters 70 apart, so a shifted or repeated piece shows up
  // as a mismatch.
  static const std::string others = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 1; i <= n; ++i)
    s.push_back(blanks.count(i) ? ' ' : others[static_cast<size_t>(i) % others.size()]);
  return s;
}

// upTo itself is included: EveryTenth(140) gives 10, 20 and so on to 140, which leaves the last
// ten characters of a 150-character text without a blank.
std::set<int> EveryTenth(int upTo) {
  std::set<int> s;
  for (int i = 10; i <= upTo; i += 10) s.insert(i);
  return s;
}

// The pieces must add up to the length of text, and there must be at least one, since the test
// reads pieces.back(). An empty question therefore has the single piece 0.
struct WrapCase {
  const char* name;
  std::string text;
  int questionNo;           // the number shown
  std::vector<int> pieces;  // characters of text on each row, in order
};

// A row takes at most 70 characters and, when more follow, ends behind the last blank among them.
// With 120 characters and blanks at 30 and 75, the first row ends at 30; the next 70 would be 31
// to 100, so it ends at 75 with 45 characters, and the other 45 fit on the third.
std::vector<WrapCase> WrapCases() {
  return {
      {"empty question", "", 1, {0}},
      {"70 characters stay on one row", TextWithBlanks(70, {}), 1, {70}},
      {"70 characters with blanks stay on one row", TextWithBlanks(70, {35, 70}), 2, {70}},
      {"71 characters, blank at 70", TextWithBlanks(71, {70}), 3, {70, 1}},
      {"150 characters, blanks every 10", TextWithBlanks(150, EveryTenth(140)), 4, {70, 70, 10}},
      {"blanks at 69 and 70 both end the row", TextWithBlanks(100, {69, 70}), 5, {70, 30}},
      {"blanks at 70 and 71: the second begins the next row", TextWithBlanks(100, {70, 71}), 6,
       {70, 30}},
      {"the worked example of question 12", TextWithBlanks(100, {5, 33, 65, 72}), 12, {65, 35}},
      {"a break leaves the row short", TextWithBlanks(120, {30, 75}), 7, {30, 45, 45}},
      {"a word of 150 characters is broken after each 70th", TextWithBlanks(150, {}), 8,
       {70, 70, 10}},
      {"71 characters, the only blank at 71", TextWithBlanks(71, {71}), 9, {70, 1}},
      {"a long word after an earlier piece", TextWithBlanks(170, {10, 90}), 10,
       {10, 70, 10, 70, 10}},
      {"a four-digit number", TextWithBlanks(70, {20}), 9997, {70}},
  };
}

TEST(ShowQuestion, WrapsEachCaseCellByCell) {
  for (const WrapCase& c : WrapCases()) {
    SCOPED_TRACE(c.name);
    MemoryDisplay display;
    RunState rs;
    // showQuestion raises questionNo before writing it, so the run starts one below the number
    // expected on screen.
    rs.questionNo = static_cast<int16_t>(c.questionNo - 1);
    rs.currentLine = c.text;

    showQuestion(rs);

    EXPECT_EQ(rs.questionNo, c.questionNo);
    const std::string number = std::to_string(c.questionNo) + ". ";
    EXPECT_EQ(RowText(1, 1, static_cast<int>(number.size())), number);
    // The number's colour covers the blank behind the full stop too, as number ends in ". ".
    for (int column = 1; column <= static_cast<int>(number.size()); ++column)
      EXPECT_EQ(ForegroundAt(column, 1), LightMagenta) << "column " << column;

    size_t at = 0;  // characters of text checked so far
    // The number does not count towards the 70 columns. Behind "9997. " the text fills columns 7
    // to 76, the trailing blank is at 77 and the cursor at 78.
    int column = static_cast<int>(number.size()) + 1;
    for (size_t row = 1; row <= c.pieces.size(); ++row) {
      const int r = static_cast<int>(row);
      for (int k = 0; k < c.pieces[row - 1]; ++k, ++at, ++column) {
        EXPECT_EQ(CellAt(column, r).ch, static_cast<uint8_t>(c.text[at]))
            << "row " << r << " column " << column << " text position " << at + 1;
        EXPECT_EQ(ForegroundAt(column, r), White) << "row " << r << " column " << column;
      }
      // The trailing blank follows the last piece alone. For the empty question it is at column 4,
      // behind "1. ", and the cursor at 5.
      if (row == c.pieces.size()) {
        // The trailing blank, written in white, and the cursor behind it.
        EXPECT_EQ(CellAt(column, r).ch, ' ');
        EXPECT_EQ(ForegroundAt(column, r), White) << "trailing blank at column " << column;
        EXPECT_EQ(WhereX(), column + 1);
        EXPECT_EQ(WhereY(), r);
        // Step over the trailing blank, so that the check below looks at the first cell left
        // untouched.
        ++column;
      }
      // Nothing written beyond the piece: the cleared cells keep their grey.
      if (column <= ScreenColumns) {
        // The colour is compared because a blank written by mistake would look the same as a
        // cleared cell.
        EXPECT_EQ(ForegroundAt(column, r), LightGray) << "row " << r << " after column " << column - 1;
      }
      // Later rows begin at the left edge, not indented under the number.
      column = 1;
    }
    EXPECT_EQ(at, c.text.size()) << "every character is written once";
    // A text that fills its last row exactly must not open another one.
    EXPECT_EQ(RowTrimmed(static_cast<int>(c.pieces.size()) + 1), "");
    // currentLine keeps only the last piece written.
    EXPECT_EQ(rs.currentLine, c.text.substr(c.text.size() - static_cast<size_t>(c.pieces.back())));
    EXPECT_EQ(Screen().attr & 15, White);
  }
}

// Of the blanks, 65 is the last within the first 70 characters, so row one holds 65 and row two
// 35. The blank at 72 breaks nothing, because the remaining 35 characters fit on one row.
TEST(ShowQuestion, TheWorkedExampleOfQuestion12) {
  MemoryDisplay display;
  RunState rs;
  rs.questionNo = 11;
  const std::string text = TextWithBlanks(100, {5, 33, 65, 72});
  rs.currentLine = text;
  showQuestion(rs);
  EXPECT_EQ(RowText(1, 1, 4 + 65), "12. " + text.substr(0, 65));
  EXPECT_EQ(CellAt(69, 1).ch, ' ');  // the blank at 65 ends row one
  // 36 columns are the 35 remaining characters and the trailing blank.
  EXPECT_EQ(RowText(2, 1, 36), text.substr(65) + " ");
  EXPECT_EQ(rs.currentLine.size(), 35u);
  EXPECT_EQ(WhereX(), 37);
  EXPECT_EQ(WhereY(), 2);
}

TEST(ShowQuestion, NumbersGrowByOneAcrossQuestions) {
  MemoryDisplay display;
  RunState rs;
  rs.questionNo = 0;
  for (int n = 1; n <= 3; ++n) {
    rs.currentLine = "Q";
    showQuestion(rs);
    // showQuestion leaves the cursor behind the trailing blank on the same row. Without this line
    // end the next number would follow there.
    NewLine();
  }
  EXPECT_EQ(RowTrimmed(1), "1. Q");
  EXPECT_EQ(RowTrimmed(2), "2. Q");
  EXPECT_EQ(RowTrimmed(3), "3. Q");
  EXPECT_EQ(rs.questionNo, 3);
}

// The text needs three rows and starts on row 25, so the screen scrolls twice and the question
// ends up on rows 23 to 25.
TEST(ShowQuestion, AQuestionAtTheBottomScrollsTheScreenUp) {
  MemoryDisplay display;
  GotoXY(1, 1);
  WriteText("top row");
  GotoXY(1, 25);
  RunState rs;
  rs.questionNo = 0;
  const std::string text = TextWithBlanks(150, EveryTenth(140));
  rs.currentLine = text;
  showQuestion(rs);
  EXPECT_EQ(RowText(23, 1, 73), "1. " + text.substr(0, 70));
  EXPECT_EQ(RowText(24, 1, 70), text.substr(70, 70));
  EXPECT_EQ(RowText(25, 1, 11), text.substr(140) + " ");
  EXPECT_EQ(WhereY(), 25);
  EXPECT_EQ(WhereX(), 12);
  // The two rows that scrolled out took the top row with them.
  EXPECT_EQ(RowTrimmed(1), "");
}

TEST(CharAt, ReturnsTheCharacterAtAPositionFromOne) {
  MemoryDisplay display;
  EXPECT_EQ(charAt("abc", 1), 'a');
  EXPECT_EQ(charAt("abc", 3), 'c');
  EXPECT_EQ(RowTrimmed(1), "");
}

// Positions run from 1 to the length, so 4 is just past "abc" and the empty string has no valid
// position at all.
TEST(CharAt, OutsideTheStringWritesTheErrorLineInTheCurrentColour) {
  struct Case {
    std::string s;
    int i;
  } cases[] = {{"abc", 0}, {"abc", 4}, {"abc", -1}, {"", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.s + "\" at " + std::to_string(c.i));
    // Each case needs a cleared screen, or the error line of the case before would still be on row
    // 1.
    MemoryDisplay display;
    SetTextColor(LightBlue);
    EXPECT_EQ(charAt(c.s, c.i), NoCharacter);
    EXPECT_EQ(RowTrimmed(1), "Error in peek, index out of range");
    EXPECT_EQ(ForegroundAt(1, 1), LightBlue);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 2);
  }
}

}  // namespace
}  // namespace snm
