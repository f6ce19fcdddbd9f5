// Reading question entries: section lines, note blocks, the line count, and
// the end of the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colors.h"
#include "memory_console.h"
#include "runstate.h"
#include "testrun.h"
#include "testrun_test_support.h"

namespace snm {
namespace {

using snm::testing::CrLfLines;
using Strings = std::vector<std::string>;

// The run state rs, freshRun, openQuestionFile and readAllQuestions used below come from the base
// fixture.
class ReadQuestion : public snm::testing::QuestionFileTest {};

struct SectionCase {
  const char* name;
  Strings lines;
  std::string question;  // currentLine after one readQuestion
  int sectionCount;
  std::string title;  // of the current section
  int linesRead;
};

// Only the first line of an entry can be a section line, so a second one is taken as the question.
// The title starts at the third character whatever the second is, which turns ">Title" into
// "itle". After a section line that ends the file, the attempt to read the question still counts
// as a line, hence 2.
TEST_F(ReadQuestion, SectionLinesAndTheQuestionAfterThem) {
  const SectionCase cases[] = {
      {"blank after the >", {"> First section", "Question one?"}, "Question one?", 1,
       "First section", 2},
      {"no blank after the >", {">Title", "Q"}, "Q", 1, "itle", 2},
      {"a lone >", {">", "Q"}, "Q", 1, "", 2},
      {"> and one blank", {"> ", "Q"}, "Q", 1, "", 2},
      {"a second section line is a question", {"> A", ">B"}, ">B", 1, "A", 2},
      {"an empty line is a question", {"", "next"}, "", 1, "", 1},
      {"a > later in the line is no section", {"Is 3 > 2?"}, "Is 3 > 2?", 1, "", 1},
      {"a section line at the end of the file", {"> Last"}, "", 1, "Last", 2},
  };
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // rs belongs to the fixture and would otherwise carry the sections and line count of the case
    // before.
    freshRun();
    openQuestionFile(CrLfLines(c.lines));
    readQuestion(rs);
      EXPECT_EQ(rs.currentLine, c.question);
    EXPECT_EQ(rs.sectionCount, c.sectionCount);
    EXPECT_EQ(rs.sectionTitles[rs.sectionCount], c.title);
    // readQuestion opens the section but does not count the question; that is left to the caller.
    EXPECT_EQ(rs.sectionSizes[rs.sectionCount], 0);
    EXPECT_EQ(rs.linesRead, c.linesRead);
    // Nothing is written for a section line.
    EXPECT_EQ(RowTrimmed(1), "");
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
  }
}

// The title is cut from 300 characters to 253. That "Q" comes next shows the rest of the long line
// was passed over, not left behind as a question.
TEST_F(ReadQuestion, ATitleKeepsAtMost253Characters) {
  std::string longTitle(300, 't');
  openQuestionFile(CrLfLines({"> " + longTitle, "Q"}));
  readQuestion(rs);
  EXPECT_EQ(rs.sectionTitles[1], std::string(253, 't'));
  EXPECT_EQ(rs.currentLine, "Q");
}

// The first line end leaves row 3 empty, the notes take rows 4 and 5, and a further empty row 6
// puts the cursor on row 7. The second note does not begin with a star; holding one is enough to
// continue the block.
TEST_F(ReadQuestion, ANoteBlockIsWrittenInRedBetweenEmptyRows) {
  openQuestionFile(CrLfLines({"* Note one", "Still a note, it holds a *", "Question two?"}));
  GotoXY(1, 3);
  readQuestion(rs);
  EXPECT_EQ(rs.currentLine, "Question two?");
  EXPECT_EQ(rs.linesRead, 3);
  EXPECT_EQ(RowTrimmed(3), "");
  EXPECT_EQ(RowTrimmed(4), "* Note one");
  EXPECT_EQ(RowTrimmed(5), "Still a note, it holds a *");
  EXPECT_EQ(RowTrimmed(6), "");
  for (int column = 1; column <= 10; ++column) EXPECT_EQ(ForegroundAt(column, 4), Red);
  for (int column = 1; column <= 26; ++column) EXPECT_EQ(ForegroundAt(column, 5), Red);
  // The cursor stands below the closing empty row, in white.
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 7);
  EXPECT_EQ(Screen().attr & 15, White);
}

// The block ends at the first line without a star. That line has already been read by then, so it
// becomes the question, and "* next" stays unread: three lines in all.
TEST_F(ReadQuestion, AQuestionHoldingAStarAfterANoteBlockIsOneMoreNote) {
  openQuestionFile(CrLfLines({"* Note", "Do you like *stars*?", "Real question", "* next"}));
  readQuestion(rs);
  EXPECT_EQ(rs.currentLine, "Real question");
  EXPECT_EQ(rs.linesRead, 3);
  EXPECT_EQ(RowTrimmed(2), "* Note");
  EXPECT_EQ(RowTrimmed(3), "Do you like *stars*?");
  EXPECT_EQ(ForegroundAt(1, 3), Red);
  EXPECT_EQ(RowTrimmed(4), "");
  EXPECT_EQ(WhereY(), 5);
}

// A block opens only when the star is the line's first character. The unmoved cursor shows that
// not even the empty row before a block was written.
TEST_F(ReadQuestion, AStarInsideTheFirstLineStartsNoBlock) {
  openQuestionFile(CrLfLines({"Are you a * person?", "* note"}));
  readQuestion(rs);
  EXPECT_EQ(rs.currentLine, "Are you a * person?");
  EXPECT_EQ(RowTrimmed(1), "");
  EXPECT_EQ(WhereY(), 1);
}

// After a note block a line beginning with > is no longer taken as a section line, so the second
// entry ends with it as its question.
TEST_F(ReadQuestion, SectionLineNoteAndQuestionCountThreeLines) {
  openQuestionFile(CrLfLines({"Q1", "> Second", "* Read this first", ">Not a section", "Q3"}));
  readQuestion(rs);
  // Count Q1 as the question loop would, so that the 0 expected for section 2 is seen to be
  // separate from section 1's count.
  ++rs.sectionSizes[rs.sectionCount];
  readQuestion(rs);
  EXPECT_EQ(rs.linesRead, 1 + 3);
  EXPECT_EQ(rs.currentLine, ">Not a section");
  EXPECT_EQ(rs.sectionCount, 2);
  EXPECT_EQ(rs.sectionTitles[2], "Second");
  EXPECT_EQ(rs.sectionSizes[2], 0);
  EXPECT_EQ(RowTrimmed(2), "* Read this first");
}

// The block looks for a line without a star and meets the end of the file. That read gives an
// empty line and is counted, which makes linesRead 2 for a file of one line.
TEST_F(ReadQuestion, ANoteBlockAtTheEndOfTheFileIsFollowedByAnEmptyQuestion) {
  openQuestionFile(CrLfLines({"* the end *"}));
  readQuestion(rs);
  EXPECT_EQ(rs.currentLine, "");
  EXPECT_EQ(rs.linesRead, 2);
  EXPECT_TRUE(questionFileAtEnd(rs));
}

// Q1 opens section 1 with an empty title, so the first section line in the file becomes section 2.
TEST_F(ReadQuestion, QuestionsBeforeAnySectionLineAreCountedInAnUntitledSectionOne) {
  openQuestionFile(CrLfLines({"Q1", "Q2", "> Named", "Q3"}));
  Strings questions = readAllQuestions();
  EXPECT_EQ(questions, (Strings{"Q1", "Q2", "Q3"}));
  EXPECT_EQ(rs.sectionCount, 2);
  EXPECT_EQ(rs.sectionTitles[1], "");
  EXPECT_EQ(rs.sectionSizes[1], 2);
  EXPECT_EQ(rs.sectionTitles[2], "Named");
  EXPECT_EQ(rs.sectionSizes[2], 1);
}

TEST_F(ReadQuestion, ANoteBeforeAnySectionLineAlsoOpensSectionOne) {
  openQuestionFile(CrLfLines({"* welcome", "Q1"}));
  readQuestion(rs);
  EXPECT_EQ(rs.sectionCount, 1);
  EXPECT_EQ(rs.sectionTitles[1], "");
  EXPECT_EQ(rs.currentLine, "Q1");
}

// The cases hold raw bytes instead of lines because the line ends and the Ctrl-Z are what is
// tested.
struct EndCase {
  const char* name;
  std::string bytes;
  Strings questions;
};

// The end is looked for after each entry, not before the first, so even an empty file gives one
// question.
TEST_F(ReadQuestion, TheTestEndsWhereTheFileDoes) {
  // In the literals below, \x1A must not be followed by a hexadecimal digit, which would become
  // part of the escape; the Q behind it ends it.
  const EndCase cases[] = {
      {"last line ended by cr lf", "> S\r\nQ1\r\nQ2\r\n", {"Q1", "Q2"}},
      {"last line without a line end", "> S\r\nQ1\r\nQ2", {"Q1", "Q2"}},
      {"one more empty line asks an empty question", "> S\r\nQ1\r\n\r\n", {"Q1", ""}},
      {"ctrl-z mid-line ends with the question it stands on", "> S\r\nQ1\r\nQ2\x1AQ3\r\nQ4\r\n",
       {"Q1", "Q2"}},
      {"ctrl-z at a line start ends with the question before", "> S\r\nQ1\r\n\x1AQ2\r\n", {"Q1"}},
      {"an empty file shows one empty question", "", {""}},
      {"lines ended by line feeds alone are one question", "Q1\nQ2\nQ3\n", {"Q1\nQ2\nQ3\n"}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshRun();
    openQuestionFile(c.bytes);
    EXPECT_EQ(readAllQuestions(), c.questions);
  }
}

// --- Limits of the run state ------------------------------------------------

// A section line and n questions "s.q" for each section s.
std::string Sections(int sections, int questionsEach) {
  // Sections(1, 2) gives the lines "> S1", "1.1" and "1.2". The numbers in each question tell a
  // test exactly where reading stopped.
  std::string bytes;
  for (int s = 1; s <= sections; ++s) {
    bytes += "> S" + std::to_string(s) + "\r\n";
    for (int q = 1; q <= questionsEach; ++q)
      bytes += std::to_string(s) + "." + std::to_string(q) + "\r\n";
  }
  return bytes;
}

// Titles and sizes are stored from entry 1, so the fortieth section uses entry 40.
TEST_F(ReadQuestion, FortySectionsUseEveryEntry) {
  openQuestionFile(Sections(40, 2));
  Strings questions = readAllQuestions();
  EXPECT_EQ(questions.size(), 80u);
  EXPECT_EQ(rs.sectionCount, 40);
  for (int s = 1; s <= 40; ++s) {
    EXPECT_EQ(rs.sectionTitles[s], "S" + std::to_string(s)) << "section " << s;
    EXPECT_EQ(rs.sectionSizes[s], 2) << "section " << s;
  }
}

TEST_F(ReadQuestion, AFortyFirstSectionLineIsTakenInPassingAndItsQuestionsCountInSection40) {
  openQuestionFile(Sections(42, 2));
  Strings questions = readAllQuestions();
  EXPECT_EQ(questions.size(), 84u);
  EXPECT_EQ(questions.back(), "42.2");
  EXPECT_EQ(rs.sectionCount, 40);
  EXPECT_EQ(rs.sectionTitles[40], "S40");
  EXPECT_EQ(rs.sectionSizes[40], 6);
  EXPECT_EQ(rs.linesRead, 42 * 3);
  // The table's unused entry 0 was never written.
  EXPECT_EQ(rs.sectionSizes[0], 0);
}

// Q0 takes entry 1, so S1 goes to entry 2 and S39 to entry 40. S40 finds no entry left, and its
// one question is added to that of S39.
TEST_F(ReadQuestion, AnUntitledSectionOneLeavesRoomForOnly39SectionLines) {
  openQuestionFile("Q0\r\n" + Sections(40, 1));
  Strings questions = readAllQuestions();
  EXPECT_EQ(questions.size(), 41u);
  EXPECT_EQ(rs.sectionCount, 40);
  EXPECT_EQ(rs.sectionTitles[40], "S39");
  EXPECT_EQ(rs.sectionSizes[40], 2);
}

// 255 is the largest count 8 bits can hold, and the question after the next section line starts a
// new count.
TEST_F(ReadQuestion, ASectionOf255QuestionsIsRead) {
  openQuestionFile(Sections(1, 255) + "> Next\r\nlast\r\n");
  Strings questions = readAllQuestions();
  EXPECT_EQ(questions.size(), 256u);
  EXPECT_EQ(rs.sectionSizes[1], 255);
  EXPECT_EQ(rs.sectionSizes[2], 1);
}

// The limit applies to each section by itself: the titled case shows one question of "Intro" and
// 255 of the next section before it stops.
TEST_F(ReadQuestion, A256thQuestionInOneSectionStopsTheProgramNamingTheFile) {
  std::string untitled;
  for (int i = 0; i < 256; ++i) untitled += "q\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    int questionsShown;
  } cases[] = {
      {"in a titled section", "> Intro\r\nq\r\n" + Sections(1, 256), 1 + 255},
      {"in the untitled first section", untitled, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshRun();
    // The file gets a name of its own so that the message can be checked for it.
    openQuestionFile(c.bytes, "Pur400.tes");
    try {
      readAllQuestions();
      // Reached only if no ProgramExit was thrown, which means the limit was not enforced.
      ADD_FAILURE() << "the 256th question was read";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, ErrInvalidQuestionFile);
      EXPECT_NE(e.message.find("Pur400.tes"), std::string::npos) << e.message;
      EXPECT_NE(e.message.find("more than 255 questions"), std::string::npos) << e.message;
      EXPECT_EQ(e.message.find('\n'), std::string::npos) << e.message;
    }
    // The program stops before the question is shown: every count stayed
    // within its 8 bits.
    EXPECT_EQ(rs.questionNo, c.questionsShown);
    EXPECT_EQ(rs.sectionSizes[rs.sectionCount], 255);
  }
}

// The first 39 sections hold 39 * 250 = 9750 questions, so number 9997 is the 247th of section 40
// and the last three are never asked.
TEST_F(ReadQuestion, TheTestEndsAfterQuestion9997) {
  // 40 sections of 250 questions: 10000 questions, each section within 255.
  openQuestionFile(Sections(40, 250));
  Strings questions = readAllQuestions();
  EXPECT_EQ(questions.size(), 9997u);
  EXPECT_EQ(rs.questionNo, 9997);
  EXPECT_EQ(questions.back(), "40.247");
  int total = 0;
  for (int s = 1; s <= 40; ++s) total += rs.sectionSizes[s];
  EXPECT_EQ(total, 9997);
}

TEST_F(ReadQuestion, TheFileReadsAsEndedAfterLine32767) {
  // One question, then a note block that runs past line 32767.
  Strings lines = {"> S", "first"};
  for (int i = 0; i < 32800; ++i) lines.push_back("* note");
  lines.push_back("never read");
  openQuestionFile(CrLfLines(lines));
  Strings questions = readAllQuestions();
  EXPECT_EQ(questions, (Strings{"first", ""}));
  EXPECT_EQ(rs.linesRead, 32767);
  // Reading on stays at the limit: the count never wraps.
  readQuestion(rs);
  EXPECT_EQ(rs.linesRead, 32767);
  EXPECT_EQ(rs.currentLine, "");
}

TEST_F(ReadQuestion, AFileOfExactly32767LinesIsReadToItsLastLine) {
  Strings lines = {"> S", "first"};
  while (lines.size() < 32766) lines.push_back("* note");
  lines.push_back("last");
  openQuestionFile(CrLfLines(lines));
  Strings questions = readAllQuestions();
  EXPECT_EQ(questions, (Strings{"first", "last"}));
  EXPECT_EQ(rs.linesRead, 32767);
}

}  // namespace
}  // namespace snm
