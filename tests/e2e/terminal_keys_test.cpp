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
  // Insert, its bytes 80 ms apart: read as "2" the tail would show the
  // 200-question table.
  s.send("\x1b[");
  s.pump(80);
  s.send("2~");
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

}  // namespace
}  // namespace e2e
