// Bytes from files never reach the terminal as controls. Question lines,
// notes, section titles and hall-of-fame names and dates full of ESC, BEL,
// CSI, OSC and DCS sequences, C1 bytes and NUL are shown as code page 437
// glyphs, and everything the program writes to the terminal is its own
// (wire_check.h lists what that is).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_steps.h"
#include "harness.h"
#include "wire_check.h"

namespace e2e {
namespace {

// The checker itself, on bytes the program sends and bytes it must not.
TEST(TerminalInjection, TheCheckerTellsTheProgramsOwnBytesFromForeignOnes) {
  const std::string own[] = {
      "plain text\r\n\a",
      "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[38;2;255;85;85;48;2;0;0;0m\x1b[2J\x1b[H",
      "\x1b[5;38;5;203m\x1b[25m\x1b[12;40H\x1b[3C\x1b[C\x1b[7G\x1b[K\x1b[1;25r\x1b[25H\n\x1b[r",
      "\x1b[?25l\x1b[?25h\x1b[0m\x1b[r\x1b[?7h\x1b[?25h\x1b[?1049l",
      "\x1b[A\x1b[2A\x1b[B\x1b[12B\x1b[5n",
      "\x1bP$q q\x1b\\\x1b[3 q\x1b[0 q\x1b[6 q",
      "\xe2\x86\x90\xc2\xa2\xe2\x98\xba\xe2\x96\x91",  // CP437 27, 155, 1, 176
  };
  for (const std::string& bytes : own) EXPECT_EQ(FirstForeignByte(bytes), "") << bytes;
  const std::string foreign[] = {
      "\x1b]0;title\x07",     "\x1b[6n",     "\x1b" "c",       "\x1bP+q\x1b\\",
      "\x1b[?1000h",          "\x1b[3J",     "\x1b[1;1;1r",    "\x1b[31;1x",
      "\x9b" "31m",           "\xc2\x9b",    "\xc2\x9d",       "\xe2\x86",
      "\xc0\x80",             std::string("a\0b", 3),          "\x08",
      "\x7f",                 "\x1b",        "\x1b[",          "\xed\xa0\x80",
      "\x1b[7 q",             "\x1b[ q",     "\x1bP$qm\x1b\\",  "\x1bP$q q",
  };
  for (const std::string& bytes : foreign) EXPECT_NE(FirstForeignByte(bytes), "") << bytes;
}

// --- Hostile file content -----------------------------------------------------

// Sequences a terminal would act on, C1 bytes, NUL and the bell; no carriage
// return, line feed, backspace, Ctrl-Z or "*", which the line rules and the
// screen model act on themselves.
std::string HostileBytes() {
  std::string bytes =
      "\x1b[2J\x1b]0;owned\x07\x1b]52;c;SGk=\x1b\\\x1bP+q544e\x1b\\\x1b[6n\x1b" "c"
      "\x1b[?1049l\x1b[31m\x9b" "32m\x9d" "0;t\x9c\x90q\x9c\x07";
  bytes.push_back('\0');
  for (int b = 0x80; b <= 0x9F; ++b) bytes.push_back(static_cast<char>(b));
  bytes += "\xc2\x9b\xc2\x9d\xe2\x80";
  return bytes;
}

// `length` bytes of the hostile text, starting at its `offset`th byte and
// going round.
std::string HostileSlice(size_t offset, size_t length) {
  const std::string hostile = HostileBytes();
  std::string slice;
  for (size_t i = 0; i < length; ++i) slice.push_back(hostile[(offset + i) % hostile.size()]);
  return slice;
}

// A hall of fame whose every name and date in every table is hostile.
std::string HostileHallOfFame() {
  std::string file;
  size_t offset = 0;
  for (int table = 1; table <= 6; ++table) {
    for (int slot = 1; slot <= 20; ++slot, offset += 15)
      file += std::string(1, '\x0f') + HostileSlice(offset, 15);
    for (int slot = 1; slot <= 20; ++slot)  // every score 50.0
      file += std::string("\x86\x00\x00\x00\x00\x48", 6);
    for (int slot = 1; slot <= 20; ++slot, offset += 8)
      file += std::string(1, '\x08') + HostileSlice(offset, 8);
  }
  return file;
}

void EndThroughTheExitScreen(Session& s) {
  ASSERT_NE(s.waitForTextAnywhere("Press any key for DOS"), 0) << s.screenText();
  s.send("x");
  const int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TerminalInjection, HallOfFameNamesAndDatesSendOnlyTheProgramsOwnSequences) {
  TempDir dir;
  dir.write("purity.hof", HostileHallOfFame());
  // A question file of no test makes this folder the game's, and the menu
  // still has no test to offer, so ESC leaves it.
  dir.write("PurNone.tes", "");
  Session s(InFolder(dir));
  OpenTheViewer(s);
  // The first name begins with ESC, shown as its glyph, the left arrow, and
  // nothing the name holds has moved the screen: the heading stays in place.
  EXPECT_EQ(s.cell(1, 7).ch, 0x2190u);
  EXPECT_NE(s.rowText(5).find("High Score Names"), std::string::npos) << s.screenText();
  const char* const headings[][2] = {{"2", "200 Question Test"},
                                     {"3", "400 Question Test"},
                                     {"4", "500 Question Test"},
                                     {"5", "1000 Question Test"},
                                     {"6", "1500 Question Test"}};
  for (const auto& [key, heading] : headings) {
    s.send(key);
    ASSERT_TRUE(s.waitForText(3, heading)) << s.screenText();
  }
  s.send("q");
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  s.send("\x1b");
  EndThroughTheExitScreen(s);
  EXPECT_EQ(FirstForeignByte(s.raw()), "");
}

// The lines of a file by its line ends (carriage return and line feed):
// where each one's text starts and how long it is.
struct LineSpan {
  size_t start, length;
};
std::vector<LineSpan> LineSpans(const std::string& bytes) {
  std::vector<LineSpan> spans;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    spans.push_back({pos, end - pos});
    pos = end + 2;
  }
  return spans;
}

// The file keeps its size, so the menu offers it, and every line its kind:
// its first character stays, the rest of it becomes hostile.
void MakeLinesHostile(std::string& bytes, size_t lineCount) {
  std::vector<LineSpan> spans = LineSpans(bytes);
  size_t offset = 0;
  for (size_t k = 0; k < spans.size() && k < lineCount; ++k) {
    if (spans[k].length < 2) continue;
    const std::string slice = HostileSlice(offset, spans[k].length - 1);
    bytes.replace(spans[k].start + 1, slice.size(), slice);
    offset += slice.size();
  }
}

TEST(TerminalInjection, QuestionsAndNotesSendOnlyTheProgramsOwnSequences) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question file";
  std::string bytes = dir.read("Pur100M.tes");
  MakeLinesHostile(bytes, 10);
  dir.write("Pur100M.tes", bytes);
  dir.write("purity.hof", HostileHallOfFame());

  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  if (s.rowText(5).find("Yes") == std::string::npos) GTEST_SKIP() << "the shipped file is not offered";
  s.send("1");
  ASSERT_NE(s.waitForTextAnywhere("Entered for your answer? (Y/N)"), 0) << s.screenText();
  s.send("n");
  ASSERT_NE(s.waitForTextAnywhere("How many people"), 0) << s.screenText();
  s.send("1");
  ASSERT_NE(s.waitForTextAnywhere("customized keys"), 0) << s.screenText();
  s.send("n");
  // Nine answers typed ahead and ESC at the tenth question: every hostile
  // line has been shown by then.
  s.send(std::string(9, 'n') + keys::Esc);
  ASSERT_NE(s.waitForTextAnywhere("Test aborted!"), 0) << s.screenText();
  // The hostile lines are on the screen, their ESC bytes as left arrows.
  EXPECT_NE(s.screenText().find("\u2190[2J"), std::string::npos) << s.screenText();
  s.send("x");
  ASSERT_TRUE(s.waitForText(24, "Press Q to quit the SNM")) << s.screenText();
  s.send("q");
  EndThroughTheExitScreen(s);
  EXPECT_EQ(FirstForeignByte(s.raw()), "");
}

// The saved game's section title is shown in the banner of a resumed test.
std::string SavedGameWithHostileTitles(int linesBefore) {
  std::string record(11009, '\0');
  auto put16 = [&](size_t at, int v) {
    record[at] = static_cast<char>(v & 0xFF);
    record[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  put16(0, 200);          // the test
  put16(2, 2);            // questions done: the banner shows from question 3
  put16(4, 1);            // one player
  put16(6, linesBefore);  // lines before the saved question
  record[728] = 1;        // in section 1
  for (int s = 1; s <= 40; ++s) {
    const std::string title = HostileSlice(static_cast<size_t>(s - 1) * 7, 200);
    const size_t at = 729 + 256 * static_cast<size_t>(s - 1);
    record[at] = static_cast<char>(title.size());
    record.replace(at + 1, title.size(), title);
  }
  record[10969] = 2;  // two questions of section 1 asked
  return record;
}

TEST(TerminalInjection, ASectionTitleInTheResumeBannerSendsOnlyTheProgramsOwnSequences) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur200.tes")) GTEST_SKIP() << "no question file";
  dir.write("Pur200.sav", SavedGameWithHostileTitles(4));

  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  if (s.rowText(7).find("Yes") == std::string::npos) GTEST_SKIP() << "the shipped file is not offered";
  s.send("3");
  ASSERT_NE(s.waitForTextAnywhere("load the saved game?"), 0) << s.screenText();
  s.send("y");
  ASSERT_NE(s.waitForTextAnywhere("Entered for your answer? (Y/N)"), 0) << s.screenText();
  s.send("n");
  ASSERT_NE(s.waitForTextAnywhere("customized keys"), 0) << s.screenText();
  s.send("n");
  ASSERT_TRUE(s.waitForText(1, "Continueing where you left off...")) << s.screenText();
  // The title's first byte, ESC, shows as the left arrow at the start of row 3.
  EXPECT_EQ(s.cell(1, 3).ch, 0x2190u) << s.screenText();
  ASSERT_NE(s.waitForTextAnywhere("3. "), 0) << s.screenText();
  s.send(keys::Esc);
  ASSERT_NE(s.waitForTextAnywhere("Test aborted!"), 0) << s.screenText();
  s.send("x");
  ASSERT_TRUE(s.waitForText(24, "Press Q to quit the SNM")) << s.screenText();
  s.send("q");
  EndThroughTheExitScreen(s);
  EXPECT_EQ(FirstForeignByte(s.raw()), "");
}

}  // namespace
}  // namespace e2e
