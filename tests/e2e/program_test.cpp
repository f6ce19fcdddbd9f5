// The real program in a real terminal emulator: a walk from start to exit,
// the terminal restored on every way out, and bytes that must never reach
// the terminal as control codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "game_steps.h"
#include "harness.h"

namespace e2e {
namespace {

// The terminal as a shell would want it back: line mode and echo, the main
// screen, the cursor shown.
void ExpectTerminalRestored(Session& s) {
  termios t = s.terminalModes();
  EXPECT_TRUE(t.c_lflag & ICANON) << "line mode";
  EXPECT_TRUE(t.c_lflag & ECHO) << "echo";
  EXPECT_TRUE(t.c_lflag & ISIG) << "signals from keys";
  EXPECT_FALSE(s.altScreen()) << "the main screen is back";
  EXPECT_TRUE(s.cursorVisible()) << "the cursor is shown";
  const std::string& raw = s.raw();
  size_t leave = raw.rfind("\x1b[?1049l");
  EXPECT_NE(leave, std::string::npos);
  EXPECT_GT(leave, raw.rfind("\x1b[?1049h"));
  // The cursor's shape left alone: an xterm that did not report its own
  // is not given the PC's.
  EXPECT_EQ(CursorShapeFaults(raw, ShapeLeftAlone), "");
}

// Returns the row on which question 1 stands, below the test's notes.
int FromTitleToFirstQuestion(Session& s, const std::string& testDigit) {
  StartTest(s, testDigit, "1");
  int row = s.waitForFirstQuestion();
  EXPECT_NE(row, 0) << s.screenText();
  return row;
}

TEST(Program, WalkFromTheTitleToTheExitScreen) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question files yet";
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  EXPECT_TRUE(dir.exists("purity.hof")) << "the title screen creates the hall of fame";

  s.send("h");
  ASSERT_TRUE(s.waitForText(1, "HALL OF FAME / HALL OF SHAME")) << s.screenText();
  EXPECT_TRUE(s.waitForText(24, "Press Q to start the SNM!"));
  s.send("q");
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  EXPECT_NE(s.rowText(5).find("       Yes"), std::string::npos) << s.screenText();
  s.send("1");
  ASSERT_TRUE(s.waitForTextAnywhere("Entered for your answer? (Y/N)") != 0) << s.screenText();
  s.send("n");
  ASSERT_TRUE(s.waitForTextAnywhere("How many people") != 0);
  s.send("1");
  ASSERT_TRUE(s.waitForTextAnywhere("customized keys") != 0);
  s.send("n");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
  s.send("y");
  ASSERT_TRUE(s.waitForRowStartingWith("2. ") != 0) << s.screenText();
  s.send(keys::Esc);
  ASSERT_TRUE(s.waitForTextAnywhere("Test aborted!  Press any key for Hall of Fame/Shame.") != 0)
      << s.screenText();
  s.send("x");
  ASSERT_TRUE(s.waitForText(24, "Press Q to quit the SNM, P to try another test")) << s.screenText();
  EXPECT_TRUE(s.waitForText(3, "100 Question Test"));
  s.send("q");
  ASSERT_TRUE(s.waitForText(21, "Thanks for using the SNM!")) << s.screenText();
  EXPECT_NE(s.rowText(22).find("Press any key for DOS"), std::string::npos);
  EXPECT_TRUE(s.cell(25, 22).blink);
  s.send(" ");
  int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectTerminalRestored(s);
}

TEST(Program, TerminalIsRestoredAfterSigterm) {
  TempDir dir;
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  EXPECT_TRUE(s.altScreen());
  s.signal(SIGTERM);
  int status = s.waitExit();
  ASSERT_NE(status, -1) << "still running after SIGTERM";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  ExpectTerminalRestored(s);
}

TEST(Program, CtrlCDuringTheGameIsNoAnswerButEndsTheExitScreenWith255) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question files yet";
  Session s(InFolder(dir));
  ASSERT_NE(FromTitleToFirstQuestion(s, "1"), 0);
  s.send(keys::CtrlC);
  s.pump(100);
  EXPECT_TRUE(s.running()) << "Ctrl-C does not stop the game";
  EXPECT_EQ(s.waitForRowStartingWith("2. ", 200), 0) << "Ctrl-C is no answer";
  s.send(keys::Esc);
  ASSERT_TRUE(s.waitForTextAnywhere("Test aborted!") != 0) << s.screenText();
  s.send("x");
  ASSERT_TRUE(s.waitForText(24, "Press Q to quit the SNM")) << s.screenText();
  s.send("q");
  ASSERT_TRUE(s.waitForText(21, "Thanks for using the SNM!")) << s.screenText();
  s.send(keys::CtrlC);
  int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 255);
  ExpectTerminalRestored(s);
  // The "^C" and its line end stand on the normal screen, which the player
  // sees; the alternate one is thrown away.
  EXPECT_TRUE(OnTheNormalScreen(s, "^C\r\n"));
}

TEST(Program, AFailedFileOperationEndsWithTheRuntimeErrorLineAndCode) {
  TempDir dir;
  // A folder where the hall of fame should be: it is no file, so the title
  // screen tries to create one and cannot. The question file makes this
  // folder the game's.
  ASSERT_TRUE(dir.copyQuestionFile("Pur100M.tes"));
  std::filesystem::create_directory(dir.file("purity.hof"));
  Session s(InFolder(dir));
  int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 5);
  ExpectTerminalRestored(s);
  // The report stands on the normal screen, after the alternate one is left.
  const std::string& raw = s.raw();
  size_t report = raw.find("Runtime error 5: ");
  ASSERT_NE(report, std::string::npos) << raw;
  EXPECT_GT(report, raw.rfind("\x1b[?1049l"));
  EXPECT_NE(raw.find("purity.hof", report), std::string::npos);
}

TEST(Program, AnEscapeByteInAQuestionArrivesAsAGlyph) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question files yet";
  // Same size, so the test stays available: the first question's second
  // character becomes ESC, and a C1 byte and a low control byte follow.
  std::string bytes = dir.read("Pur100M.tes");
  size_t firstQuestion = 0;
  for (size_t pos = 0; pos < bytes.size();) {
    size_t end = bytes.find("\r\n", pos);
    std::string line = bytes.substr(pos, end - pos);
    if (!line.empty() && line[0] != '>' && line.find('*') == std::string::npos) {
      firstQuestion = pos;
      break;
    }
    pos = end + 2;
  }
  ASSERT_GT(firstQuestion, 0u);
  bytes[firstQuestion + 1] = '\x1b';
  bytes[firstQuestion + 2] = '[';
  bytes[firstQuestion + 3] = '\x9b';
  bytes[firstQuestion + 4] = '\x01';
  dir.write("Pur100M.tes", bytes);
  Session s(InFolder(dir));
  const int row = FromTitleToFirstQuestion(s, "1");
  ASSERT_NE(row, 0);
  EXPECT_EQ(s.cell(5, row).ch, 0x2190u) << "ESC shows as the left arrow";
  EXPECT_EQ(s.cell(6, row).ch, static_cast<uint32_t>('['));
  EXPECT_EQ(s.cell(7, row).ch, 0x00A2u) << "byte 0x9B shows as the cent sign";
  EXPECT_EQ(s.cell(8, row).ch, 0x263Au) << "byte 1 shows as the smiling face";
  EXPECT_EQ(s.rowText(row).substr(0, 4), "1. " + std::string(1, bytes[firstQuestion]));
  // Nothing else moved: the rest of the question follows in place, and the
  // notes above it are intact.
  EXPECT_EQ(s.cell(9, row).ch, static_cast<uint32_t>(static_cast<unsigned char>(bytes[firstQuestion + 5])));
  EXPECT_EQ(s.rowText(2).substr(0, 2), "* ");
  // No byte of the question reached the terminal raw.
  EXPECT_EQ(s.raw().find("\x1b[\x9b"), std::string::npos);
}

}  // namespace
}  // namespace e2e
