// Shared by the question loop's tests: a question file written into a fresh
// temporary folder and opened as the running test's file, with the run state
// reset, on the in-memory console.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "memory_console.h"
#include "runstate.h"
#include "test_support.h"
#include "testrun.h"

namespace snm::testing {

class QuestionFileTest : public ::testing::Test {
 protected:
  void SetUp() override { freshRun(); }
  void TearDown() override { CloseTextFile(rs.questionFile); }

  // A new run on a cleared console; table-driven tests call it per case.
  void freshRun() {
    CloseTextFile(rs.questionFile);
    ResetConsole();
    resetRunState(rs);
    rs.currentLine.clear();
    for (auto& title : rs.sectionTitles) title = "left from an earlier run";
  }

  // Writes the bytes as the question file and opens it at its start.
  void openQuestionFile(const std::string& bytes, const std::string& name = "Pur200.tes") {
    WriteFileBytes(name, bytes);
    OpenTextFile(rs.questionFile, name);
  }

  // The question loop without the screen: reads entries until the file holds
  // no further question, counting each in its section as the main loop does.
  std::vector<std::string> readAllQuestions() {
    std::vector<std::string> questions;
    do {
      readQuestion(rs);
      questions.push_back(rs.currentLine);
      ++rs.questionNo;
      ++rs.sectionSizes[rs.sectionCount];
    } while (!questionFileAtEnd(rs));
    return questions;
  }

  // The run state, owned here as the main loop owns it in the game.
  RunState rs;
  MemoryDisplay display;
  ScopedTempDir folder;
};

// Lines joined with carriage return and line feed, each line ended.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Question 7 on a cleared console, the first counted in its section, as
// collectAnswers finds it: a test of 200 questions, every player's keys Y
// and N, the save key S.
constexpr int16_t QuestionSeven = 7;
inline void StartQuestionSeven(RunState& rs, int section, bool hidden = false) {
  ResetConsole();
  resetRunState(rs);
  rs.testSize = 200;
  rs.hideAnswers = hidden;
  rs.saveKey = 'S';
  for (int p = 1; p <= MaxPlayers; ++p) {
    rs.yesKeys[p] = 'Y';
    rs.noKeys[p] = 'N';
  }
  rs.sectionCount = static_cast<uint8_t>(section);
  rs.sectionSizes[section] = 1;
  rs.questionNo = QuestionSeven;
  WriteText("7. Question? ");
}

}  // namespace snm::testing
