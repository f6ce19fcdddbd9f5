// The screen model's write, wrap, scroll and colour rules, and the keyboard
// operations, on the in-memory console.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "colors.h"
#include "console.h"
#include "keys.h"
#include "memory_console.h"

namespace snm {
namespace {

// Works the console functions on a MemoryDisplay and reads back cells, cursor, colours and what
// the display recorded. They are free functions sharing one screen, so a test that uses it first
// builds a display, then makes its calls and looks. Positions count from 1 on a screen of 80 by
// 25, and a write starts from the cursor and colour that earlier calls left. Ending the program
// shows up as a thrown ProgramExit, which a test can catch.
TEST(ConsoleScreen, WritingAtTheLastCellScrollsAndLeavesTheCursorOnTheLastRow) {
  MemoryDisplay display;
  GotoXY(1, 1);
  WriteText("top");
  GotoXY(80, 25);
  WriteChar('x');
  EXPECT_EQ(CellAt(80, 24).ch, 'x');
  EXPECT_EQ(RowTrimmed(25), "");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 25);
  // The old top row has left the screen.
  EXPECT_EQ(RowText(1, 1, 3), "   ");
}

TEST(ConsoleScreen, AWritePastColumn80ContinuesOnTheNextRow) {
  MemoryDisplay display;
  GotoXY(79, 3);
  WriteText("abc");
  EXPECT_EQ(CellAt(79, 3).ch, 'a');
  EXPECT_EQ(CellAt(80, 3).ch, 'b');
  EXPECT_EQ(CellAt(1, 4).ch, 'c');
  EXPECT_EQ(WhereX(), 2);
  EXPECT_EQ(WhereY(), 4);
}

// The two halves of a line end are separate: 10 moves down in the same column and 13 goes back to
// column 1 of the same row. A byte without an action fills a cell and advances the cursor.
TEST(ConsoleScreen, TheFourControlCharactersActAndOthersAreShown) {
  MemoryDisplay display;
  GotoXY(5, 5);
  WriteChar(7);
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(WhereX(), 5);
  WriteChar(8);
  EXPECT_EQ(WhereX(), 4);
  GotoXY(1, 5);
  WriteChar(8);  // never past column 1
  EXPECT_EQ(WhereX(), 1);
  GotoXY(10, 5);
  WriteChar(10);  // one row down, same column
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 6);
  WriteChar(13);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 6);
  // Every other byte, ESC and NUL included, is a character of the screen.
  WriteChar(27);
  WriteChar(0);
  WriteChar(1);
  EXPECT_EQ(CellAt(1, 6).ch, 27);
  EXPECT_EQ(CellAt(2, 6).ch, 0);
  EXPECT_EQ(CellAt(3, 6).ch, 1);
}

TEST(ConsoleScreen, LineFeedAtTheBottomScrolls) {
  MemoryDisplay display;
  GotoXY(1, 25);
  WriteText("last");
  WriteChar(10);
  EXPECT_EQ(RowText(24, 1, 4), "last");
  EXPECT_EQ(WhereY(), 25);
  EXPECT_EQ(WhereX(), 5);
}

TEST(ConsoleScreen, GotoXYOutsideTheScreenIsIgnored) {
  MemoryDisplay display;
  GotoXY(10, 12);
  // A bad pair is dropped whole, not clamped: 81,1 leaves the row at 12 as well. The first element
  // names the type and the others are converted to it.
  for (auto [c, r] : {std::pair{1, 28}, {0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, -3}}) {
    GotoXY(c, r);
    EXPECT_EQ(WhereX(), 10) << c << "," << r;
    EXPECT_EQ(WhereY(), 12) << c << "," << r;
  }
  GotoXY(80, 25);
  EXPECT_EQ(WhereX(), 80);
  EXPECT_EQ(WhereY(), 25);
}

TEST(ConsoleScreen, ClearScreenFillsWithTheCurrentAttributeAndHomesTheCursor) {
  MemoryDisplay display;
  WriteText("something");
  SetTextColor(White);
  ClearScreen();
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(CellAt(c, r).ch, ' ');
      ASSERT_EQ(CellAt(c, r).attr, White);
    }
}

// The low four bits give the foreground, and a number above 15 means blinking: 20 and 132 both
// give 4 with blink. Bits 4 to 6 must not reach the attribute as they are, since they hold the
// background there.
TEST(ConsoleScreen, SetTextColorRules) {
  struct Case {
    int color;
    int foreground;
    bool blink;
  };
  const Case cases[] = {{2, 2, false},   {15, 15, false},  {0, 0, false},   {132, 4, true},
                        {133, 5, true},  {142, 14, true},  {20, 4, true},   {16, 0, true},
                        {31, 15, true},  {255, 15, true},  {128, 0, true}};
  MemoryDisplay display;
  for (const Case& c : cases) {
    SetTextColor(c.color);
    GotoXY(1, 1);
    WriteChar('x');
    EXPECT_EQ(ForegroundAt(1, 1), c.foreground) << "colour " << c.color;
    EXPECT_EQ(BlinkAt(1, 1), c.blink) << "colour " << c.color;
    EXPECT_EQ(CellAt(1, 1).attr & 0x70, 0) << "the background stays black, colour " << c.color;
  }
}

// A width is a minimum and does not cut: 100 with two decimals takes 6 cells although 3 were asked
// for. RowTrimmed keeps blanks in front, so the padding can be compared.
TEST(ConsoleScreen, WidthsPadWithBlanksInFront) {
  struct Case {
    std::string written;
    std::string expected;
  };
  MemoryDisplay display;
  auto written = [](auto write) {
    ClearScreen();
    write();
    return RowTrimmed(1);
  };
  EXPECT_EQ(written([] { WriteText("abc", 5); }), "  abc");
  EXPECT_EQ(written([] { WriteText("abc", 0); }), "abc");
  EXPECT_EQ(written([] { WriteText("abc", 2); }), "abc");
  EXPECT_EQ(written([] { WriteChar('x', 3); }), "  x");
  EXPECT_EQ(written([] { WriteNumber(7, 1); }), "7");
  EXPECT_EQ(written([] { WriteNumber(1500, 1); }), "1500");
  EXPECT_EQ(written([] { WriteNumber(-12, 5); }), "  -12");
  EXPECT_EQ(written([] { WriteReal(5, 6, 2); }), "  5.00");
  EXPECT_EQ(written([] { WriteReal(100, 3, 2); }), "100.00");
}

TEST(ConsoleScreen, ReadKeyGivesAnExtendedKeyAsZeroThenItsScanCode) {
  MemoryDisplay display;
  display.extendedKey(ScanF1);
  display.type("a");
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), ScanF1);
  EXPECT_EQ(ReadKey(), 'a');
}

TEST(ConsoleScreen, ReadKeyShowsNothingAndPresentsTheScreenBeforeWaiting) {
  MemoryDisplay display;
  display.type("q");
  int before = display.presents;
  EXPECT_EQ(ReadKey(), 'q');
  EXPECT_GT(display.presents, before);
  EXPECT_EQ(RowTrimmed(1), "");
}

// The limit of 15 applies to the returned line, not to the echo, which here runs from column 58 to
// 77.
TEST(ConsoleScreen, ReadLineKeepsTheFirstCharactersButShowsAllTyped) {
  MemoryDisplay display;
  display.type("ABCDEFGHIJKLMNOPQRST\r");
  GotoXY(58, 4);
  EXPECT_EQ(ReadLine(15), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(RowText(4, 58, 20), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 5);
}

TEST(ConsoleScreen, ReadLineEditing) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string line;
    std::string shown;
  };
  auto keysOf = [](const std::string& text) {
    std::vector<Key> keys;
    for (char c : text) keys.push_back(Key{static_cast<uint8_t>(c), 0});
    return keys;
  };
  std::vector<Case> cases = {
      {"backspace erases the last character", keysOf("abc\b\r"), "ab", "ab"},
      {"the house (byte 127) is a character", keysOf("abc\x7f\r"), "abc\x7f", "abc\x7f"},
      {"ESC erases the whole line", keysOf("abc\x1bxy\r"), "xy", "xy"},
      {"backspace on an empty line does nothing", keysOf("\b\bq\r"), "q", "q"},
      {"control characters are ignored", keysOf("a\x01\x02\tb\r"), "ab", "ab"},
      {"an empty line", keysOf("\r"), "", ""},
      {"blanks are characters", keysOf("  \r"), "  ", ""},
  };
  // An arrow key reads as 0 and then a scan code. Both have to be dropped together, or the scan
  // code would enter the line as a character, the way F1's 59 would become a semicolon.
  Case arrows{"cursor keys are ignored whole", keysOf("a"), "ab", "ab"};
  arrows.keys.push_back(Key{0, ScanLeft});
  arrows.keys.push_back(Key{0, ScanHome});
  arrows.keys.push_back(Key{'b', 0});
  arrows.keys.push_back(Key{'\r', 0});
  cases.push_back(arrows);
  Case foreign{"a character code page 437 lacks is not stored", keysOf("a"), "ab", "ab"};
  foreign.keys.push_back(Key{0, ScanForeignCharacter});
  foreign.keys.push_back(Key{'b', 0});
  foreign.keys.push_back(Key{'\r', 0});
  cases.push_back(foreign);
  for (const Case& c : cases) {
    MemoryDisplay display;
    for (Key k : c.keys) display.key(k);
    GotoXY(1, 3);
    EXPECT_EQ(ReadLine(15), c.line) << c.name;
    // RowTrimmed drops trailing blanks, so the line of two blanks shows as empty although ReadLine
    // returns both.
    EXPECT_EQ(RowTrimmed(3), c.shown) << c.name;
  }
}

// 97 becomes 65, while an accented letter of code page 437, such as 130, keeps its byte.
TEST(ConsoleScreen, UpperCaseChangesOnlyTheLettersAToZ) {
  for (int ch = 0; ch < 256; ++ch) {
    uint8_t expected = (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 32) : static_cast<uint8_t>(ch);
    EXPECT_EQ(UpperCase(static_cast<uint8_t>(ch)), expected) << ch;
  }
}

TEST(ConsoleScreen, HideAndShowCursorComeInPairs) {
  MemoryDisplay display;
  EXPECT_TRUE(Screen().cursorVisible);
  HideCursor();
  EXPECT_FALSE(Screen().cursorVisible);
  ShowCursor();
  EXPECT_TRUE(Screen().cursorVisible);
  // Hiding twice saves the invisible shape, so showing leaves it hidden.
  HideCursor();
  HideCursor();
  ShowCursor();
  EXPECT_FALSE(Screen().cursorVisible);
}

TEST(ConsoleScreen, CtrlCIsTheCharacter3WhileTheBreakHandlerIsInstalled) {
  MemoryDisplay display;
  SetBreakHandlerInstalled(true);
  display.type("\x03");
  EXPECT_EQ(ReadKey(), 3);
  NoteInterruptSignal();  // an interrupt from outside is ignored too
  WriteText("still running");
  EXPECT_EQ(RowTrimmed(1), "still running");
}

TEST(ConsoleScreen, CtrlCWithoutTheBreakHandlerEndsTheProgramWith255) {
  MemoryDisplay display;
  SetBreakHandlerInstalled(false);
  display.type("\x03x");
  GotoXY(1, 10);
  try {
    ReadKey();
    FAIL() << "Ctrl-C did not end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
    // Written on the normal screen once the terminal is restored.
    EXPECT_EQ(e.message, "^C");
  }
  EXPECT_EQ(RowTrimmed(10), "") << "nothing on the screen that is about to be thrown away";
}

// NoteInterruptSignal returns normally and the next console call throws. The two steps are
// separate because an exception must not be thrown out of a signal handler.
TEST(ConsoleScreen, AnInterruptSignalWithoutTheHandlerEndsAtTheNextOperation) {
  MemoryDisplay display;
  NoteInterruptSignal();
  EXPECT_THROW(WriteText("x"), ProgramExit);
}

// The upper bound is exclusive: Random(255) gives 0 to 254. The second run needs its own
// ResetRandom, or it would carry on from where the first stopped.
TEST(ConsoleScreen, RandomRepeatsItsSequenceFromTheStartAndStaysInRange) {
  MemoryDisplay display;
  ResetRandom();
  std::vector<int> first;
  for (int i = 0; i < 200; ++i) {
    int v = Random(255);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 255);
    first.push_back(v);
  }
  ResetRandom();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Random(255), first[i]) << i;
  // Not a constant sequence.
  EXPECT_NE(std::count(first.begin(), first.end(), first[0]), 200);
}

// Setting a mode clears the screen and puts the colour back to 7, and it also restores blinking
// and the registers, so changes to these have to be made after SetVideoMode. Row 50 can be reached
// in mode 64, while GotoXY ignores it with 25 rows.
TEST(ConsoleScreen, VideoModesSwitchBetween25And50Rows) {
  MemoryDisplay display;
  SetTextColor(LightRed);
  WriteText("text");
  SetVideoMode(3);
  EXPECT_EQ(Screen().rows, 25);
  EXPECT_EQ(RowTrimmed(1), "");
  EXPECT_EQ(CellAt(1, 1).attr, 7);
  SetVideoMode(64);
  EXPECT_EQ(Screen().rows, 50);
  GotoXY(1, 50);
  EXPECT_EQ(WhereY(), 50);
  SetBlinking(false);
  SetColorRegister(20, 63, 13, 0);
  SetVideoMode(3);
  EXPECT_EQ(Screen().rows, 25);
  EXPECT_TRUE(Screen().blinkEnabled);
  // The standard brown is back in register 20.
  EXPECT_EQ(Screen().registers[20][0], 42);
  EXPECT_EQ(Screen().registers[20][1], 21);
  EXPECT_EQ(Screen().registers[20][2], 0);
}

// Colours go through ColorRegister because the numbers differ: colour 6 uses register 20. Colours
// 8 to 15 are colours 0 to 7 with 21 added to each component, except yellow, as brown has its
// green at 21 instead of 42.
TEST(ConsoleScreen, StandardRegistersGiveThePcColours) {
  // 6-bit components of the 16 text colours.
  const uint8_t expected[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  MemoryDisplay display;
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(Screen().registers[ColorRegister(c)][k], expected[c][k]) << "colour " << c;
  EXPECT_EQ(ColorRegister(6), 20);
  EXPECT_EQ(ColorRegister(8), 56);
  EXPECT_EQ(ColorRegister(15), 63);
}

TEST(ConsoleScreen, APauseLetsItsTimePassKeepingTheKeysTypedAndEndsAtACtrlC) {
  constexpr int Pause = 20;
  struct Case {
    const char* name;
    std::string typed;
    bool ctrlC;
    int64_t clockAfter;
    std::string kept;
  } cases[] = {
      {"nothing typed", "", false, Pause, ""},
      {"keys typed", "ab", false, Pause, "ab"},
      {"a Ctrl-C among them", std::string("a\x03"), true, 0, std::string("a\x03")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDisplay display;
    int waits = 0;
    display.whileWaiting = [&](int) { ++waits; };
    SetBreakHandlerInstalled(true);  // Ctrl-C reads as a key
    display.type(c.typed);
    // The pause takes in waiting keys before it waits, so a Ctrl-C among them ends it with the
    // clock still at 0. The Ctrl-C stays in the queue too, and the loop below reads it back after
    // the a.
    EXPECT_EQ(PauseKeepingKeys(Pause), c.ctrlC);
    EXPECT_EQ(display.clockMs, c.clockAfter);
    EXPECT_EQ(waits, c.ctrlC ? 0 : 1) << "one wait for the time left, the keys taken in first";
    std::string kept;
    while (WaitForKey(0)) kept.push_back(static_cast<char>(ReadKey()));
    EXPECT_EQ(kept, c.kept);
  }
}

// An extended key takes two reads but is one key: the second call finds nothing, so no scan code
// is left to be read as a character.
TEST(ConsoleScreen, DropWaitingKeyTakesOneWholeKeyWithoutWaiting) {
  MemoryDisplay display;
  EXPECT_FALSE(DropWaitingKey());
  display.extendedKey(ScanUp);
  EXPECT_TRUE(DropWaitingKey());
  EXPECT_FALSE(DropWaitingKey());
  EXPECT_EQ(display.keysLeft(), 0u);
}

}  // namespace
}  // namespace snm

namespace snm {
namespace {

// Columns 58 to 80 hold 23 letters, so X lands on the next row. The two backspaces clear X and
// then W in column 80, across the wrap. They take back letters beyond the fifteenth, so the
// returned line is unchanged.
TEST(ConsoleScreen, ReadLineErasesBackAcrossTheRowItWrappedFrom) {
  MemoryDisplay display;
  // From column 58, 24 characters reach column 1 of the next row.
  display.type("ABCDEFGHIJKLMNOPQRSTUVWX\b\b\r");
  GotoXY(58, 5);
  EXPECT_EQ(ReadLine(15), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(RowText(5, 58, 23), "ABCDEFGHIJKLMNOPQRSTUV ");
  EXPECT_EQ(RowTrimmed(6), "");

  MemoryDisplay again;
  // The literal is split because B is a hex digit and would otherwise join the escape before it.
  // ESC has to erase 26 letters over two rows, back to column 58.
  again.type("ABCDEFGHIJKLMNOPQRSTUVWXYZ\x1b" "B\r");
  GotoXY(58, 5);
  EXPECT_EQ(ReadLine(15), "B");
  EXPECT_EQ(RowText(5, 58, 23), "B" + std::string(22, ' '));
  EXPECT_EQ(RowTrimmed(6), "");
  EXPECT_EQ(WhereY(), 6);
}

// The keys each read takes, told to the output before its wait when they
// change: the offer made for the read, any key without one, none for a line.
TEST(ConsoleKeyOffer, EachReadTellsItsKeysOnceTheyChange) {
  MemoryDisplay display;
  const std::vector<OfferedKey> yesNo = {{"Y", "y"}, {"N", "n"}};
  display.type("ab");
  OfferKeys(yesNo);
  ReadKey();
  OfferKeys(yesNo);
  ReadKey();  // the same keys: not told again
  display.type("c");
  ReadKey();  // no offer: any key
  display.type("name\r");
  ReadLine(15);
  display.type("d");
  OfferKeys(yesNo);
  ReadKey();
  // Five reads give four entries, as the repeat of yesNo is not told. An offer serves one read:
  // the third ReadKey falls back to any key, and yesNo is told again after the line.
  EXPECT_EQ(display.offers, (std::vector<std::vector<OfferedKey>>{yesNo, AnyKeyOffer(), {}, yesNo}));
  // A key already waiting is read without a wait: nothing is told.
  display.type("e");
  display.offers.clear();
  // WaitForKey(0) takes the scripted key in, so the ReadKey after it has no wait to announce.
  WaitForKey(0);
  ReadKey();
  EXPECT_TRUE(display.offers.empty());
}

}  // namespace
}  // namespace snm
