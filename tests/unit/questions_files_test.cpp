// The seven shipped question files, read byte by byte and then with the
// game's own reader on the in-memory console, as the question loop reads
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "files.h"
#include "memory_console.h"
#include "question_file_sizes.h"
#include "runstate.h"
#include "testrun.h"

namespace snm {
namespace {

struct ShippedFile {
  const char* name;
  int questions;          // the test's nominal size
  uint32_t expectedSize;  // the size the test menu accepts
};

constexpr ShippedFile ShippedFiles[] = {
    {"Pur100M.tes", 100, SizePur100M}, {"Pur100F.tes", 100, SizePur100F},
    {"Pur200.tes", 200, SizePur200},   {"Pur400.tes", 400, SizePur400},
    {"Pur500.tes", 500, SizePur500},   {"Pur1000.tes", 1000, SizePur1000},
    {"Pur1500.tes", 1500, SizePur1500},
};

// In every test; each test ends on one of them.
const std::set<std::string> CoreSections = {"Romance and Dating", "Kissing and Flirting", "Parties",
                                            "Drinking", "Secrets and Confessions"};

constexpr size_t LongestLine = 160;
constexpr size_t LongestTitle = 40;  // clear of the breakdown's counts column
constexpr int MostSectionQuestions = 255;
constexpr int BreakdownPageRows = 20;
// A guard against a reader that never reports the end of the file.
constexpr int ReadLimit = 5000;

std::string pathOf(const ShippedFile& f) { return std::string(SNM_QUESTIONS_DIR) + "/" + f.name; }

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines between CR LF line ends; rest holds whatever follows the last
// CR LF.
std::vector<std::string> crLfLines(const std::string& bytes, std::string& rest) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  rest = bytes.substr(start);
  return lines;
}

// What the question loop sees of one file.
struct ReadBack {
  std::vector<std::string> questions;
  std::vector<std::string> titles;
  std::vector<int> sectionSizes;  // counted here, wider than the run state's
  int sectionCount = 0;
  int firstEntryLines = 0;        // linesRead after the first entry
  std::vector<std::string> firstNoteRows;  // screen rows 2.. after it, red
  bool blankAfterNotes = false;
  std::string failure;            // a stop of the program, if any
};

// readQuestion and questionFileAtEnd in the main loop's order, each
// question counted in its section as the loop counts it.
ReadBack readLikeTheGame(const ShippedFile& f) {
  ReadBack back;
  MemoryDisplay display;
  RunState rs;
  resetRunState(rs);
  back.sectionSizes.assign(MaxSections + 1, 0);
  try {
    OpenTextFile(rs.questionFile, pathOf(f));
    int reads = 0;
    do {
      readQuestion(rs);
      if (reads == 0) {
        back.firstEntryLines = rs.linesRead;
        // The block starts below the empty line that readQuestion writes
        // first, one screen row per note line.
        for (int row = 2; row <= 25 && !RowTrimmed(row).empty() && ForegroundAt(1, row) == Red;
             ++row)
          back.firstNoteRows.push_back(RowTrimmed(row));
        int after = 2 + static_cast<int>(back.firstNoteRows.size());
        back.blankAfterNotes = after <= 25 && RowTrimmed(after).empty();
      }
      back.questions.push_back(rs.currentLine);
      ++rs.questionNo;
      ++rs.sectionSizes[rs.sectionCount];
      ++back.sectionSizes[rs.sectionCount];
    } while (!questionFileAtEnd(rs) && ++reads < ReadLimit);
  } catch (const ProgramExit& stop) {
    back.failure = stop.message;
  }
  back.sectionCount = rs.sectionCount;
  for (int s = 1; s <= rs.sectionCount; ++s) back.titles.push_back(rs.sectionTitles[s]);
  CloseTextFile(rs.questionFile);
  return back;
}

TEST(QuestionsFiles, EachFileHasTheSizeTheMenuExpects) {
  for (const auto& f : ShippedFiles) {
    SCOPED_TRACE(f.name);
    std::string bytes = fileBytes(pathOf(f));
    ASSERT_FALSE(bytes.empty()) << "missing or empty";
    EXPECT_EQ(bytes.size(), f.expectedSize);
  }
}

TEST(QuestionsFiles, EveryLineIsPlainTextEndedByCrLfWithNothingAfterTheLast) {
  for (const auto& f : ShippedFiles) {
    SCOPED_TRACE(f.name);
    std::string rest;
    std::vector<std::string> lines = crLfLines(fileBytes(pathOf(f)), rest);
    ASSERT_FALSE(lines.empty());
    // An extra line end would be one more, empty, question; a Ctrl-Z would
    // end the file early.
    EXPECT_EQ(rest, "") << "bytes after the last line end";
    for (size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      EXPECT_LE(line.size(), LongestLine) << "line " << n + 1;
      EXPECT_FALSE(line.empty()) << "line " << n + 1 << " is empty";
      for (unsigned char c : line)
        if (c < 32 || c > 126) {
          ADD_FAILURE() << "line " << n + 1 << " holds byte " << int(c);
          break;
        }
    }
  }
}

TEST(QuestionsFiles, TheGameReadsTheNominalNumberOfQuestionsInValidSections) {
  for (const auto& f : ShippedFiles) {
    SCOPED_TRACE(f.name);
    ReadBack back = readLikeTheGame(f);
    ASSERT_EQ(back.failure, "");
    EXPECT_EQ(static_cast<int>(back.questions.size()), f.questions);

    EXPECT_GE(back.sectionCount, 1);
    EXPECT_LE(back.sectionCount, MaxSections);
    // Exactly one full page would leave the breakdown's second page empty.
    EXPECT_NE(back.sectionCount, BreakdownPageRows);
    if (f.questions == 1500) {
      EXPECT_GT(back.sectionCount, BreakdownPageRows);
    }
    for (int s = 1; s <= back.sectionCount; ++s) {
      EXPECT_GE(back.sectionSizes[s], 1) << "section " << s;
      EXPECT_LE(back.sectionSizes[s], MostSectionQuestions) << "section " << s;
    }
    for (size_t s = 0; s < back.titles.size(); ++s) {
      EXPECT_FALSE(back.titles[s].empty()) << "section " << s + 1;
      EXPECT_LE(back.titles[s].size(), LongestTitle) << "section " << s + 1 << ": " << back.titles[s];
    }
  }
}

TEST(QuestionsFiles, NoQuestionIsEmptyOrAppearsTwiceInAFile) {
  for (const auto& f : ShippedFiles) {
    SCOPED_TRACE(f.name);
    ReadBack back = readLikeTheGame(f);
    ASSERT_EQ(back.failure, "");
    std::set<std::string> seen;
    for (size_t n = 0; n < back.questions.size(); ++n) {
      const std::string& q = back.questions[n];
      EXPECT_FALSE(q.empty()) << "question " << n + 1;
      EXPECT_EQ(q.find('*'), std::string::npos) << "question " << n + 1 << ": " << q;
      EXPECT_TRUE(seen.insert(q).second) << "question " << n + 1 << " repeats: " << q;
    }
  }
}

TEST(QuestionsFiles, TheFirstEntryOpensWithASectionLineAndANoteBlockOnScreen) {
  for (const auto& f : ShippedFiles) {
    SCOPED_TRACE(f.name);
    std::string rest;
    std::vector<std::string> lines = crLfLines(fileBytes(pathOf(f)), rest);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 2), "> ");
    EXPECT_EQ(lines[1].substr(0, 1), "*");

    ReadBack back = readLikeTheGame(f);
    ASSERT_EQ(back.failure, "");
    ASSERT_GE(back.titles.size(), 1u);
    EXPECT_EQ(back.titles[0], lines[0].substr(2));
    // The section line, two or three note lines and the question.
    EXPECT_GE(back.firstEntryLines, 4);
    EXPECT_LE(back.firstEntryLines, 5);
    int notes = back.firstEntryLines - 2;
    ASSERT_EQ(static_cast<int>(back.firstNoteRows.size()), notes);
    for (int n = 0; n < notes; ++n) EXPECT_EQ(back.firstNoteRows[n], lines[1 + n]);
    EXPECT_TRUE(back.blankAfterNotes);
    EXPECT_EQ(back.questions[0], lines[back.firstEntryLines - 1]);
  }
}

// A note block reads the same on every row: each of its lines, the first
// included, opens with "* " and closes with " *". The closing star keeps the
// line inside the block, since every line holding a "*" continues it.
TEST(QuestionsFiles, EveryNoteLineOpensAndClosesWithAStar) {
  for (const auto& f : ShippedFiles) {
    SCOPED_TRACE(f.name);
    std::string rest;
    std::vector<std::string> lines = crLfLines(fileBytes(pathOf(f)), rest);
    int notes = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      if (line.find('*') == std::string::npos) continue;
      ++notes;
      ASSERT_GE(line.size(), 4u) << "line " << n + 1;
      EXPECT_EQ(line.substr(0, 2), "* ") << "line " << n + 1 << ": " << line;
      EXPECT_EQ(line.substr(line.size() - 2), " *") << "line " << n + 1 << ": " << line;
    }
    EXPECT_GE(notes, 2);
  }
}

TEST(QuestionsFiles, TheMaleAndFemaleTestsShareSectionsAndDifferInAFewWordings) {
  ReadBack male = readLikeTheGame(ShippedFiles[0]);
  ReadBack female = readLikeTheGame(ShippedFiles[1]);
  ASSERT_EQ(male.failure, "");
  ASSERT_EQ(female.failure, "");
  EXPECT_EQ(male.titles, female.titles);
  EXPECT_EQ(male.sectionSizes, female.sectionSizes);
  ASSERT_EQ(male.questions.size(), female.questions.size());
  size_t differ = 0;
  for (size_t n = 0; n < male.questions.size(); ++n) differ += male.questions[n] != female.questions[n];
  EXPECT_GE(differ, 1u);
  EXPECT_LT(differ, male.questions.size() / 2);
}

TEST(QuestionsFiles, EachTestHasItsOwnOrderOfSections) {
  std::set<std::vector<std::string>> orders;
  for (const auto& f : ShippedFiles) {
    if (std::string(f.name) == "Pur100F.tes") continue;  // the male test's twin
    SCOPED_TRACE(f.name);
    ReadBack back = readLikeTheGame(f);
    ASSERT_EQ(back.failure, "");
    EXPECT_TRUE(orders.insert(back.titles).second);
  }
}

TEST(QuestionsFiles, EveryTestHoldsTheCoreSectionsAndEndsOnOne) {
  for (const auto& f : ShippedFiles) {
    SCOPED_TRACE(f.name);
    ReadBack back = readLikeTheGame(f);
    ASSERT_EQ(back.failure, "");
    ASSERT_FALSE(back.titles.empty());
    for (const std::string& core : CoreSections)
      EXPECT_EQ(std::count(back.titles.begin(), back.titles.end(), core), 1) << core;
    EXPECT_EQ(CoreSections.count(back.titles.back()), 1u) << "ends on " << back.titles.back();
  }
}

// The questions every one of the seven tests asks: the milestones.
std::set<std::string> askedByEveryTest() {
  std::map<std::string, int> tests;
  for (const auto& f : ShippedFiles) {
    std::set<std::string> once;
    for (const std::string& q : readLikeTheGame(f).questions) once.insert(q);
    for (const std::string& q : once) ++tests[q];
  }
  std::set<std::string> all;
  for (const auto& [q, n] : tests)
    if (n == static_cast<int>(std::size(ShippedFiles))) all.insert(q);
  return all;
}

// Each section's questions, by the section sizes the game counted.
std::vector<std::vector<std::string>> sectionsOf(const ReadBack& back) {
  std::vector<std::vector<std::string>> sections;
  size_t at = 0;
  for (int s = 1; s <= back.sectionCount; ++s) {
    const size_t size = back.sectionSizes[s];
    if (at + size > back.questions.size()) break;
    sections.emplace_back(back.questions.begin() + at, back.questions.begin() + at + size);
    at += size;
  }
  return sections;
}

// A group that takes the 100-question test one night and the 200 the next
// hears nothing twice but the milestones: the two 100s (which share all but
// their gendered wordings), the 200, the 400 and the 500 have no other
// question in common. The 1000 and the 1500 hold questions of all of them.
TEST(QuestionsFiles, TheHundredsAndThe200400And500ShareOnlyTheMilestones) {
  const std::set<std::string> milestones = askedByEveryTest();
  const std::vector<std::vector<int>> groups = {{0, 1}, {2}, {3}, {4}};
  std::map<std::string, std::string> askedIn;
  for (const auto& group : groups)
    for (int k : group) {
      const ShippedFile& f = ShippedFiles[k];
      SCOPED_TRACE(f.name);
      ReadBack back = readLikeTheGame(f);
      ASSERT_EQ(back.failure, "");
      const std::string owner = ShippedFiles[group[0]].name;
      for (const std::string& q : back.questions) {
        if (milestones.count(q)) continue;
        auto [at, fresh] = askedIn.emplace(q, owner);
        EXPECT_TRUE(fresh || at->second == owner) << q << " is also in " << at->second;
      }
    }
  std::set<std::string> longest;
  for (const std::string& q : readLikeTheGame(ShippedFiles[6]).questions) longest.insert(q);
  size_t inLongest = 0;
  for (const auto& [q, owner] : askedIn) inLongest += longest.count(q);
  // All but the gendered wordings of the 100s.
  EXPECT_GT(inLongest, askedIn.size() * 9 / 10);
}

// The milestones (been on a date, been kissed, been drunk) open the core
// sections they belong to, in the same order in every test, and every test
// opens on them; a wilder one that a section climbs to stands just before
// the section's last question, in every test the same.
TEST(QuestionsFiles, TheMilestonesOpenTheCoreSectionsOfEveryTest) {
  const std::set<std::string> milestones = askedByEveryTest();
  EXPECT_GE(milestones.size(), CoreSections.size() * 3);
  std::map<std::string, std::vector<std::string>> opening;  // by section title
  for (const auto& f : ShippedFiles) {
    SCOPED_TRACE(f.name);
    ReadBack back = readLikeTheGame(f);
    ASSERT_EQ(back.failure, "");
    const auto sections = sectionsOf(back);
    ASSERT_EQ(sections.size(), back.titles.size());
    EXPECT_EQ(milestones.count(back.questions.front()), 1u) << "opens on " << back.questions.front();
    for (size_t k = 0; k < sections.size(); ++k) {
      const auto& qs = sections[k];
      size_t run = 0;
      while (run < qs.size() && milestones.count(qs[run])) ++run;
      // After the opening run, one milestone at most, climbed to: it stands
      // among the section's own questions, never on its last line.
      std::vector<std::string> later;
      for (size_t n = run; n < qs.size(); ++n)
        if (milestones.count(qs[n])) later.push_back(qs[n]);
      EXPECT_LE(later.size(), 1u) << back.titles[k];
      EXPECT_EQ(milestones.count(qs.back()), run == qs.size() ? 1u : 0u) << back.titles[k];
      if (!later.empty()) {
        EXPECT_GT(std::find(qs.begin(), qs.end(), later[0]) - qs.begin(), static_cast<std::ptrdiff_t>(run))
            << back.titles[k] << ": " << later[0] << " stands next to the opening ones";
      }
      EXPECT_EQ(run > 0, CoreSections.count(back.titles[k]) == 1) << back.titles[k];
      std::vector<std::string> runOf(qs.begin(), qs.begin() + run);
      runOf.insert(runOf.end(), later.begin(), later.end());
      auto [at, fresh] = opening.emplace(back.titles[k], runOf);
      EXPECT_TRUE(fresh || at->second == runOf) << back.titles[k];
    }
  }
}

// Every test ends on a closer of its own: no two tests end on the same
// line, the two 100s excepted, which are one test in two wordings.
TEST(QuestionsFiles, EveryTestEndsOnItsOwnLastLine) {
  std::map<std::string, std::string> endedBy;
  for (const auto& f : ShippedFiles) {
    SCOPED_TRACE(f.name);
    ReadBack back = readLikeTheGame(f);
    ASSERT_EQ(back.failure, "");
    ASSERT_FALSE(back.questions.empty());
    const std::string owner = std::string(f.name) == "Pur100F.tes" ? "Pur100M.tes" : f.name;
    auto [at, fresh] = endedBy.emplace(back.questions.back(), owner);
    EXPECT_TRUE(fresh || at->second == owner) << back.questions.back() << " also ends " << at->second;
  }
}

// The male and female tests differ in at least a third of their lines, in
// every section, each pair a wording of the same question for the other sex.
TEST(QuestionsFiles, EverySectionOfTheHundredsHoldsGenderedPairs) {
  constexpr size_t LeastPairs = 34;
  constexpr size_t SectionPairs = 3;
  ReadBack male = readLikeTheGame(ShippedFiles[0]);
  ReadBack female = readLikeTheGame(ShippedFiles[1]);
  ASSERT_EQ(male.failure, "");
  ASSERT_EQ(female.failure, "");
  ASSERT_EQ(male.sectionSizes, female.sectionSizes);
  const auto m = sectionsOf(male), w = sectionsOf(female);
  ASSERT_EQ(m.size(), male.titles.size());
  size_t pairs = 0;
  for (size_t k = 0; k < m.size(); ++k) {
    size_t differ = 0;
    for (size_t n = 0; n < m[k].size(); ++n) differ += m[k][n] != w[k][n];
    EXPECT_GE(differ, SectionPairs) << male.titles[k];
    pairs += differ;
  }
  EXPECT_GE(pairs, LeastPairs);
}

}  // namespace
}  // namespace snm
