// Resizing the terminal on every screen, from far too small to very large
// and back: the program keeps running, shows its notice while the window is
// too small, and at every size that fits repaints the whole screen as it
// was, with black around it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// What the 80 x 25 screen shows: every cell's character, colour and blink,
// and the cursor when it is shown.
struct Shot {
  std::vector<uint32_t> chars;
  std::vector<int> colors;
  std::vector<bool> blinks;
  bool cursorShown = false;
  int cursorRow = 0, cursorColumn = 0;
  bool operator==(const Shot&) const = default;
};

Shot Take(Session& s) {
  Shot shot;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      const TermCell c = s.cell(column, row);
      const bool blank = c.ch == 0 || c.ch == ' ';
      shot.chars.push_back(blank ? ' ' : c.ch);
      // A blank shows no foreground; its background is checked apart.
      shot.colors.push_back(blank ? -1 : PcForeground(c));
      shot.blinks.push_back(!blank && c.blink);
    }
  shot.cursorShown = s.cursorVisible();
  if (shot.cursorShown) {
    shot.cursorRow = s.cursorRow();
    shot.cursorColumn = s.cursorColumn();
  }
  return shot;
}

// Where two shots differ first, for the failure message.
std::string FirstDifference(const Shot& a, const Shot& b) {
  for (size_t i = 0; i < a.chars.size(); ++i)
    if (a.chars[i] != b.chars[i] || a.colors[i] != b.colors[i] || a.blinks[i] != b.blinks[i])
      return "cell (" + std::to_string(i % 80 + 1) + ", " + std::to_string(i / 80 + 1) +
             "): U+" + std::to_string(a.chars[i]) + " colour " + std::to_string(a.colors[i]) +
             (a.blinks[i] ? " blinking" : "") + " before, U+" + std::to_string(b.chars[i]) +
             " colour " + std::to_string(b.colors[i]) + (b.blinks[i] ? " blinking" : "") + " now";
  if (a.cursorShown != b.cursorShown) return a.cursorShown ? "the cursor is hidden" : "the cursor is shown";
  return "cursor at (" + std::to_string(a.cursorColumn) + ", " + std::to_string(a.cursorRow) +
         ") before, (" + std::to_string(b.cursorColumn) + ", " + std::to_string(b.cursorRow) + ") now";
}

// Every cell outside the top left 80 x 25 is a blank on black.
bool OutsideIsBlack(Session& s, int rows, int columns) {
  for (int row = 1; row <= rows; ++row)
    for (int column = row <= 25 ? 81 : 1; column <= columns; ++column) {
      const TermCell c = s.cell(column, row);
      if (c.ch != 0 && c.ch != ' ') return false;
      if (c.bgDefault || (c.bgIsRgb && (c.bgR | c.bgG | c.bgB) != 0)) return false;
    }
  return true;
}

// The notice for a too small window, in whichever form fits, names the way
// out.
bool ShowsTheNotice(Session& s) { return s.screenText().find("Ctrl-C") != std::string::npos; }

// Waits until a row begins with the text.
bool WaitForRowStarting(Session& s, const std::string& text, int timeoutMs = 5000) {
  return s.waitFor(
      [&] {
        for (int row = 1; row <= 25; ++row)
          if (s.rowText(row).compare(0, text.size(), text) == 0) return true;
        return false;
      },
      timeoutMs);
}

struct Size {
  int rows, columns;
};

// From the smallest to the largest and between, ending at 80 x 25.
const Size Sizes[] = {{5, 20}, {100, 300}, {24, 80}, {25, 79}, {5, 300},
                      {100, 20}, {50, 132}, {26, 81}, {25, 80}};

void ResizeAroundAndBack(Session& s, const std::string& screen) {
  SCOPED_TRACE(screen);
  const Shot before = Take(s);
  const std::string beforeText = s.screenText();
  for (const Size& size : Sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    s.resize(size.rows, size.columns);
    if (size.rows < 25 || size.columns < 80) {
      EXPECT_TRUE(s.waitFor([&] { return ShowsTheNotice(s); })) << s.screenText();
    } else {
      EXPECT_TRUE(s.waitFor([&] { return Take(s) == before; }))
          << FirstDifference(before, Take(s)) << "\nbefore:\n"
          << beforeText << "now:\n"
          << s.screenText();
      EXPECT_TRUE(OutsideIsBlack(s, size.rows, size.columns));
    }
    ASSERT_TRUE(s.running()) << "the program ended";
  }
}

TEST(TerminalResize, TitleMenuViewerAndExitScreenSurviveEverySize) {
  TempDir dir;
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  ResizeAroundAndBack(s, "title");

  s.send("h");
  ASSERT_TRUE(s.waitForText(24, "Press Q to start the SNM!")) << s.screenText();
  ResizeAroundAndBack(s, "viewer from the title");
  // Keys still work after all that: another table, then on to the menu.
  s.send("2");
  ASSERT_TRUE(s.waitForText(3, "200 Question Test")) << s.screenText();
  s.send("q");

  // An empty folder: the menu shows no test and waits for ESC.
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  ResizeAroundAndBack(s, "menu");
  s.send("\x1b");
  ASSERT_NE(s.waitForTextAnywhere("Press any key for DOS"), 0) << s.screenText();
  ResizeAroundAndBack(s, "exit screen");
  s.send("x");
  const int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// At 80 x 24, the default of many terminal windows, the player sees only
// the notice: Ctrl-C there is the way out, and any other key waits for the
// game until the window is large enough.
TEST(TerminalResize, AtTheNoticeCtrlCEndsTheProgramAndOtherKeysWaitForTheGame) {
  TempDir dir;
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.resize(24, 80);
  ASSERT_TRUE(s.waitFor([&] { return ShowsTheNotice(s); })) << s.screenText();
  s.send("h");
  s.pump(200);
  EXPECT_TRUE(ShowsTheNotice(s)) << s.screenText();
  s.resize(25, 80);
  ASSERT_TRUE(s.waitForText(1, "HALL OF FAME / HALL OF SHAME")) << "the key was lost\n" << s.screenText();

  s.resize(24, 80);
  ASSERT_TRUE(s.waitFor([&] { return ShowsTheNotice(s); })) << s.screenText();
  s.send(keys::CtrlC);
  const int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_FALSE(s.altScreen());
  // "^C" and a line end on the normal screen, as the break writes them.
  EXPECT_TRUE(OnTheNormalScreen(s, "^C\r\n"));
}

TEST(TerminalResize, QuestionsResultsAndTheViewerAfterATestSurviveEverySize) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question file";
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  s.send("1");
  ASSERT_NE(s.waitForTextAnywhere("Entered for your answer? (Y/N)"), 0) << s.screenText();
  s.send("n");
  ASSERT_NE(s.waitForTextAnywhere("How many people"), 0) << s.screenText();
  ResizeAroundAndBack(s, "player count");
  s.send("1");
  ASSERT_NE(s.waitForTextAnywhere("customized keys"), 0) << s.screenText();
  s.send("n");
  // The menu's rows begin with digits too: wait until it is gone.
  ASSERT_TRUE(s.waitFor([&] { return s.rowText(2).find("Please select") == std::string::npos; }));
  ASSERT_TRUE(WaitForRowStarting(s, "1. ")) << s.screenText();
  ResizeAroundAndBack(s, "first question");

  // Every answer NO, typed ahead: a purity of 100, which enters the blank
  // FameList.
  s.send("y");
  ASSERT_TRUE(WaitForRowStarting(s, "2. ")) << s.screenText();
  s.send(std::string(99, 'n'));
  ASSERT_NE(s.waitForTextAnywhere("You have finished the purity test", 20000), 0) << s.screenText();
  ResizeAroundAndBack(s, "finished");
  s.send(" ");
  ASSERT_NE(s.waitForTextAnywhere("Please enter your name"), 0) << s.screenText();
  s.send("Res");
  ASSERT_NE(s.waitForTextAnywhere("(15 char max): Res"), 0) << s.screenText();
  ResizeAroundAndBack(s, "name being typed");
  s.send("izer" + keys::Enter);
  // 99 per cent enters the blank ShameList too: a second name.
  ASSERT_NE(s.waitForTextAnywhere("one of the ten least pure"), 0) << s.screenText();
  s.send("Again" + keys::Enter);
  ASSERT_NE(s.waitForTextAnywhere("Press any key to view Hall of Fame/Shame."), 0) << s.screenText();
  ResizeAroundAndBack(s, "results");
  s.send(" ");
  ASSERT_TRUE(s.waitForText(24, "Press Q to quit the SNM, P to try another test")) << s.screenText();
  EXPECT_NE(s.rowText(7).find("Resizer"), std::string::npos) << s.screenText();
  ResizeAroundAndBack(s, "viewer after the test");
  s.send("q");
  ASSERT_NE(s.waitForTextAnywhere("Press any key for DOS"), 0) << s.screenText();
  s.send("x");
  const int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace e2e
