// What the program does for the terminal families it meets, judged from
// TERM and the environment: the keypad and Meta modes, the window size
// request, the cursor's shape and colour, and blanks where the terminal
// does not erase in the current background.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "wire_check.h"

namespace e2e {
namespace {

// A terminal that answers the status query, as real ones do: the program
// need not wait for an answer on its way out.
SessionOptions Answering(SessionOptions o) {
  o.answerStatusAfterMs = 0;
  return o;
}

int EndBySigterm(Session& s) {
  s.signal(SIGTERM);
  return s.waitExit();
}

// The keypad's application mode (smkx, so that st sends Delete as CSI 3 ~
// and not CSI P) and Meta sending ESC (xterm's mode 1036, saved first) are
// set with the alternate screen, and put back on the way out (rmkx, 1036
// reset and restored).
TEST(TerminalFamilies, TheKeypadAndMetaModesAreSetWhileTheGameRunsAndPutBack) {
  TempDir dir;
  Session s(Answering(InFolder(dir)));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  const std::string raw = s.raw();
  const size_t enter = raw.find("\x1b[?1049h");
  ASSERT_NE(enter, std::string::npos);
  EXPECT_EQ(raw.find("\x1b[?1h\x1b=", enter), enter + 13) << "no smkx with the alternate screen";
  EXPECT_NE(raw.find("\x1b[?1036s\x1b[?1036h", enter), std::string::npos) << "Meta does not send ESC";
  // In keypad mode st sends Delete and Insert as CSI 3 ~ and CSI 2 ~; the
  // viewer takes Insert as any other key it does not know, and Delete too.
  ASSERT_NE(EndBySigterm(s), -1);
  const size_t leave = s.raw().rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  const size_t rmkx = s.raw().rfind("\x1b[?1l\x1b>", leave);
  const size_t meta = s.raw().rfind("\x1b[?1036l\x1b[?1036r", leave);
  EXPECT_TRUE(rmkx != std::string::npos && rmkx > enter) << "no rmkx before the main screen";
  EXPECT_TRUE(meta != std::string::npos && meta > enter) << "Meta not put back before the main screen";
  EXPECT_EQ(FirstForeignByte(s.raw()), "");
}

// Where the terminal takes the window size request, a window too small for
// the screens is asked once for one row or column more, before the notice;
// the old size is asked for again on the way out.
TEST(TerminalFamilies, AWindowTooSmallIsAskedForTheSizeTheScreensNeed) {
  struct Row {
    std::map<std::string, std::string> env;
    int rows, cols;
    std::vector<std::string> requests;  // the requests sent, the last at the end
  };
  const Row rows[] = {
      {{{"TERM", "xterm-256color"}}, 24, 80, {"25;80", "24;80"}},
      {{{"TERM", "rxvt-unicode-256color"}}, 24, 80, {"25;80", "24;80"}},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7000"}}, 20, 90, {"25;90", "20;90"}},
      {{{"TERM", "xterm-256color"}}, 24, 60, {"25;80", "24;60"}},
      {{{"TERM", "xterm-256color"}}, 25, 80, {}},  // large enough
      {{{"TERM", "tmux-256color"}}, 24, 80, {}},   // tmux takes no such request
      {{{"TERM", "screen"}}, 24, 80, {}},
      {{{"TERM", "linux"}}, 24, 80, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.env.at("TERM") + (r.env.size() > 1 ? " and VTE" : "") + " at " + std::to_string(r.rows) + " x " +
                 std::to_string(r.cols));
    TempDir dir;
    SessionOptions o = Answering(InFolder(dir));
    o.env = r.env;
    o.rows = r.rows;
    o.cols = r.cols;
    o.honourSizeRequest = true;
    Session s(o);
    if (r.requests.empty()) {
      s.pump(300);
      ASSERT_NE(EndBySigterm(s), -1);
      EXPECT_EQ(s.sizeRequests(), std::vector<std::string>{});
      continue;
    }
    // The window grew: the title, not the notice.
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    ASSERT_NE(EndBySigterm(s), -1);
    EXPECT_EQ(s.sizeRequests(), r.requests);
  }
}

// A window that stays too small (the terminal refuses the request) shows
// the notice, and is not asked again on the way out.
TEST(TerminalFamilies, ARefusedSizeRequestLeavesTheNoticeAndTheWindowAlone) {
  TempDir dir;
  SessionOptions o = Answering(InFolder(dir));
  o.rows = 24;
  Session s(o);
  ASSERT_NE(s.waitForTextAnywhere("Ctrl-C"), 0) << s.screenText();
  s.send(keys::CtrlC);
  ASSERT_NE(s.waitExit(), -1);
  EXPECT_EQ(s.sizeRequests(), std::vector<std::string>{"25;80"});
}

// The cursor's shape: where the terminal's default is its user's own shape
// (VTE, st, rxvt-unicode, tmux, kitty) the PC's is set at once and the
// default put back; where it is not (xterm, whose default is a blinking
// block whatever its user chose, and GNU screen, which hands the shape to
// the terminal outside) the shape is set only once the terminal has
// reported its own, and left alone when no report comes.
TEST(TerminalFamilies, TheCursorShapeIsLeftAloneWhereItIsNotReportedAndItsDefaultIsNotTheUsers) {
  struct Row {
    std::map<std::string, std::string> env;
    std::string answer;  // to the shape query; empty: none
    int restored;
  };
  const Row rows[] = {
      {{{"TERM", "xterm-256color"}}, "", ShapeLeftAlone},
      {{{"TERM", "screen"}}, "", ShapeLeftAlone},
      {{{"TERM", "screen.xterm-256color"}}, "", ShapeLeftAlone},
      {{{"TERM", "xterm-256color"}}, "\x1bP1$r2 q\x1b\\", 2},
      {{{"TERM", "screen"}}, "\x1bP1$r4 q\x1b\\", 4},
      {{{"TERM", "xterm-256color"}, {"VTE_VERSION", "7000"}}, "", 0},
      {{{"TERM", "st-256color"}}, "", 0},
      {{{"TERM", "rxvt-unicode-256color"}}, "", 0},
      {{{"TERM", "screen"}, {"TMUX", "/tmp/tmux-0/default,1,0"}}, "", 0},  // tmux under screen's name
  };
  for (const Row& r : rows) {
    std::string name;
    for (const auto& [k, v] : r.env) name += k + "=" + v + " ";
    SCOPED_TRACE(name + (r.answer.empty() ? "unanswered" : "answered"));
    TempDir dir;
    SessionOptions o = Answering(InFolder(dir));
    o.env = r.env;
    o.cursorShapeAnswer = r.answer;
    Session s(o);
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    // The answer is read with the first key.
    s.send(keys::Enter);
    ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
    ASSERT_NE(EndBySigterm(s), -1);
    EXPECT_EQ(s.cursorShapeQueries(), 1);
    EXPECT_EQ(CursorShapeFaults(s.raw(), r.restored), "");
  }
}

// rxvt-unicode draws the cursor in the colours of the cell under it, black
// on the game's black: it is given the PC's light grey (OSC 12) and its own
// colour back (OSC 112). Other terminals draw their cursor visibly and are
// sent neither.
TEST(TerminalFamilies, TheCursorGetsAColourWhereTheTerminalDrawsItInTheCellsColours) {
  for (const char* term : {"rxvt-unicode-256color", "xterm-256color"}) {
    SCOPED_TRACE(term);
    const bool coloured = std::string(term).starts_with("rxvt");
    TempDir dir;
    SessionOptions o = Answering(InFolder(dir));
    o.env = {{"TERM", term}};
    Session s(o);
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    ASSERT_NE(EndBySigterm(s), -1);
    const std::string& raw = s.raw();
    const size_t enter = raw.find("\x1b[?1049h");
    const size_t set = raw.find("\x1b]12;#aaaaaa\x1b\\");
    const size_t reset = raw.find("\x1b]112\x1b\\");
    const size_t leave = raw.rfind("\x1b[?1049l");
    if (coloured) {
      EXPECT_TRUE(set != std::string::npos && set > enter) << "no cursor colour";
      EXPECT_TRUE(reset != std::string::npos && reset > set && reset < leave) << "the cursor's colour not put back";
    } else {
      EXPECT_EQ(set, std::string::npos);
      EXPECT_EQ(reset, std::string::npos);
    }
    EXPECT_EQ(FirstForeignByte(raw), "");
  }
}

// rxvt-unicode does not blink text (SGR 5), nor does the Linux console,
// whose blink attribute is its bright background: there the program blinks
// it, the title's blinking line shown and hidden in turn while the title
// waits for a key. xterm blinks it itself: its line stays.
TEST(TerminalFamilies, WhereTheTerminalDoesNotBlinkTheProgramBlinksTheText) {
  for (const char* term : {"rxvt-unicode-256color", "linux", "xterm-256color"}) {
    SCOPED_TRACE(term);
    const bool program = std::string(term) != "xterm-256color";
    const bool sentAsBlinking = std::string(term) != "linux";
    TempDir dir;
    SessionOptions o = Answering(InFolder(dir));
    o.env = {{"TERM", term}};
    Session s(o);
    ASSERT_TRUE(s.waitForText(18, "Press any key to continue")) << s.screenText();
    // Sampled over a second: four phases of about a quarter of a second.
    int shown = 0, hidden = 0;
    for (int i = 0; i < 50; ++i) {
      s.pump(20);
      const bool there = s.rowText(18).find("Press any key to continue") != std::string::npos;
      (there ? shown : hidden)++;
      if (there) {
        EXPECT_EQ(s.cell(static_cast<int>(s.rowText(18).find("Press")) + 1, 18).blink, sentAsBlinking);
      }
    }
    EXPECT_GT(shown, 0);
    if (program) {
      EXPECT_GT(hidden, 0) << "the text never blinked";
    } else {
      EXPECT_EQ(hidden, 0) << "the terminal's own blink was done again";
    }
    // The title still takes its key.
    s.send(keys::Enter);
    EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
    ASSERT_NE(EndBySigterm(s), -1);
  }
}

// The Linux console's fonts have no half blocks: there the fire is drawn a
// colour to a cell, with blanks and full blocks, and still burns.
TEST(TerminalFamilies, OnTheLinuxConsoleTheFireNeedsNoHalfBlocks) {
  for (const char* term : {"linux", "xterm-256color"}) {
    SCOPED_TRACE(term);
    const bool console = std::string(term) == "linux";
    TempDir dir;
    SessionOptions o = Answering(InFolder(dir, {}));  // the intro
    o.env = {{"TERM", term}};
    Session s(o);
    ASSERT_TRUE(s.waitFor([&] { return s.statusQueries() >= 40; }, 10000)) << "the fire is not paced";
    const bool halves = s.raw().find("\xe2\x96\x80") != std::string::npos ||  // U+2580
                        s.raw().find("\xe2\x96\x84") != std::string::npos;    // U+2584
    EXPECT_EQ(halves, !console);
    // The fire's base, the bottom row, is lit somewhere.
    int lit = 0;
    for (int c = 1; c <= 80; ++c) {
      const TermCell cell = s.cell(c, 25);
      const bool black = cell.bgIsRgb ? (cell.bgR | cell.bgG | cell.bgB) == 0 : cell.bgIndex <= 0;
      const bool glyphShows = cell.ch == 0x2588 || cell.ch == 0x2580 || cell.ch == 0x2584;
      if (!black || glyphShows) ++lit;
    }
    EXPECT_GT(lit, 0) << s.screenText();
    ASSERT_NE(EndBySigterm(s), -1);
  }
}

// On a terminal that erases in its own background (GNU screen's default,
// no `bce`), the cells around the 80 x 25 screen are written as black
// blanks rather than erased: a light-background terminal shows no white
// bars. The harness erases as such a terminal does; a terminal that claims
// to erase in the current background is erased.
TEST(TerminalFamilies, WhereTheTerminalDoesNotEraseInTheBackgroundBlanksAreWritten) {
  struct Row {
    const char* term;
    bool black;  // the cells outside the screen are black, not the default
  };
  const Row rows[] = {{"screen", true}, {"screen.xterm-256color", true}, {"xterm-256color", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.term);
    TempDir dir;
    SessionOptions o = Answering(InFolder(dir));
    o.env = {{"TERM", r.term}};
    o.rows = 28;
    o.cols = 90;
    o.noBackgroundColorErase = true;
    Session s(o);
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    s.pump(100);
    const std::pair<int, int> outside[] = {{85, 3}, {90, 25}, {1, 27}, {90, 28}};
    for (const auto& [column, row] : outside) {
      const TermCell c = s.cell(column, row);
      EXPECT_EQ(!c.bgDefault, r.black) << "column " << column << ", row " << row;
      if (r.black) {
        // Black in 16 colours, or in the 256 colours' cube.
        EXPECT_TRUE(c.bgIsRgb ? (c.bgR | c.bgG | c.bgB) == 0 : c.bgIndex == 0 || c.bgIndex == 16)
            << column << "," << row << ": " << c.bgIndex;
      }
    }
    if (r.black) {
      EXPECT_EQ(s.raw().find("\x1b[K"), std::string::npos) << "a row erased";
    }
    ASSERT_NE(EndBySigterm(s), -1);
  }
}

// Leaving, the screen is cleared before the main screen comes back: a
// terminal without an alternate screen (GNU screen by default, the Linux
// console) keeps no picture of the game under the prompt.
TEST(TerminalFamilies, TheScreenIsClearedBeforeTheMainScreenComesBack) {
  TempDir dir;
  Session s(Answering(InFolder(dir)));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  ASSERT_NE(EndBySigterm(s), -1);
  const size_t leave = s.raw().rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  const size_t reset = s.raw().rfind("\x1b[0m", leave);
  const size_t clear = s.raw().rfind("\x1b[H\x1b[2J", leave);
  EXPECT_TRUE(clear != std::string::npos && reset != std::string::npos && reset < clear)
      << "not cleared in the default colours";
}

}  // namespace
}  // namespace e2e
