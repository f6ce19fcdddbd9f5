// Keys as the real program reads them from a pseudo-terminal: a key whose
// bytes arrive in pieces over a laggy link, modified keys with the PC's own
// codes, and a character that code page 437 lacks.
#include <gtest/gtest.h>

#include <string>

#include "game_steps.h"
#include "harness.h"

namespace e2e {
namespace {

TEST(TerminalKeys, TheTailOfASequenceThatCameLateIsNoKey) {
  TempDir dir;
  Session s(InFolder(dir));
  OpenTheViewer(s);
  // Insert, cut after its first parameter and its last byte 80 ms later:
  // read as "~" the tail would do nothing, but read as a new key the 2
  // would show the 200-question table. (A sequence cut right after its
  // ESC [ is Alt-[ once a lone ESC would be Escape, as the decoder's
  // tests show.)
  s.send("\x1b[2");
  s.pump(80);
  s.send("~");
  s.pump(300);
  EXPECT_NE(s.rowText(3).find("100 Question Test"), std::string::npos) << s.screenText();
  s.send("2");
  EXPECT_TRUE(s.waitForText(3, "200 Question Test")) << "the viewer no longer reads keys\n" << s.screenText();
}

TEST(TerminalKeys, ModifiedKeysInTheViewerAfterATestAreNeitherPNorQ) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question file";
  Session s(InFolder(dir));
  StartTest(s, "1", "1");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
  s.send(keys::Esc);
  ASSERT_NE(s.waitForTextAnywhere("Test aborted!"), 0) << s.screenText();
  s.send("x");
  ASSERT_TRUE(s.waitForText(24, "Press Q to quit the SNM, P to try another test")) << s.screenText();

  // Down is 80 ("P") and PgDn 81 ("Q") on a PC; with Ctrl they are 145 and
  // 118, with Alt 160 and 161, which the viewer does not take.
  for (const char* key : {"\x1b[1;5B", "\x1b[6;5~", "\x1b[1;3B", "\x1b[6;3~"}) s.send(key);
  s.pump(300);
  EXPECT_TRUE(s.running());
  EXPECT_NE(s.rowText(24).find("Press Q to quit the SNM, P to try another test"), std::string::npos)
      << s.screenText();
  s.send("q");
  EXPECT_NE(s.waitForTextAnywhere("Thanks for using the SNM!"), 0) << s.screenText();
}

TEST(TerminalKeys, ACharacterWithoutACodePage437ByteIsAKeyButNoCharacter) {
  TempDir dir;
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  // The euro sign at "Press any key to continue": on to the menu.
  s.send("\xe2\x82\xac");
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  // The second half of that key, the character 0, is none the menu takes.
  const std::string menu = s.screenText();
  s.pump(200);
  EXPECT_EQ(s.screenText(), menu);
  s.send("\xf0\x9f\x94\xa5");  // an emoji: no test to choose either
  s.pump(200);
  EXPECT_EQ(s.screenText(), menu);
  EXPECT_TRUE(s.running());
}

// Backspace is the byte the terminal's settings name as the erase
// character; the other of DEL and BS is Ctrl-Backspace, the character 127,
// which a name takes as its glyph (the house, U+2302) as on the PC.
TEST(TerminalKeys, BackspaceIsTheTerminalsEraseCharacterAndTheOtherByteCtrlBackspace) {
  struct Row {
    const char* name;
    int eraseCharacter;  // -1: the pseudo-terminal's own, DEL
    std::string backspace, ctrlBackspace;
  };
  const Row rows[] = {
      {"stty erase ^?", -1, "\x7f", "\x08"},
      {"stty erase ^H", 0x08, "\x08", "\x7f"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question file";
    SessionOptions o = InFolder(dir);
    o.eraseCharacter = r.eraseCharacter;
    Session s(o);
    StartTest(s, "1", "1");
    ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
    s.send(std::string(100, 'n'));
    ASSERT_NE(s.waitForTextAnywhere("Press any key for results...", 20000), 0) << s.screenText();
    s.send(" ");
    // A purity of 100 enters the list of the purest only.
    ASSERT_NE(s.waitForTextAnywhere("Please enter your name for all prosperity (15 char max): "), 0)
        << s.screenText();
    s.send("ABC" + r.backspace + r.ctrlBackspace + "D\r");
    ASSERT_NE(s.waitForTextAnywhere("Press any key to view Hall of Fame/Shame."), 0) << s.screenText();
    s.send(" ");
    ASSERT_TRUE(s.waitForText(3, "100 Question Test")) << s.screenText();
    EXPECT_EQ(s.rowText(7).substr(0, 7), "AB\u2302D ") << s.screenText();
  }
}

}  // namespace
}  // namespace e2e
