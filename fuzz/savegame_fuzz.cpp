// The saved-game loader on any file: loadGame with its validation, beside a
// small question file; a game it accepts is played on to its end with
// scripted answers and its results are shown, so every value the record
// restored is used as the rest of the game uses it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console.h"
#include "files.h"
#include "fuzz_support.h"
#include "halloffame.h"
#include "memory_console.h"
#include "results.h"
#include "runstate.h"
#include "savegame.h"
#include "testrun.h"

namespace {

using namespace snm;

constexpr int16_t TestSize = 200;
constexpr const char* SavedName = "Pur200.sav";
constexpr const char* QuestionName = "Pur200.tes";

// 3 sections and a note block; 21 lines. The seeds are games saved in it.
const char* const QuestionFile =
    "> First section\r\n"
    "Question one?\r\n"
    "Question two?\r\n"
    "* A note before question three\r\n"
    "which goes on *\r\n"
    "Question three?\r\n"
    "Question four?\r\n"
    "> Second section\r\n"
    "Question five?\r\n"
    "Question six?\r\n"
    "Question seven?\r\n"
    "Question eight?\r\n"
    "> Third section\r\n"
    "* Another note\r\n"
    "Question nine?\r\n"
    "Question ten?\r\n"
    "Question eleven?\r\n"
    "Question twelve?\r\n"
    "Question thirteen?\r\n"
    "Question fourteen?\r\n"
    "Question fifteen?\r\n";

// A hall of fame nobody can enter (every FameList score 100, every
// ShameList score 0), so that showing the results writes no file.
void WriteClosedHallOfFame() {
  HofFile hof{};
  for (int t = 1; t <= HofTableCount; ++t)
    for (int s = 1; s <= HofSlots; ++s) {
      setHofName(hof.tables[t], s, "FUZZ");
      setHofDate(hof.tables[t], s, "1/1/0");
      setHofScore(hof.tables[t], s, s <= 10 ? 100.0 : 0.0);
    }
  uint8_t bytes[HofRecordSize];
  hofToBytes(hof, bytes);
  fuzz::WriteWholeFile(HofFileName, bytes, HofRecordSize);
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz::WriteWholeFile(QuestionName, QuestionFile);
  WriteClosedHallOfFame();
}

// What loadGame promises of a record it accepts.
void CheckRestored(const RunState& rs) {
  FUZZ_CHECK(rs.testSize == TestSize, "the test size changed");
  FUZZ_CHECK(rs.playerCount >= 1 && rs.playerCount <= MaxPlayers, "player count out of range");
  FUZZ_CHECK(rs.sectionCount >= 1 && rs.sectionCount <= MaxSections, "section out of range");
  FUZZ_CHECK(rs.questionNo >= 0 && rs.questionNo < AbortedMark - 1, "question number out of range");
  FUZZ_CHECK(rs.linesRead >= 0 && rs.linesRead < INT16_MAX, "line count out of range");
  FUZZ_CHECK(rs.sectionSizes[rs.sectionCount] < 255, "no room to count the saved question");
  FUZZ_CHECK(rs.questionFile.fd >= 0, "the question file is not open");
  for (int p = 1; p <= MaxPlayers; ++p)
    for (int s = 1; s <= MaxSections; ++s) {
      const int yes = rs.yesCounts[p][s];
      FUZZ_CHECK(yes >= 0 && yes <= rs.sectionSizes[s],
                 "player " + std::to_string(p) + " section " + std::to_string(s) +
                     ": more YES answers than questions");
    }
  for (int s = 1; s <= MaxSections; ++s)
    FUZZ_CHECK(rs.sectionTitles[s].size() <= MaxStringLength, "a title longer than 255");
}

// The question loop of the main loop, every player answering YES, and the
// results after it.
void PlayToTheEnd(RunState& rs, int lowestFree) {
  MemoryDisplay display;
  for (int p = 1; p <= MaxPlayers; ++p) {
    rs.yesKeys[p] = 'Y';
    rs.noKeys[p] = 'N';
  }
  rs.saveKey = 'S';
  rs.hideAnswers = false;
  // Enough keys for every question of the file and every prompt of the
  // results; "Y" answers, ends a name and passes any prompt.
  for (int i = 0; i < 2000; ++i) display.type("Y\r");
  try {
    askQuestions(rs);
    CloseTextFile(rs.questionFile);
    FUZZ_CHECK(rs.questionNo < AbortedMark, "the resumed test did not finish");

    for (int p = 1; p <= rs.playerCount; ++p) {
      int yesTotal = 0;
      for (int s = 1; s <= rs.sectionCount; ++s) yesTotal += rs.yesCounts[p][s];
      const double purity = purityOf(TestSize - yesTotal, TestSize);
      FUZZ_CHECK(purity >= 0 && purity <= 100,
                 "player " + std::to_string(p) + " ends with " + std::to_string(yesTotal) +
                     " YES answers in a test of " + std::to_string(TestSize));
    }
    showResults(rs);
  } catch (const ScriptExhausted&) {
    fuzz::Fail(__FILE__, __LINE__, "the game waits for ever after a resume");
  } catch (const ProgramExit& e) {
    // A record may fill its section to the last question an 8-bit size
    // counts; the next question of that section then stops the game.
    FUZZ_CHECK(e.code == ErrInvalidQuestionFile, "the resumed game stopped with " + e.message);
    CloseTextFile(rs.questionFile);
    fuzz::CloseFilesFrom(lowestFree);
  }
  const ScreenModel& s = Screen();
  FUZZ_CHECK(s.cursorX >= 1 && s.cursorX <= ScreenColumns && s.cursorY >= 1 &&
                 s.cursorY <= NormalRows,
             "cursor off the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkFolder();
  Setup();
  fuzz::WriteWholeFile(SavedName, data, size);

  RunState rs;
  resetRunState(rs);
  rs.testSize = TestSize;
  bool accepted = false;
  const int lowestFree = fuzz::LowestFreeDescriptor();
  {
    MemoryDisplay display;
    try {
      loadGame(rs);
      accepted = true;
    } catch (const ProgramExit& e) {
      FUZZ_CHECK(e.code == ErrDiskRead, "a saved game stopped with " + e.message);
      FUZZ_CHECK(rs.questionFile.fd < 0, "a refused resume left the question file open");
      fuzz::CloseFilesFrom(lowestFree);
      FUZZ_CHECK(FindFile(SavedName).found, "a refused saved game was deleted");
    }
  }
  if (!accepted) return 0;
  FUZZ_CHECK(size > 0 && size % SavedGameSize == 0, "a partial record was accepted");
  FUZZ_CHECK(!FindFile(SavedName).found, "a resumed saved game stays on disk");
  CheckRestored(rs);
  PlayToTheEnd(rs, lowestFree);
  return 0;
}
