// The program's test runs one after another: the intro and "/notitle", the
// key after the title screen, the closing screens of an aborted and a saved
// test, the viewer at the table of the test just run, the next run after "P"
// and the resume banner. The screens are read back as they stood at every
// wait for a key.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "files.h"
#include "keys.h"
#include "mainloop.h"
#include "memory_console.h"
#include "runstate.h"
#include "setup.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

// What the screen showed when the program handed it to the display.
using Shot = ShownScreen;

// The screen history of every screen presented, and what to ask of it.
class RecordingDisplay : public MemoryDisplay {
 public:
  RecordingDisplay() { keepScreens({ShownScreen::At::Present}); }

  // The first shot from `from` on that shows the text, or -1.
  int find(const std::string& text, int from = 0) const {
    for (int i = from; i < static_cast<int>(screens.size()); ++i)
      if (screens[static_cast<size_t>(i)].shows(text)) return i;
    return -1;
  }

  // Checks that the texts were shown in this order; returns the shot of the
  // last one, or -1.
  int expectInOrder(std::initializer_list<std::string> texts, int from = 0) const {
    int at = from;
    for (const std::string& text : texts) {
      const int found = find(text, at);
      if (found < 0) {
        ADD_FAILURE() << "\"" << text << "\" not shown after shot " << at;
        return -1;
      }
      at = found;
    }
    return at;
  }

  // How many times the intro's 50-row mode was entered.
  int intros() const {
    int count = 0;
    int previousRows = NormalRows;
    for (const Shot& shot : screens) {
      if (shot.screen.rows == IntroRows && previousRows != IntroRows) ++count;
      previousRows = shot.screen.rows;
    }
    return count;
  }
};

// The question file of catalogue row k with exactly its expected size: the
// lines given, each ended by CR LF, the last one padded with letters.
void writeQuestionFile(int k, const std::vector<std::string>& lines) {
  const TestEntry& test = TestCatalogue[k];
  std::string bytes;
  for (size_t i = 0; i + 1 < lines.size(); ++i) bytes += lines[i] + "\r\n";
  const size_t used = bytes.size() + lines.back().size() + 2;
  ASSERT_LT(used, test.expectedSize) << test.questionFileName;
  bytes += lines.back() + std::string(test.expectedSize - used, 'x') + "\r\n";
  WriteFileBytes(test.questionFileName, bytes);
}

const std::vector<std::string> FourQuestions = {
    "> Opening section", "First question?", "Second question?", "Third question?",
    "Fourth question? "};

void typeCtrlC(MemoryDisplay& display) { display.key(Key{KeyCtrlC, 0}); }
void typeEscape(MemoryDisplay& display) { display.key(Key{KeyEscape, 0}); }

// The run state the program leaves, for the tests that look at it.
RunState lastRunState;

int run(const std::string& argument) {
  try {
    return runProgram(argument, lastRunState);
  } catch (const ScriptExhausted&) {
    ADD_FAILURE() << "the program waited for a key the script does not hold";
  } catch (const ProgramExit& e) {
    ADD_FAILURE() << "the program stopped: " << e.message;
  }
  return -1;
}

TEST(RunMainLoop, OnlyExactlyNotitleSkipsTheIntro) {
  struct Case {
    const char* argument;
    bool intro;
  } cases[] = {
      {"/notitle", false}, {"/NOTITLE", true}, {"-notitle", true},
      {"", true},          {"notitle", true},  {"/notitle ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("argument \"") + c.argument + "\"");
    ScopedTempDir dir;
    RecordingDisplay display;
    if (c.intro) {
      display.holdKeysForPolls(2);
      display.type(" ");  // ends the intro
    }
    display.type("x");  // the title screen's key
    typeEscape(display);  // no test to choose: the menu is left
    display.type(" ");  // the exit screen's key
    EXPECT_EQ(run(c.argument), 0);
    EXPECT_EQ(display.keysLeft(), 0u);
    EXPECT_EQ(display.intros(), c.intro ? 1 : 0);
    EXPECT_EQ(display.frames > 0, c.intro);
    display.expectInOrder({"WELCOME TO THE", "Please select test to run:"});
  }
}

TEST(RunMainLoop, HAfterTheTitleOpensTheViewerAndAnyOtherKeyGoesToTheMenu) {
  struct Case {
    const char* what;
    uint8_t key;
    bool viewer;
  } cases[] = {
      {"h", 'h', true},       {"H", 'H', true},     {"Enter", KeyEnter, false},
      {"Ctrl-Break", KeyCtrlC, false}, {"x", 'x', false}, {"ESC", KeyEscape, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    RecordingDisplay display;
    display.key(Key{c.key, 0});
    if (c.viewer) display.type("q");
    typeEscape(display);
    display.type(" ");
    EXPECT_EQ(run("/notitle"), 0);
    EXPECT_EQ(display.keysLeft(), 0u);
    const int title = display.find("WELCOME TO THE");
    const int viewer = display.find("HALL OF FAME / HALL OF SHAME");
    const int menu = display.find("Please select test to run:");
    ASSERT_GE(title, 0);
    ASSERT_GT(menu, title);
    // The title's key is read with the cursor hidden.
    EXPECT_FALSE(display.screens[static_cast<size_t>(title)].screen.cursorVisible);
    // The menu's heading keeps the red that the title screen and the viewer
    // leave set.
    EXPECT_EQ(display.screens[static_cast<size_t>(menu)].foreground(1, 2), Red);
    if (c.viewer) {
      ASSERT_GT(viewer, title);
      EXPECT_LT(viewer, menu);
      const Shot& shot = display.screens[static_cast<size_t>(viewer)];
      EXPECT_EQ(shot.row(3).substr(27, 17), "100 Question Test") << "table 1 first";
      EXPECT_EQ(shot.trimmed(24), "Press Q to start the SNM!");
    } else {
      EXPECT_EQ(viewer, -1);
    }
  }
}

// One player takes test k, presses Ctrl-Break and then ESC at question 1;
// the key after the closing screen is any key at all.
TEST(RunMainLoop, AnAbortedTestShowsItsMessageAndThenTheViewerAtItsTable) {
  struct Case {
    char digit;
    const char* heading;
    uint8_t closingKey;
  } cases[] = {
      {'1', "100 Question Test", 'x'},  {'2', "100 Question Test", 'q'},
      {'3', "200 Question Test", 'p'},  {'4', "400 Question Test", KeyEscape},
      {'5', "500 Question Test", '5'},  {'6', "1000 Question Test", '1'},
      {'7', "1500 Question Test", 'h'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("test ") + c.digit);
    ScopedTempDir dir;
    writeQuestionFile(c.digit - '0', FourQuestions);
    RecordingDisplay display;
    display.type(std::string("\r") + c.digit + "n1n");
    typeCtrlC(display);  // no player's key: ignored
    typeEscape(display);
    display.key(Key{c.closingKey, 0});
    display.type("q ");
    EXPECT_EQ(run("/notitle"), 0);
    EXPECT_EQ(display.keysLeft(), 0u);

    const int closing = display.find("Test aborted!");
    ASSERT_GE(closing, 0);
    const Shot& shot = display.screens[static_cast<size_t>(closing)];
    EXPECT_EQ(shot.trimmed(1), "1. First question? ESC");
    EXPECT_EQ(shot.trimmed(2), "");
    EXPECT_EQ(shot.trimmed(3), "");
    EXPECT_EQ(shot.trimmed(4),
              "            Test aborted!  Press any key for Hall of Fame/Shame.");
    for (int column = 13; column <= 66; ++column) {
      if (shot.screen.cells[3][column - 1].ch != ' ') {
        EXPECT_EQ(shot.foreground(column, 4), LightRed) << "column " << column;
      }
    }
    EXPECT_FALSE(shot.screen.cursorVisible);
    EXPECT_EQ(shot.screen.cursorY, 5);

    const int viewer = display.find("Press Q to quit the SNM, P to try another test", closing);
    ASSERT_GT(viewer, closing);
    EXPECT_EQ(display.screens[static_cast<size_t>(viewer)].row(3).substr(27, 18).find(c.heading), 0u)
        << display.screens[static_cast<size_t>(viewer)].row(3);
    EXPECT_FALSE(FindFile("Pur200.sav").found);
  }
}

// The display warns before leaving exactly while a test runs, from its first
// question until its results are over; the folder is looked at afresh at
// the title, the menu and the viewer.
TEST(RunMainLoop, LeavingIsWarnedOfWhileATestRunsAndTheFolderIsLookedAtAfresh) {
  struct Case {
    const char* name;
    const char* keys;  // after the menu and the options
    const char* closing;
  } cases[] = {
      {"aborted", "y\x1b", "Test aborted!"},
      {"saved", "ys", "Test successfully saved..."},
      {"finished", "yyyy", "Press any key to view Hall of Fame/Shame."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    writeQuestionFile(3, FourQuestions);
    RecordingDisplay display;
    display.type("\r3n1n");
    display.type(c.keys);
    // The results, the breakdown, and both lists' names (98 per cent).
    if (std::string(c.name) == "finished") display.type("  A\rA\r");
    display.type("xq ");
    EXPECT_EQ(run("/notitle"), 0);
    EXPECT_EQ(display.keysLeft(), 0u);

    const int title = display.find("WELCOME TO THE");
    const int question = display.find("1. First question?");
    const int closing = display.find(c.closing, question);
    const int viewer = display.find("Press Q to quit the SNM, P to try another test", closing);
    ASSERT_GE(title, 0);
    ASSERT_GT(question, title);
    ASSERT_GT(closing, question);
    ASSERT_GT(viewer, closing);
    // The closing line (after the last player's results, or the message of
    // an aborted or saved test) holds nothing left to lose.
    for (int i = 0; i < static_cast<int>(display.screens.size()); ++i) {
      SCOPED_TRACE("shot " + std::to_string(i));
      EXPECT_EQ(display.screens[static_cast<size_t>(i)].leaveWarning, i >= question && i < closing);
    }
    EXPECT_FALSE(display.leaveWarning);
    EXPECT_EQ(display.leaveWarnings, (std::vector<bool>{true, false}));
    // The title (and the blank hall of fame it creates, under the lock) and
    // the menu before the question, the viewer after; a save or an entry
    // looks again under its lock.
    EXPECT_EQ(display.screens[static_cast<size_t>(title)].refreshes, 2);
    EXPECT_EQ(display.screens[static_cast<size_t>(question)].refreshes, 3);
    EXPECT_GE(display.refreshes, 4);
  }
}

// Player 1 saves the 200-question test at question n; "P" starts a new run
// in which the saved game is resumed and the test is then aborted.
TEST(RunMainLoop, ASavedTestResumesInTheNextRunWithTheBannerFromQuestion3On) {
  for (int savedAt = 1; savedAt <= 3; ++savedAt) {
    SCOPED_TRACE("saved at question " + std::to_string(savedAt));
    ScopedTempDir dir;
    writeQuestionFile(3, FourQuestions);
    RecordingDisplay display;
    display.type("\r3n1n");
    display.type(std::string(static_cast<size_t>(savedAt - 1), 'y'));
    display.type("s");
    display.type("xp");  // the closing key, then "P" in the viewer
    display.type("\r3y");  // the next run resumes
    display.type("nn");    // hidden answers, standard keys: no player count
    typeEscape(display);
    display.type("xq ");
    EXPECT_EQ(run("/notitle"), 0);
    EXPECT_EQ(display.keysLeft(), 0u);

    const int saved = display.find("Test successfully saved...");
    ASSERT_GE(saved, 0);
    const Shot& closing = display.screens[static_cast<size_t>(saved)];
    const int answerRow = closing.screen.cursorY - 3;
    ASSERT_GE(answerRow, 1);
    EXPECT_EQ(closing.trimmed(answerRow).substr(0, 3), std::to_string(savedAt) + ". ");
    EXPECT_NE(closing.trimmed(answerRow).find("? S"), std::string::npos);
    EXPECT_EQ(closing.trimmed(answerRow + 1), "");
    EXPECT_EQ(closing.trimmed(answerRow + 2),
              "      Test successfully saved...  Press any key for Hall of Fame/Shame.");
    EXPECT_EQ(closing.foreground(7, answerRow + 2), LightRed);
    EXPECT_FALSE(closing.screen.cursorVisible);

    const int viewer = display.find("Press Q to quit the SNM, P to try another test", saved);
    ASSERT_GT(viewer, saved);
    EXPECT_EQ(display.screens[static_cast<size_t>(viewer)].row(3).substr(27, 17), "200 Question Test");

    // The second run: title, menu, resume, options without the player count.
    const int resumeQuestion = display.expectInOrder(
        {"WELCOME TO THE", "Do you wish to load the saved game?"}, viewer);
    ASSERT_GE(resumeQuestion, 0);
    const int keys = display.expectInOrder({"Entered for your answer?", "customized keys"},
                                           resumeQuestion);
    ASSERT_GE(keys, 0);
    EXPECT_EQ(display.find("How many people", resumeQuestion), -1);

    // The saved question is asked again with its number.
    const Shot& asked = display.screens[static_cast<size_t>(keys) + 1];
    const std::string question = std::to_string(savedAt) + ". ";
    if (savedAt >= 3) {
      EXPECT_EQ(asked.trimmed(1), "Continueing where you left off...");
      EXPECT_EQ(asked.foreground(1, 1), Green);
      EXPECT_EQ(asked.trimmed(2), "");
      EXPECT_EQ(asked.trimmed(3), "Opening section");
      EXPECT_EQ(asked.foreground(1, 3), Red);
      EXPECT_EQ(asked.trimmed(4), "");
      EXPECT_EQ(asked.row(5).substr(0, 3), question);
    } else {
      EXPECT_FALSE(asked.shows("Continueing")) << "no banner before question 3";
      EXPECT_EQ(asked.row(1).substr(0, 3), question);
    }
    EXPECT_FALSE(FindFile("Pur200.sav").found) << "the resume deleted the saved game";
  }
}

// The line about saved games set aside at start stands on the first menu of
// the program and on no later one.
TEST(RunMainLoop, TheNoticeOfTheStartIsOnTheFirstMenuOnly) {
  ScopedTempDir dir;
  writeQuestionFile(3, FourQuestions);
  RecordingDisplay display;
  for (int run = 1; run <= 2; ++run) {
    display.type("\r3n1n");
    typeEscape(display);
    display.type(run == 1 ? "xp" : "xq ");
  }
  const std::string notice = "New questions in test 3: its saved game was set aside.";
  FirstMenu firstMenu;
  firstMenu.notice = notice;
  EXPECT_EQ(runProgram("/notitle", lastRunState, firstMenu), 0);
  EXPECT_EQ(display.keysLeft(), 0u);
  const int first = display.find("Please select test to run:");
  ASSERT_GE(first, 0);
  EXPECT_EQ(display.screens[static_cast<size_t>(first)].trimmed(12), notice);
  const int second = display.find("Please select test to run:", display.find("Test aborted!", first));
  ASSERT_GT(second, first);
  EXPECT_EQ(display.screens[static_cast<size_t>(second)].trimmed(12), "");
}

// In the browser the saved games are noted against the folder's list of
// question files just before the first menu: after the title has made the
// hall of fame, so that nothing else is the visit's first write. Without a
// list (an earlier edition's folder) the saved game is set aside.
TEST(RunMainLoop, TheBrowsersSavedGamesAreNotedAgainstTheListBeforeTheFirstMenu) {
  ScopedTempDir dir;
  writeQuestionFile(3, FourQuestions);
  WriteFileBytes("Pur200.sav", std::string(11009, '\0'));
  RecordingDisplay display;
  display.type("\r3n1n");
  typeEscape(display);
  display.type("xq ");
  FirstMenu firstMenu;
  firstMenu.noteSavedGamesAgainstTheList = true;
  EXPECT_EQ(runProgram("/notitle", lastRunState, firstMenu), 0);
  EXPECT_EQ(display.keysLeft(), 0u);
  const int menu = display.find("Please select test to run:");
  ASSERT_GE(menu, 0);
  EXPECT_EQ(display.screens[static_cast<size_t>(menu)].trimmed(12),
            "New questions in test 3: its saved game was set aside.");
  ASSERT_GE(display.fileChanges.size(), 4u);
  EXPECT_EQ(display.fileChanges[0], "wrote purity.hof");
  EXPECT_EQ(std::vector<std::string>(display.fileChanges.begin() + 1, display.fileChanges.begin() + 4),
            (std::vector<std::string>{"deleted Pur200.sav", "wrote Pur200.sav.old", "wrote questions.sum"}));
}

TEST(RunMainLoop, PStartsAFreshRunWithTheIntroTheTitleAndThePlayerCount) {
  ScopedTempDir dir;
  writeQuestionFile(3, FourQuestions);
  RecordingDisplay display;
  // The first run: two players, YES from both to question 1, then ESC.
  display.type(" \r3n2n" "yy" "n");
  typeEscape(display);
  display.type("xp");
  // The second run: one player, ESC at question 1.
  display.type(" \r3n1n");
  typeEscape(display);
  display.type("xq ");
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(display.keysLeft(), 0u);
  EXPECT_EQ(display.intros(), 2);

  const int firstEnd = display.expectInOrder(
      {"WELCOME TO THE", "How many people", "P2: ", "Test aborted!",
       "Press Q to quit the SNM, P to try another test"});
  ASSERT_GE(firstEnd, 0);
  display.expectInOrder({"WELCOME TO THE", "Please select test to run:", "How many people",
                         "Test aborted!", "Press Q to quit the SNM, P to try another test",
                         "Thanks for using the SNM!"},
                        firstEnd + 1);
  // The tallies of the first run are gone.
  const RunState& rs = lastRunState;
  EXPECT_EQ(rs.playerCount, 1);
  EXPECT_EQ(rs.yesCounts[1][1], 0);
  EXPECT_EQ(rs.yesCounts[2][1], 0);
  EXPECT_FALSE(BreakHandlerInstalled());
}

}  // namespace
}  // namespace snm
