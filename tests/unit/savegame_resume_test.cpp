// Saving a test and resuming it ends with the same section sizes and YES
// counts as the same answers given without a break. The questions are read,
// shown and answered by the real question loop steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "memory_console.h"
#include "runstate.h"
#include "savegame.h"
#include "test_support.h"
#include "testrun.h"

namespace snm {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Nine questions in three sections, with note blocks before question 3 and
// before question 4, the first of section 2.
const char* const QuestionLines[] = {
    "> First section",
    "Question one?",
    "Question two?",
    "* A note before question three",
    "Question three?",
    "> Second section",
    "* A note before the second section's first question",
    "Question four?",
    "Question five?",
    "Question six?",
    "Question seven?",
    "> Third section",
    "Question eight?",
    "Question nine?",
};

// The answers of players 1, 2 and 3 to questions 1 to 9.
const char* const Answers[] = {"YNY", "NNY", "YYN", "NYY", "YYY", "NNN", "YNN", "NYN", "YYY"};
constexpr int QuestionCount = 9;
constexpr int Players = 3;

struct Outcome {
  int16_t questionNo = 0;
  int16_t linesRead = 0;
  uint8_t sectionCount = 0;
  std::vector<int> sectionSizes;
  std::vector<std::vector<int>> yesCounts;  // by player, then section
  std::vector<std::string> titles;
};

Outcome outcomeOf(const RunState& rs) {
  Outcome o;
  o.questionNo = rs.questionNo;
  o.linesRead = rs.linesRead;
  o.sectionCount = rs.sectionCount;
  for (int s = 1; s <= rs.sectionCount; ++s) {
    o.sectionSizes.push_back(rs.sectionSizes[s]);
    o.titles.push_back(rs.sectionTitles[s]);
  }
  for (int p = 1; p <= Players; ++p) {
    o.yesCounts.emplace_back();
    for (int s = 1; s <= rs.sectionCount; ++s) o.yesCounts.back().push_back(rs.yesCounts[p][s]);
  }
  return o;
}

struct SavegameResume : ::testing::Test {
  ScopedTempDir dir;
  MemoryDisplay display;
  RunState rs;

  SavegameResume() {
    std::string text;
    for (const char* line : QuestionLines) text += std::string(line) + "\r\n";
    WriteFileBytes("Pur200.tes", text);
  }
  ~SavegameResume() override { CloseTextFile(rs.questionFile); }

  // The player options of every run: standard keys, answers shown.
  void standardOptions() {
    rs.hideAnswers = false;
    for (int p = 1; p <= Players; ++p) {
      rs.yesKeys[p] = 'Y';
      rs.noKeys[p] = 'N';
    }
    rs.saveKey = 'S';
  }

  void newTest() {
    resetRunState(rs);
    rs.testSize = 200;
    rs.playerCount = Players;
    standardOptions();
    OpenTextFile(rs.questionFile, "Pur200.tes");
  }

  void resumedTest() {
    resetRunState(rs);
    rs.testSize = 200;
    loadGame(rs);
    standardOptions();
  }

  // The question loop as the main loop runs it, until the file ends or a
  // mark ends the test; the question file is closed after it.
  void askQuestions() {
    snm::askQuestions(rs);
    CloseTextFile(rs.questionFile);
  }

  void typeAnswers(int from, int to) {
    for (int q = from; q <= to; ++q) display.type(Answers[q - 1]);
  }
};

bool screenShows(const std::string& text) {
  for (int row = 1; row <= NormalRows; ++row)
    if (RowText(row).find(text) != std::string::npos) return true;
  return false;
}

TEST_F(SavegameResume, ASavedAndResumedTestEndsAsAnUninterruptedOne) {
  newTest();
  typeAnswers(1, QuestionCount);
  askQuestions();
  ASSERT_EQ(display.keysLeft(), 0u);
  const Outcome uninterrupted = outcomeOf(rs);
  ASSERT_EQ(uninterrupted.questionNo, QuestionCount);
  ASSERT_EQ(uninterrupted.sectionCount, 3);

  struct Case {
    const char* what;
    std::vector<int> savedAt;  // questions at which player 1 saves
  };
  const Case cases[] = {
      {"at question 1", {1}},
      {"at the first question of a new section", {4}},
      {"in the middle of a section", {6}},
      {"at the last question", {9}},
      {"twice, the second time after resuming", {3, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    newTest();
    int next = 1;
    for (int savedAt : c.savedAt) {
      typeAnswers(next, savedAt - 1);
      display.type("S");
      askQuestions();
      ASSERT_EQ(rs.questionNo, SavedMark);
      ASSERT_EQ(display.keysLeft(), 0u);
      ASSERT_TRUE(FindFile("Pur200.sav").found);

      ResetConsole();
      resumedTest();
      EXPECT_FALSE(FindFile("Pur200.sav").found);
      EXPECT_EQ(rs.questionNo, savedAt - 1);
      EXPECT_EQ(rs.playerCount, Players);
      next = savedAt;
    }
    typeAnswers(next, QuestionCount);
    askQuestions();
    EXPECT_EQ(display.keysLeft(), 0u);
    const Outcome resumed = outcomeOf(rs);
    EXPECT_EQ(resumed.questionNo, uninterrupted.questionNo);
    EXPECT_EQ(resumed.linesRead, uninterrupted.linesRead);
    EXPECT_EQ(resumed.sectionCount, uninterrupted.sectionCount);
    EXPECT_EQ(resumed.sectionSizes, uninterrupted.sectionSizes);
    EXPECT_EQ(resumed.yesCounts, uninterrupted.yesCounts);
    EXPECT_EQ(resumed.titles, uninterrupted.titles);
  }
}

TEST_F(SavegameResume, TheSavedQuestionIsAskedAgainWithItsNumberAndWithoutItsNote) {
  newTest();
  typeAnswers(1, 3);
  display.type("S");
  askQuestions();
  ASSERT_EQ(rs.questionNo, SavedMark);
  ASSERT_TRUE(screenShows("A note before the second section's first question"));

  ResetConsole();
  resumedTest();
  EXPECT_EQ(rs.sectionCount, 2);
  EXPECT_EQ(rs.sectionTitles[2], "Second section");
  EXPECT_EQ(rs.sectionSizes[2], 0) << "no question of section 2 was asked before";
  display.type(Answers[3]);
  readQuestion(rs);
  EXPECT_EQ(rs.currentLine, "Question four?");
  showQuestion(rs);
  EXPECT_EQ(RowTrimmed(1), "4. Question four?");
  ++rs.sectionSizes[rs.sectionCount];
  collectAnswers(rs);
  EXPECT_FALSE(screenShows("A note before")) << "the note is not shown again";
  EXPECT_EQ(rs.sectionCount, 2) << "the section line is not read again";
  EXPECT_EQ(rs.sectionSizes[2], 1);
}

}  // namespace
}  // namespace snm
