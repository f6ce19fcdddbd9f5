// The game's own file steps, run one after another against the current
// folder on the in-memory console with scripted keys, without a terminal. It
// ends as the game does: exit code 0, or a run-time error's number with its
// one-line report on standard error. Each step writes one line of what it saw
// on standard output.
//
//   snm_file_driver STEP...
//     title              the title screen, which creates purity.hof when missing
//     view               the hall-of-fame viewer at table 1, left with Q
//     names              the hall of fame read, the name in slot 1 of each table
//     enter:SCORE:NAME   the results display of one player of the 200-question
//                        test: the hall of fame loaded, the player entered in
//                        each list the score beats, the file closed
//     save:V             a save of the 200-question test at question 50 + V
//     menu:D[:A]         the test menu, choosing test D and answering A (Y or
//                        N) to the resume question when it is asked
//     questions          every question of the file the menu opened, read and
//                        shown as the question loop does, without answers
//     race:I:N:K:MODE    copy I of N of the load test, entering K results once
//                        standard input has ended (see race_plan.h)
//     update:FOLDER      the question files of earlier editions brought up to
//                        date from the shipped files in FOLDER, as before the
//                        first menu
//
// The race's MODE is "locked" (the game's own entry code) or, for the
// control runs that show what the lock prevents, "held" (the write-back as it
// was before the lock: the table held since the load written back whole) or
// "reread" (the file read again before each entry, but without the lock).
// These two controls exist only here, never in the game.
//
// Around every step the driver asks the system whether "snm-step-begins" and
// "snm-step-ends" exist: the two look-ups mark a step's system calls in a
// trace.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "console.h"
#include "files.h"
#include "halloffame.h"
#include "test_catalogue.h"
#include "memory_console.h"
#include "race_plan.h"
#include "runstate.h"
#include "savegame.h"
#include "screens.h"
#include "setup.h"
#include "testrun.h"

namespace snm {
namespace {

// Exit codes of the driver itself, outside the game's numbers.
constexpr int DriverUsage = 64;
constexpr int DriverKeysRanOut = 65;

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

void enterResult(MemoryDisplay& display, HofFile& hof, double score, const std::string& name,
                 int& entries) {
  // Both lists are decided before either entry, as the results screen does.
  const HofTable& table = hof.tables[hofTableOf(reliability::RaceTestSize)];
  const bool fame = hofEntryQualifies(table, HofList::Fame, score);
  const bool shame = hofEntryQualifies(table, HofList::Shame, score);
  // The name is typed ahead; a list that other games filled meanwhile asks
  // for none, and the name is dropped.
  auto enter = [&](void (*operation)(double, int16_t, HofFile&)) {
    display.type(name + "\r");
    operation(score, reliability::RaceTestSize, hof);
    if (display.keysLeft() == 0)
      ++entries;
    else
      display.dropKeys();
  };
  if (fame) enter(enterFameList);
  NewLine();
  if (shame) enter(enterShameList);
  NewLine();
}

void stepEnter(MemoryDisplay& display, double score, const std::string& name) {
  HofFile hof;
  readHallOfFame(hof);
  HideCursor();
  int entries = 0;
  enterResult(display, hof, score, name, entries);
  ShowCursor();
  std::cout << "enter: " << entries << " entries\n";
}

void stepRace(MemoryDisplay& display, int copy, int copies, int results, const std::string& mode) {
  HofFile hof;
  readHallOfFame(hof);
  std::cout << "race: loaded" << std::endl;
  // Every copy has loaded the hall of fame, as a results screen does at its
  // start, before any of them enters a result: the starter closes standard
  // input once all copies run.
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  HideCursor();
  int entries = 0;
  const int table = hofTableOf(reliability::RaceTestSize);
  for (int r = 0; r < results; ++r) {
    const double score = reliability::raceScore(copy, r, copies, results);
    const std::string name = reliability::raceName(copy, r);
    if (mode == "locked") {
      enterResult(display, hof, score, name, entries);
      continue;
    }
    for (HofList list : {HofList::Fame, HofList::Shame}) {
      if (mode == "reread") readHallOfFame(hof);
      if (!hofEntryQualifies(hof.tables[table], list, score)) continue;
      placeHofEntry(hof.tables[table], list, HofEntry{name, score, "3/7/24"});
      writeHallOfFame(hof);
      ++entries;
    }
  }
  std::cout << "race: copy " << copy << " made " << entries << " entries\n";
}

void stepSave(int variant) {
  RunState rs;
  resetRunState(rs);
  rs.testSize = 200;
  rs.questionNo = static_cast<int16_t>(50 + variant);
  rs.playerCount = 2;
  rs.linesRead = static_cast<int16_t>(55 + variant);
  rs.sectionCount = 3;
  for (int s = 1; s <= 3; ++s) {
    rs.sectionTitles[s] = "Section " + std::to_string(s) + " of save " + std::to_string(variant);
    rs.sectionSizes[s] = static_cast<uint8_t>(s == 3 ? 5 : 20);
    for (int p = 1; p <= 2; ++p) rs.yesCounts[p][s] = static_cast<int16_t>((p + s + variant) % 5);
  }
  saveGame(rs);
  std::cout << "save: " << savedGameName(rs.testSize) << " at question " << rs.questionNo << "\n";
}

// The run that the menu step opens and the question step plays, owned here
// as the main loop owns it in the game.
RunState driverRun;
bool questionFileOpen = false;

void stepMenu(MemoryDisplay& display, int k, const std::string& answer) {
  RunState& rs = driverRun;
  resetRunState(rs);
  ClearScreen();
  const char digit = static_cast<char>('0' + k);
  display.type(std::string(1, digit) + answer);
  const int row = k + 4;
  try {
    questionFileOpen = selectTest(rs);
  } catch (const ScriptExhausted&) {
    // The digit is echoed behind "Selection: " once the menu takes it.
    const bool taken = RowText(13, 12, 1) == std::string(1, digit);
    std::cout << "menu: test " << k << (taken ? " waits for the resume answer:" : " not offered:")
              << RowText(row, 39, 24) << "\n";
    return;
  }
  const bool resumed = rs.playerCount != 0;
  std::cout << "menu: test " << k << (resumed ? " resumed at question " : " opened at question ")
            << rs.questionNo + 1 << ":" << RowText(row, 39, 24) << "\n";
}

void stepQuestions() {
  if (!questionFileOpen) {
    std::cout << "questions: no test\n";
    return;
  }
  RunState& rs = driverRun;
  int asked = 0;
  do {
    readQuestion(rs);
    showQuestion(rs);
    ++rs.sectionSizes[rs.sectionCount];
    ++asked;
  } while (!questionFileAtEnd(rs));
  CloseTextFile(rs.questionFile);
  questionFileOpen = false;
  std::cout << "questions: " << asked << " asked, " << int(rs.sectionCount) << " sections\n";
}

int runStep(MemoryDisplay& display, const std::string& step) {
  const std::vector<std::string> p = split(step, ':');
  if (p[0] == "title" && p.size() == 1) {
    showTitleScreen();
    std::cout << "title: " << (FindFile(HofFileName).found ? "purity.hof present" : "none") << "\n";
  } else if (p[0] == "view" && p.size() == 1) {
    display.type("Q");
    uint8_t menuKey = '1';
    viewHallOfFame(false, menuKey);
    std::cout << "view: table 1 shown\n";
  } else if (p[0] == "names" && p.size() == 1) {
    HofFile hof;
    readHallOfFame(hof);
    std::cout << "names:";
    for (int t = 1; t <= HofTableCount; ++t) std::cout << " " << hofName(hof.tables[t], 1);
    std::cout << "\n";
  } else if (p[0] == "enter" && p.size() == 3) {
    stepEnter(display, std::atof(p[1].c_str()), p[2]);
  } else if (p[0] == "save" && p.size() == 2) {
    stepSave(std::atoi(p[1].c_str()));
  } else if (p[0] == "menu" && (p.size() == 2 || p.size() == 3)) {
    stepMenu(display, std::atoi(p[1].c_str()), p.size() == 3 ? p[2] : "");
  } else if (p[0] == "update" && p.size() >= 2) {
    // The folder's path may hold the separator.
    std::string folder = p[1];
    for (size_t i = 2; i < p.size(); ++i) folder += ":" + p[i];
    const std::string notice = setAsideNotice(replaceEarlierQuestionFiles(folder));
    std::cout << "update: " << (notice.empty() ? "nothing set aside" : notice) << "\n";
  } else if (p[0] == "questions" && p.size() == 1) {
    stepQuestions();
  } else if (p[0] == "race" && p.size() == 5 &&
             (p[4] == "locked" || p[4] == "held" || p[4] == "reread")) {
    stepRace(display, std::atoi(p[1].c_str()), std::atoi(p[2].c_str()), std::atoi(p[3].c_str()),
             p[4]);
  } else {
    std::cerr << "snm_file_driver: unknown step " << step << "\n";
    return DriverUsage;
  }
  return 0;
}

}  // namespace
}  // namespace snm

int main(int argc, char** argv) {
  using namespace snm;
  if (argc < 2) {
    std::cerr << "usage: snm_file_driver STEP...\n";
    return DriverUsage;
  }
  MemoryDisplay display;
  try {
    for (int i = 1; i < argc; ++i) {
      ::access("snm-step-begins", F_OK);
      const int code = runStep(display, argv[i]);
      ::access("snm-step-ends", F_OK);
      std::cout.flush();
      if (code != 0) return code;
    }
  } catch (const ProgramExit& e) {
    std::cout.flush();
    if (!e.message.empty()) std::cerr << e.message << "\n";
    return e.code;
  } catch (const ScriptExhausted&) {
    std::cerr << "snm_file_driver: a screen waited for more keys than were scripted\n";
    return DriverKeysRanOut;
  }
  return 0;
}
