// The test menu: what each row shows for the files on disk, which digits it
// takes, the resume question, and the way out when no test can be chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "colors.h"
#include "console.h"
#include "files.h"
#include "keys.h"
#include "mainloop.h"
#include "memory_console.h"
#include "runstate.h"
#include "savegame.h"
#include "setup.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Drives the test menu against a scripted keyboard and an in-memory screen, with question files
// and saved games written into a temporary folder. The helpers create files whose sizes fit or
// miss the catalogue, then a test queues keys, calls selectTest through the fixture and examines
// screen cells, leftover keys and the run state. Keys must be queued before the call, and a run
// that opened a question file closes it before the next one starts. The last two tests check the
// hint for a folder without usable files and the whole program's way out.
constexpr int SavedColumn = 63;
constexpr int SelectionRow = 13;

// Test k of the catalogue, counted from 1, stands below the heading in row 4, so test 1 is on row
// 5 and test 3 on row 7.
int rowOf(int k) { return k + 4; }

// Question-file text of exactly size bytes.
std::string questionText(uint32_t size) {
  // Whole lines are added until the size is reached, then the surplus is cut, so the last line may
  // lack its end. For size 14 the loop makes two lines of 13 bytes each, and the cut leaves the
  // first line plus one "Q".
  std::string text;
  for (int n = 1; text.size() < size; ++n) text += "Question " + std::to_string(n) + "?\r\n";
  text.resize(size);
  return text;
}

// k chooses only the expected size; the name is passed separately and need not be the catalogue's
// spelling. An expected size of 0 with a change of -1 would turn into 4294967295 in the cast, so
// callers must rule that pair out.
void writeQuestionFile(int k, const std::string& name, int64_t sizeChange = 0) {
  WriteFileBytes(name, questionText(static_cast<uint32_t>(TestCatalogue[k].expectedSize + sizeChange)));
}

void writeAllQuestionFiles() {
  for (int k = 1; k <= TestCount; ++k) writeQuestionFile(k, TestCatalogue[k].questionFileName);
}

// A saved game that the resume accepts for any question file: the test
// stopped at its first question.
void writeSavedGameAtFirstQuestion(int16_t testSize, int16_t players) {
  // One line read and one section of one question agree with each other and need only the first
  // line of a question file, which is why no particular file content is required.
  RunState saved;
  saved.testSize = testSize;
  saved.questionNo = 1;
  saved.playerCount = players;
  saved.linesRead = 1;
  saved.sectionCount = 1;
  saved.sectionTitles[1] = "Opening";
  saved.sectionSizes[1] = 1;  // the question on screen, counted as the main loop counts it
  saveGame(saved);
}

// Checks that the text stands at (column, row) in the colour, blinking or
// not; names the first cell that differs.
void expectText(int column, int row, const std::string& text, int color, bool blink) {
  // The text is compared as a whole first; the loop then checks colour and blinking cell by cell.
  EXPECT_EQ(RowText(row, column, static_cast<int>(text.size())), text) << "row " << row;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = column + static_cast<int>(i);
    if (text[i] == ' ') continue;  // a blank shows no colour
    EXPECT_EQ(ForegroundAt(c, row), color) << "colour at column " << c << " of row " << row;
    EXPECT_EQ(BlinkAt(c, row), blink) << "blink at column " << c << " of row " << row;
  }
}

struct SetupMenu : ::testing::Test {
  // Declared first and therefore destroyed last, after the destructor body has closed the question
  // file that lies in this folder.
  ScopedTempDir dir;
  MemoryDisplay display;
  RunState rs;

  SetupMenu() {
    resetRunState(rs);
    // The colour the title screen leaves set.
    SetTextColor(Red);
  }
  // Also runs when a test closed the file itself or never opened one, so CloseTextFile has to
  // accept a file that is not open.
  ~SetupMenu() override { CloseTextFile(rs.questionFile); }

  bool select() { return selectTest(rs); }
};

TEST_F(SetupMenu, AllFilesPresentShowEveryTestAvailable) {
  writeAllQuestionFiles();
  display.type("3");
  ASSERT_TRUE(select());

  EXPECT_EQ(RowTrimmed(1), "");
  // Red is the colour set before the call, while the heading and the rows have their own colours.
  expectText(1, 2, "Please select test to run:", Red, false);
  EXPECT_EQ(RowTrimmed(3), "");
  const std::string heading = "#   Type of Test                          Available?         Saved?";
  expectText(1, 4, heading, Magenta, false);
  EXPECT_EQ(RowTrimmed(4), heading);
  // These columns follow from the heading's spacing: "Type of Test" fills columns 5 to 16, and 26
  // blanks put "Available?" at column 43.
  for (int column : {1, 5, 43, 62})
    EXPECT_NE(CellAt(column, 4).ch, ' ') << "a heading word starts at column " << column;
  for (int k = 1; k <= TestCount; ++k) {
    const int row = rowOf(k);
    expectText(1, row, TestCatalogue[k].label, Green, false);
    expectText(39, row, "       Yes", Green, false);
    expectText(SavedColumn, row, k <= 2 ? "N/A" : "None", Green, false);
    // The saved column starts at 63, so "N/A" ends at 63 + 3 - 1 = 65 and "None" at 66; anything
    // printed behind them would make the row longer.
    EXPECT_EQ(RowTrimmed(row).size(), static_cast<size_t>(k <= 2 ? 65 : 66)) << "row " << row;
  }
  EXPECT_EQ(RowTrimmed(12), "");
  expectText(1, SelectionRow, "Selection: 3", White, false);
  EXPECT_EQ(RowTrimmed(14), "") << "no resume question without a saved game";
  // The echoed digit is followed by a line end, which takes the cursor from row 13 to the start of
  // row 14.
  EXPECT_EQ(WhereY(), 14);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_TRUE(Screen().cursorVisible);

  EXPECT_EQ(rs.testSize, 200);
  ASSERT_GE(rs.questionFile.fd, 0);
  std::string rest;
  // ReadTextByte returns a negative value at the end, so the loop collects everything not yet
  // read. Equality with the whole file shows that the menu consumed none of it.
  for (int c; (c = ReadTextByte(rs.questionFile)) >= 0;) rest.push_back(static_cast<char>(c));
  EXPECT_EQ(rest, ReadFileBytes("Pur200.tes")) << "opened at its first line";
}

TEST_F(SetupMenu, AWrongSizeOrAMissingFileMakesItsTestUnavailable) {
  struct Case {
    const char* what;
    int64_t sizeChange;  // ignored when missing
    bool missing;
    const char* status;
  };
  const Case cases[] = {
      {"one byte too long", 1, false, "   File Was Modified"},
      {"one byte too short", -1, false, "   File Was Modified"},
      {"missing", 0, true, "    Not On Disk"},
  };
  constexpr int k = 4;  // the 400-question test
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One byte less than an empty file cannot be written, so this case is skipped if the catalogue
    // expects size 0.
    if (c.sizeChange < 0 && TestCatalogue[k].expectedSize == 0) continue;  // no shorter file
    ResetConsole();
    SetTextColor(Red);
    // Deletes everything in the current directory, so this may run only while that is the
    // temporary folder. It removes what the previous case left.
    for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e);
    writeAllQuestionFiles();
    if (c.missing)
      std::filesystem::remove(TestCatalogue[k].questionFileName);
    else
      writeQuestionFile(k, TestCatalogue[k].questionFileName, c.sizeChange);

    // The unavailable digit and every key but an available digit are ignored.
    display.type("4089a\x1b\r ");
    display.extendedKey(ScanF1);
    display.type("5");
    ASSERT_TRUE(select());
    EXPECT_EQ(display.keysLeft(), 0u);
    EXPECT_EQ(rs.testSize, 500);
    expectText(39, rowOf(k), c.status, Red, true);
    expectText(SavedColumn, rowOf(k), "None", Green, false);
    // The next row must stay green and available, so a status colour or blinking that leaked out
    // of row k would show here.
    expectText(1, rowOf(k + 1), TestCatalogue[k + 1].label, Green, false);
    expectText(39, rowOf(k + 1), "       Yes", Green, false);
    expectText(1, SelectionRow, "Selection: 5", White, false);
    // The next round deletes the files and opens one again through the same run state.
    CloseTextFile(rs.questionFile);
  }
}

TEST_F(SetupMenu, ASavedGameWithoutItsQuestionFileCannotBeResumed) {
  writeAllQuestionFiles();
  std::filesystem::remove("Pur500.tes");
  // The contents are never loaded, because digit 5 is refused; the file only has to be there for
  // the saved column to show "Yes".
  WriteFileBytes("Pur500.sav", std::string(SavedGameSize, '\0'));
  // If 5 were accepted, the test size would be 500 and the 3 would stay unread.
  display.type("53");
  ASSERT_TRUE(select());

  expectText(39, rowOf(5), "    Not On Disk", Red, true);
  expectText(SavedColumn, rowOf(5), "Yes", LightBlue, false);
  EXPECT_EQ(RowTrimmed(rowOf(5)).size(), 65u);
  expectText(SavedColumn, rowOf(6), "None", Green, false);
  EXPECT_EQ(rs.testSize, 200) << "the digit 5 is ignored";
  EXPECT_EQ(RowTrimmed(14), "");
  EXPECT_TRUE(FindFile("Pur500.sav").found);
}

TEST_F(SetupMenu, NamesOnDiskAreFoundWhateverTheirLetterCase) {
  writeAllQuestionFiles();
  std::filesystem::rename("Pur200.tes", "pur200.tes");
  std::filesystem::rename("Pur1000.tes", "PUR1000.TES");
  writeSavedGameAtFirstQuestion(200, 2);
  std::filesystem::rename("Pur200.sav", "pur200.SAV");
  // The n answers the resume question, which comes up because the saved game is found under its
  // changed spelling too.
  display.type("3n");
  ASSERT_TRUE(select());

  expectText(39, rowOf(3), "       Yes", Green, false);
  expectText(SavedColumn, rowOf(3), "Yes", LightBlue, false);
  expectText(39, rowOf(6), "       Yes", Green, false);
  EXPECT_EQ(rs.testSize, 200);
  ASSERT_GE(rs.questionFile.fd, 0) << "Pur200.tes opens the file spelt pur200.tes";
}

TEST_F(SetupMenu, TheResumeQuestionTakesEitherCaseAndEchoesNothing) {
  writeAllQuestionFiles();
  writeSavedGameAtFirstQuestion(200, 3);
  // The 3 picks the test, x is refused by the resume question, and Y accepts.
  display.type("3xY");
  ASSERT_TRUE(select());

  expectText(1, 14, "Do you wish to load the saved game? ", White, false);
  EXPECT_EQ(RowTrimmed(14), "Do you wish to load the saved game?");
  EXPECT_EQ(WhereY(), 14) << "no line end after the answer";
  // The question is 36 characters long with its closing blank, so an answer that is not echoed
  // leaves the cursor at column 37.
  EXPECT_EQ(WhereX(), 37);
  EXPECT_EQ(rs.testSize, 200);
  EXPECT_EQ(rs.playerCount, 3) << "the saved game was loaded";
  EXPECT_EQ(rs.sectionCount, 1);
  EXPECT_EQ(rs.sectionTitles[1], "Opening");
  EXPECT_FALSE(FindFile("Pur200.sav").found) << "resuming deletes the saved game";
  ASSERT_GE(rs.questionFile.fd, 0);
}

TEST_F(SetupMenu, ADeclinedSavedGameStaysOnDiskAndIsOfferedAgain) {
  writeAllQuestionFiles();
  writeSavedGameAtFirstQuestion(1000, 2);
  // Keeps the bytes from before the choice, so that declining can be shown to leave the file
  // unchanged, not merely present.
  const std::string saved = ReadFileBytes("Pur1000.sav");
  display.type("6n");
  ASSERT_TRUE(select());
  EXPECT_EQ(rs.testSize, 1000);
  EXPECT_EQ(rs.playerCount, 0) << "a new test: the player count is still to be asked";
  EXPECT_EQ(rs.questionNo, 0);
  ASSERT_GE(rs.questionFile.fd, 0);
  EXPECT_EQ(ReadFileBytes("Pur1000.sav"), saved);
  // Must come before the second selectTest, which opens the file into the same rs.
  CloseTextFile(rs.questionFile);

  ResetConsole();
  display.type("6n");
  ASSERT_TRUE(select());
  expectText(SavedColumn, rowOf(6), "Yes", LightBlue, false);
}

TEST_F(SetupMenu, TheHundredQuestionTestsNeverAskToResume) {
  writeAllQuestionFiles();
  // With files under all of these names on disk, a menu that looked for one of them would not show
  // "N/A" or would ask to resume.
  for (const char* name : {"PUR100M.sav", "PUR100F.sav", "Pur100.sav"}) WriteFileBytes(name, "x");
  // The two files differ in size, so the bytes read tell them apart.
  ASSERT_NE(TestCatalogue[1].expectedSize, TestCatalogue[2].expectedSize);
  for (const char* keys : {"1", "2"}) {
    SCOPED_TRACE(keys);
    ResetConsole();
    display.type(keys);
    ASSERT_TRUE(select());
    EXPECT_EQ(rs.testSize, 100);
    // Each version opens its own question file.
    ASSERT_GE(rs.questionFile.fd, 0);
    std::string read;
    for (int c; (c = ReadTextByte(rs.questionFile)) >= 0;) read.push_back(static_cast<char>(c));
    // Row digit and catalogue index are the same number: "2"[0] - '0' is 2, so the file of entry 2
    // is expected.
    EXPECT_EQ(read, ReadFileBytes(TestCatalogue[keys[0] - '0'].questionFileName));
    expectText(SavedColumn, rowOf(1), "N/A", Green, false);
    expectText(SavedColumn, rowOf(2), "N/A", Green, false);
    EXPECT_EQ(RowTrimmed(14), "");
    EXPECT_EQ(display.keysLeft(), 0u);
    CloseTextFile(rs.questionFile);
  }
}

TEST_F(SetupMenu, EscapeIsIgnoredWhileATestCanBeChosen) {
  writeAllQuestionFiles();
  // The literal is split because 7 is a hexadecimal digit and would otherwise become part of the
  // \x escape.
  display.type("\x1b" "7");
  ASSERT_TRUE(select());
  EXPECT_EQ(rs.testSize, 1500);
}

TEST_F(SetupMenu, WithoutAnyUsableQuestionFileEscapeLeavesTheMenu) {
  // Every file either missing or of the wrong size.
  writeQuestionFile(3, "Pur200.tes", 1);
  // 1 and 7 have no file and 3 has one of the wrong size, so all are ignored; so is Enter.
  display.type("13\r7");
  display.key(Key{KeyEscape, 0});
  EXPECT_FALSE(select());
  EXPECT_EQ(display.keysLeft(), 0u);

  // Reads the full 20 columns of the status field. "File Was Modified" with its three leading
  // blanks fills it exactly, and the shorter text must be followed by blanks.
  for (int k = 1; k <= TestCount; ++k)
    EXPECT_EQ(RowText(rowOf(k), 39, 20), k == 3 ? "   File Was Modified" : "    Not On Disk     ");
  EXPECT_EQ(RowTrimmed(SelectionRow), "Selection:") << "no digit echoed";
  const std::string hint = RowTrimmed(15);
  // Only the last part of the path is looked for, because the hint may drop the beginning of a
  // long folder name.
  const std::string folder = std::filesystem::path(dir.path()).filename().string();
  EXPECT_NE(hint.find(folder), std::string::npos) << hint;
  EXPECT_NE(hint.find("Pur*.tes"), std::string::npos) << hint;
  EXPECT_NE(hint.find("ESC"), std::string::npos) << hint;
  EXPECT_EQ(ForegroundAt(1, 15), LightRed);
  EXPECT_EQ(WhereY(), SelectionRow);
  // "Selection: " takes 11 columns, so the cursor waits at column 12 even though the hint stands
  // lower, on row 15.
  EXPECT_EQ(WhereX(), 12);
  EXPECT_LT(rs.questionFile.fd, 0);
}

TEST(SetupNoTestHint, FitsOneRowAndKeepsTheEndOfALongFolder) {
  struct Case {
    std::string folder;
    bool shortened;
  };
  // The fixed text takes 38 characters before the folder and 12 after it, which leaves 79 - 38 -
  // 12 = 29. A slash with 28 letters just fits; with 29 letters it is one too long.
  const Case cases[] = {
      {"/home/ann/games", false},
      {"/" + std::string(28, 'a'), false},
      {"/" + std::string(29, 'a'), true},
      {"/very/long/path/" + std::string(120, 'b') + "/sinometer", true},
  };
  for (const Case& c : cases) {
    const std::string hint = noTestHint(c.folder);
    EXPECT_LE(hint.size(), 79u) << c.folder;
    EXPECT_EQ(hint.rfind("No usable question file (Pur*.tes) in ", 0), 0u) << hint;
    const std::string end = ". ESC quits.";
    ASSERT_GE(hint.size(), end.size());
    EXPECT_EQ(hint.substr(hint.size() - end.size()), end) << hint;
    // Cuts out the folder as displayed, between the 38 characters of the opening and the closing
    // text.
    const std::string shown = hint.substr(38, hint.size() - 38 - end.size());
    if (c.shortened) {
      EXPECT_EQ(shown.substr(0, 3), "...") << hint;
      // What follows the three dots must be the end of the real folder, at most 26 characters if
      // the hint is to stay within 79.
      EXPECT_EQ(c.folder.substr(c.folder.size() - (shown.size() - 3)), shown.substr(3)) << hint;
    } else {
      EXPECT_EQ(shown, c.folder);
    }
  }
}

// Leaving the empty menu ends the program the normal way: the exit screen,
// then a white cleared screen and exit code 0.
TEST(SetupNoTestProgram, EscapeAtTheEmptyMenuEndsTheProgramThroughTheExitScreen) {
  // The folder stays empty, so every test is missing and the menu accepts only ESC.
  ScopedTempDir dir;
  MemoryDisplay display;
  display.type("\r" "3");  // the title screen's key, an ignored digit
  display.key(Key{KeyEscape, 0});
  display.type(" ");  // the exit screen's key
  EXPECT_EQ(runProgram("/notitle"), 0);
  // Each screen must take exactly its own keys; one that took too few or too many would shift the
  // rest.
  EXPECT_EQ(display.keysLeft(), 0u);
  EXPECT_FALSE(BreakHandlerInstalled());
  for (int row = 1; row <= NormalRows; ++row) EXPECT_EQ(RowTrimmed(row), "") << "row " << row;
  // The mask keeps the low four bits, the foreground colour, and ignores the background and
  // blinking.
  EXPECT_EQ(Screen().attr & 15, White);
  EXPECT_FALSE(FindFile("Pur200.tes").found);
}

}  // namespace
}  // namespace snm
