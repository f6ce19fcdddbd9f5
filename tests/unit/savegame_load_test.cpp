// Loading a saved game: the fields restored, the question file positioned,
// the saved file deleted; and saved games that cannot be resumed, which stop
// the program and stay on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "linereader.h"
#include "memory_console.h"
#include "runstate.h"
#include "savegame.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::StopOf;
using testing::WriteFileBytes;


void putInt16(std::string& bytes, size_t offset, int value) {
  const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
  bytes.at(offset) = static_cast<char>(v & 0xFF);
  bytes.at(offset + 1) = static_cast<char>(v >> 8);
}

size_t yesOffset(int p, int s) { return 8 + 80 * static_cast<size_t>(p - 1) + 2 * static_cast<size_t>(s - 1); }

constexpr int QuestionFileLines = 12;

std::string questionFileText() {
  std::string text;
  for (int n = 1; n <= QuestionFileLines; ++n) text += "Line " + std::to_string(n) + "\r\n";
  return text;
}

// Two players of the 200-question test saved at question 5, the sixth line,
// the second question of section 2.
std::string validRecord() {
  RunState saved;
  saved.testSize = 200;
  saved.questionNo = 5;
  saved.playerCount = 2;
  saved.linesRead = 6;
  saved.sectionCount = 2;
  saved.yesCounts[1][1] = 2;
  saved.yesCounts[2][1] = 3;
  saved.yesCounts[1][2] = 1;
  saved.sectionTitles[1] = "One";
  saved.sectionTitles[2] = "Two";
  saved.sectionSizes[1] = 3;
  saved.sectionSizes[2] = 2;  // question 5 counted
  saveGame(saved);
  std::string bytes = ReadFileBytes("Pur200.sav");
  std::filesystem::remove("Pur200.sav");
  return bytes;
}

struct SavegameLoad : ::testing::Test {
  ScopedTempDir dir;
  MemoryDisplay display;
  RunState rs;

  SavegameLoad() {
    resetRunState(rs);
    WriteFileBytes("Pur200.tes", questionFileText());
  }
  ~SavegameLoad() override { CloseTextFile(rs.questionFile); }

  void load(int16_t testSize = 200) {
    rs.testSize = testSize;
    loadGame(rs);
  }
};

TEST_F(SavegameLoad, RestoresTheFieldsDeletesTheFileAndSkipsToTheSavedQuestion) {
  WriteFileBytes("Pur200.sav", validRecord());
  load();
  EXPECT_EQ(rs.testSize, 200);
  EXPECT_EQ(rs.questionNo, 4) << "the questions completed";
  EXPECT_EQ(rs.playerCount, 2);
  EXPECT_EQ(rs.linesRead, 5) << "the lines before the saved question";
  EXPECT_EQ(rs.sectionCount, 2);
  EXPECT_EQ(rs.sectionSizes[1], 3);
  EXPECT_EQ(rs.sectionSizes[2], 1);
  EXPECT_EQ(rs.yesCounts[1][1], 2);
  EXPECT_EQ(rs.yesCounts[2][1], 3);
  EXPECT_EQ(rs.yesCounts[1][2], 1);
  EXPECT_EQ(rs.sectionTitles[1], "One");
  EXPECT_EQ(rs.sectionTitles[2], "Two");
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Pur200.tes", "purity.hof.lock"}))
      << "deleted under the folder's lock";
  std::string line;
  readTextLine(rs.questionFile, line);
  EXPECT_EQ(line, "Line 6") << "the saved question's line comes next";
}

TEST_F(SavegameLoad, ALongerFileIsLoadedAsItsLastRecord) {
  std::string first = validRecord();
  std::string second = first;
  putInt16(second, 2, 3);  // questions completed
  putInt16(second, 6, 4);  // lines before
  second.at(10970) = 0;    // section 2 had not begun a question before
  putInt16(second, yesOffset(1, 2), 0);
  putInt16(second, 4, 1);  // one player
  WriteFileBytes("Pur200.sav", first + second);
  ASSERT_EQ(ReadFileBytes("Pur200.sav").size(), 22018u);
  load();
  EXPECT_EQ(rs.questionNo, 3);
  EXPECT_EQ(rs.linesRead, 4);
  EXPECT_EQ(rs.playerCount, 1);
  EXPECT_EQ(rs.yesCounts[2][1], 0) << "player 2 takes no part in the second record";
  std::string line;
  readTextLine(rs.questionFile, line);
  EXPECT_EQ(line, "Line 5");
}

TEST_F(SavegameLoad, EntriesThatMeanNothingStartFromZero) {
  std::string record = validRecord();
  putInt16(record, yesOffset(3, 1), 7);   // a player beyond the count
  putInt16(record, yesOffset(1, 3), 4);   // a section not yet begun
  putInt16(record, yesOffset(9, 40), -5);
  record.at(10969 + 4) = 9;               // the size of section 5
  WriteFileBytes("Pur200.sav", record);
  load();
  EXPECT_EQ(rs.yesCounts[3][1], 0);
  EXPECT_EQ(rs.yesCounts[1][3], 0);
  EXPECT_EQ(rs.yesCounts[9][40], 0);
  EXPECT_EQ(rs.sectionSizes[5], 0);
  EXPECT_EQ(rs.yesCounts[2][1], 3);
}

TEST_F(SavegameLoad, ASaveAtAQuestionReadAtTheEndOfTheFileResumes) {
  // A section line as the last line: its question is the empty line read at
  // the end, so every line of the file comes before it.
  std::string record = validRecord();
  putInt16(record, 6, QuestionFileLines);
  WriteFileBytes("Pur200.sav", record);
  load();
  EXPECT_EQ(rs.linesRead, QuestionFileLines);
  EXPECT_TRUE(TextAtEnd(rs.questionFile));
}

// Every record that cannot be resumed stops with code 100, names the file and
// the fault, and leaves the file and the run state as they were.
TEST_F(SavegameLoad, ASavedGameThatCannotBeResumedStopsAndStaysOnDisk) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* named;  // a word the report gives for the fault
  };
  const Case cases[] = {
      {"empty file", [](std::string& r) { r.clear(); }, "empty"},
      {"not a whole record", [](std::string& r) { r.push_back('x'); }, "record"},
      {"shorter than a record", [](std::string& r) { r.resize(5000); }, "record"},
      {"test size of another test", [](std::string& r) { putInt16(r, 0, 400); }, "400"},
      {"no players", [](std::string& r) { putInt16(r, 4, 0); }, "player"},
      {"ten players", [](std::string& r) { putInt16(r, 4, 10); }, "player"},
      {"negative players", [](std::string& r) { putInt16(r, 4, -1); }, "player"},
      {"section 0", [](std::string& r) { r.at(728) = 0; }, "section"},
      {"section 41", [](std::string& r) { r.at(728) = 41; }, "section"},
      {"section 255", [](std::string& r) { r.at(728) = static_cast<char>(255); }, "section"},
      {"negative question count", [](std::string& r) { putInt16(r, 2, -1); }, "question"},
      {"question count at the abort mark",
       [](std::string& r) {
         putInt16(r, 2, 9997);
         putInt16(r, 6, 20000);
       },
       "question"},
      {"more questions than lines", [](std::string& r) { putInt16(r, 2, 6); }, "lines"},
      {"negative line count", [](std::string& r) { putInt16(r, 6, -1); }, "line"},
      {"line count at its limit", [](std::string& r) { putInt16(r, 6, 32767); }, "line"},
      {"more lines than the question file holds",
       [](std::string& r) { putInt16(r, 6, QuestionFileLines + 1); }, "Pur200.tes"},
      {"negative YES count", [](std::string& r) { putInt16(r, yesOffset(2, 1), -1); }, "YES"},
      {"more YES answers than questions",
       [](std::string& r) { putInt16(r, yesOffset(1, 2), 2); }, "YES"},
      {"a current section with no room for the saved question",
       [](std::string& r) { r.at(10970) = static_cast<char>(255); }, "section"},
  };
  const std::string valid = validRecord();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string record = valid;
    c.damage(record);
    WriteFileBytes("Pur200.sav", record);
    resetRunState(rs);
    rs.sectionTitles[1] = "kept";
    rs.sectionSizes[1] = 77;

    const ProgramExit stop = StopOf([&] { load(); });
    EXPECT_EQ(stop.code, 100);
    EXPECT_EQ(stop.message.rfind("Runtime error 100", 0), 0u) << stop.message;
    EXPECT_NE(stop.message.find("Pur200.sav"), std::string::npos) << stop.message;
    EXPECT_NE(stop.message.find(c.named), std::string::npos) << stop.message;
    EXPECT_EQ(ReadFileBytes("Pur200.sav"), record) << "the saved game stays as it was";
    EXPECT_EQ(rs.playerCount, 0);
    EXPECT_EQ(rs.questionNo, 0);
    EXPECT_EQ(rs.linesRead, 0);
    EXPECT_EQ(rs.sectionCount, 0);
    EXPECT_EQ(rs.sectionSizes[1], 77);
    EXPECT_EQ(rs.sectionTitles[1], "kept");
    EXPECT_LT(rs.questionFile.fd, 0) << "no question file left open";
  }
}

TEST_F(SavegameLoad, AMissingQuestionFileStopsWithCode2AndKeepsTheSavedGame) {
  const std::string record = validRecord();
  WriteFileBytes("Pur200.sav", record);
  std::filesystem::remove("Pur200.tes");
  const ProgramExit stop = StopOf([&] { load(); });
  EXPECT_EQ(stop.code, 2);
  EXPECT_NE(stop.message.find("Pur200.tes"), std::string::npos) << stop.message;
  EXPECT_EQ(ReadFileBytes("Pur200.sav"), record);
}

TEST_F(SavegameLoad, ASavedGameThatCannotBeOpenedStopsWithCode5) {
  std::filesystem::create_directory("Pur200.sav");
  const ProgramExit stop = StopOf([&] { load(); });
  EXPECT_EQ(stop.code, 5);
  EXPECT_TRUE(std::filesystem::is_directory("Pur200.sav"));
}

// Another game saves the same test while this one resumes it: the save it
// was told succeeded is kept. The removal waits for the folder's lock, which
// every save takes, and removes only the saved game that was loaded.
TEST_F(SavegameLoad, ASaveAnotherGameMadeWhileThisOneResumedIsKept) {
  std::string othersSave = validRecord();
  putInt16(othersSave, 2, 3);  // saved at question 4 instead
  WriteFileBytes("Pur200.sav", validRecord());
  testing::OtherGamesLock other("purity.hof.lock");
  ASSERT_TRUE(other.held());
  display.whileWaiting = [&](int) {
    if (!other.held()) return;
    // The other game's save, under the lock it holds: a new file renamed
    // over the old one.
    ReplaceFile("Pur200.sav", othersSave.data(), othersSave.size());
    other.release();
  };
  const ProgramExit stop = StopOf([&] { load(); });
  EXPECT_EQ(stop.code, 0) << stop.message;
  EXPECT_EQ(rs.questionNo, 4) << "this game goes on with what it loaded";
  EXPECT_FALSE(other.held()) << "the removal waited for the other game's turn";
  EXPECT_TRUE(ReadFileBytes("Pur200.sav") == othersSave) << "the other game's save stays";
}

TEST_F(SavegameLoad, TheFileIsFoundWhateverItsLetterCase) {
  WriteFileBytes("PUR200.SAV", validRecord());
  std::filesystem::rename("Pur200.tes", "pur200.TES");
  load();
  EXPECT_EQ(rs.playerCount, 2);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"pur200.TES", "purity.hof.lock"}));
}

// The record alone, without a file: what is encoded decodes back, with the
// question on screen left out of the counts so that it is asked again.
TEST(SavedGameRecord, WhatIsEncodedDecodesBackWithoutAFile) {
  RunState running;
  running.testSize = 400;
  running.questionNo = 9;
  running.playerCount = 3;
  running.linesRead = 14;
  running.sectionCount = 2;
  running.sectionSizes[1] = 6;
  running.sectionSizes[2] = 3;  // question 9 counted
  running.yesCounts[3][2] = 2;
  running.sectionTitles[2] = "Two";
  running.hideAnswers = true;

  RunState resumed;
  resumed.testSize = 400;
  EXPECT_EQ(decodeSavedGame(encodeSavedGame(running), resumed), "");
  EXPECT_EQ(resumed.questionNo, 8);
  EXPECT_EQ(resumed.linesRead, 13);
  EXPECT_EQ(resumed.playerCount, 3);
  EXPECT_EQ(resumed.sectionCount, 2);
  EXPECT_EQ(resumed.sectionSizes[1], 6);
  EXPECT_EQ(resumed.sectionSizes[2], 2);
  EXPECT_EQ(resumed.yesCounts[3][2], 2);
  EXPECT_EQ(resumed.sectionTitles[2], "Two");
  EXPECT_FALSE(resumed.hideAnswers) << "the options are not in the record";

  // A record of another test is refused and changes nothing.
  RunState other;
  other.testSize = 200;
  EXPECT_NE(decodeSavedGame(encodeSavedGame(running), other).find("400"), std::string::npos);
  EXPECT_EQ(other.playerCount, 0);
  EXPECT_EQ(other.testSize, 200);
}

}  // namespace
}  // namespace snm
