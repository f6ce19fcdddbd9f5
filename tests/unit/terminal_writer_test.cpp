// The terminal writer: its bytes are fed to libvterm, a real terminal
// emulator, and the emulator's cells are compared with the screen model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "cp437.h"
#include "memory_console.h"
#include "screens.h"
#include "terminal_writer.h"
#include "vterm_emulator.h"

namespace snm {
namespace {

using namespace test;

// The PC's 16 text colours, as every standard VGA shows them.
const Rgb PcRgb[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};


// ----- Helpers -------------------------------------------------------------

// xterm's 256-colour palette from entry 16 on: a 6 x 6 x 6 cube with the
// levels 0, 95, 135, .. 255, then 24 greys from 8 in steps of 10. (libvterm
// has a cube of its own, so its conversion is not used here.)
Rgb XtermRgb(int index) {
  if (index >= 232) {
    int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  auto level = [](int i) { return i == 0 ? 0 : 55 + 40 * i; };
  int i = index - 16;
  return {level(i / 36), level(i / 6 % 6), level(i % 6)};
}

// PC blue is ANSI 4 and PC red ANSI 1; cyan and brown swap the same way.
const int AnsiOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Whether the terminal shows PC colour pc as the depth can: exactly in 24-bit
// colour, as its ANSI number in 16, as a near entry of the cube or the grey
// ramp in 256.
bool ShowsPcColor(ColorDepth depth, const TermColor& c, int pc) {
  switch (depth) {
    case ColorDepth::TrueColor:
      return !c.isIndexed && c.rgb == PcRgb[pc];
    case ColorDepth::Ansi16:
      return c.isIndexed && c.index == AnsiOfPc[pc];
    case ColorDepth::Indexed256: {
      if (!c.isIndexed || c.index < 16) return false;
      Rgb shown = XtermRgb(c.index);
      return std::abs(shown.r - PcRgb[pc].r) <= 12 && std::abs(shown.g - PcRgb[pc].g) <= 12 &&
             std::abs(shown.b - PcRgb[pc].b) <= 12;
    }
  }
  return false;
}


// A model in the console's start-up state: 80 x 25, standard registers,
// blinking on, blanks in attribute 7.
ScreenModel StartModel() {
  ScreenModel model;
  ResetScreen(model);
  return model;
}

TerminalWriter MakeWriter(ColorDepth depth, int rows, int columns) {
  TerminalWriter w;
  ResetTerminalWriter(w, TerminalCaps{depth, rows, columns});
  return w;
}

// One present: the writer's bytes go to the emulator (the writer takes the
// model's changes).
std::string Update(TerminalWriter& w, ScreenModel& m, Emulator& e) {
  std::string out;
  UpdateTerminal(w, m, out);
  e.feed(out);
  return out;
}

void Put(ScreenModel& m, int row, int column, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    m.cells[row][column + static_cast<int>(i)] = Cell{static_cast<uint8_t>(text[i]), attr};
}

int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The escape sequences in the bytes, split into cursor moves and graphic
// renditions; line feeds and carriage returns count as moves.
struct Sequences {
  int cursorMoves = 0;
  int renditions = 0;
  int printable = 0;  // bytes outside the sequences that are not controls
};

Sequences Parse(const std::string& bytes) {
  Sequences s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t j = i + 2;
      while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
      char final = j < bytes.size() ? bytes[j] : 0;
      if (final == 'm') ++s.renditions;
      if (final == 'H' || final == 'G' || final == 'C' || final == 'D' || final == 'A' || final == 'B' || final == 'f')
        ++s.cursorMoves;
      i = j;
    } else if (c == '\r' || c == '\n') {
      ++s.cursorMoves;
    } else if (c >= 0x20 && !(c >= 0x80 && c < 0xC0)) {
      ++s.printable;  // one per character, UTF-8 continuation bytes aside
    }
  }
  return s;
}

// ----- Cells, only changed ones, cursor ------------------------------------

TEST(TerminalWriter, FirstUpdateDrawsEveryCellInItsColourOnBlack) {
  ScreenModel m = StartModel();
  for (int color = 0; color < 16; ++color)
    Put(m, color, 2, "Colour " + std::to_string(color), static_cast<uint8_t>(color));
  Put(m, 24, 70, "bottom end", 14);
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);

  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      TermCell t = e.cell(row, col);
      const Cell& c = m.cells[row][col];
      char32_t want = c.ch;
      EXPECT_TRUE(t.ch == want || (want == ' ' && t.ch == 0)) << "row " << row << " col " << col;
      EXPECT_FALSE(t.bg.isDefault) << "background left to the terminal at row " << row << " col " << col;
      EXPECT_EQ(Describe(t.bg.rgb), Describe(PcRgb[0])) << "row " << row << " col " << col;
      if (c.ch != ' ') {
        EXPECT_EQ(Describe(t.fg.rgb), Describe(PcRgb[c.attr & 15])) << "row " << row << " col " << col;
      }
    }
  }
  EXPECT_EQ(e.rowText(24).substr(70), "bottom end");
}

TEST(TerminalWriter, NothingIsSentWhenNothingChanged) {
  ScreenModel m = StartModel();
  Put(m, 3, 0, "Steady text", 15);
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);
  EXPECT_EQ(Update(w, m, e), "");
}

TEST(TerminalWriter, OnlyTheChangedCellIsSent) {
  ScreenModel m = StartModel();
  for (int row = 0; row < 25; ++row) Put(m, row, 0, std::string(80, 'x'), 7);
  m.cursorVisible = false;
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);

  m.cells[11][39].ch = 'Q';
  std::string out = Update(w, m, e);
  EXPECT_EQ(Count(out, "Q"), 1);
  EXPECT_EQ(Count(out, "x"), 0) << "an unchanged cell was sent again";
  EXPECT_EQ(Parse(out).renditions, 0) << "the colour did not change";
  EXPECT_EQ(e.cell(11, 39).ch, U'Q');
  EXPECT_EQ(e.cell(11, 38).ch, U'x');
  EXPECT_EQ(e.cell(11, 40).ch, U'x');
}

TEST(TerminalWriter, ContiguousOutputNeedsOneCursorMove) {
  ScreenModel m = StartModel();
  m.cursorVisible = false;
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);

  Put(m, 7, 10, "a whole word row", 7);
  std::string out = Update(w, m, e);
  EXPECT_EQ(Parse(out).cursorMoves, 1) << out;
  EXPECT_EQ(e.rowText(7).substr(10, 16), "a whole word row");
}

TEST(TerminalWriter, OnlyThePartOfTheColourThatChangedIsSent) {
  struct Case {
    const char* name;
    uint8_t to;
    bool fg, bg, blink;
  };
  const Case cases[] = {
      {"foreground", 4, true, false, false},
      {"blink", 7 | 0x80, false, false, true},
      {"foreground and blink", 12 | 0x80, true, false, true},
  };
  for (const Case& c : cases) {
    ScreenModel m = StartModel();
    m.cursorVisible = false;
    Put(m, 5, 5, "word", 7);
    TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
    Emulator e(25, 80);
    Update(w, m, e);
    Put(m, 5, 5, "word", c.to);
    std::string out = Update(w, m, e);
    EXPECT_EQ(Parse(out).renditions, 1) << c.name;
    EXPECT_EQ(out.find("38;2;") != std::string::npos, c.fg) << c.name << ": " << out;
    EXPECT_EQ(out.find("48;2;") != std::string::npos, c.bg) << c.name << ": " << out;
    EXPECT_EQ(out.find("[5m") != std::string::npos || out.find(";5m") != std::string::npos ||
                  out.find("[5;") != std::string::npos,
              c.blink)
        << c.name << ": " << out;
    EXPECT_EQ(e.cell(5, 6).blink, c.blink) << c.name;
    EXPECT_EQ(Describe(e.cell(5, 6).fg.rgb), Describe(PcRgb[c.to & 15])) << c.name;
  }
}

TEST(TerminalWriter, CursorEndsWhereTheModelHasItAndAsVisible) {
  ScreenModel m = StartModel();
  Put(m, 9, 0, "Answer: ", 15);
  m.cursorX = 9;
  m.cursorY = 10;
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);
  EXPECT_EQ(e.cursorRow(), 9);
  EXPECT_EQ(e.cursorColumn(), 8);
  EXPECT_TRUE(e.cursorVisible());

  m.cursorVisible = false;
  Update(w, m, e);
  EXPECT_FALSE(e.cursorVisible());

  // The cursor after column 80 was written: the model keeps it on the next
  // row, and the terminal (auto-wrap off) is placed there.
  Put(m, 14, 70, "0123456789", 7);
  m.cursorX = 1;
  m.cursorY = 16;
  m.cursorVisible = true;
  Update(w, m, e);
  EXPECT_EQ(e.rowText(14).substr(70), "0123456789");
  EXPECT_EQ(e.rowText(15), std::string(80, ' ')) << "nothing wrapped onto the next row";
  EXPECT_EQ(e.cursorRow(), 15);
  EXPECT_EQ(e.cursorColumn(), 0);
  EXPECT_TRUE(e.cursorVisible());
}

// ----- Characters -----------------------------------------------------------

TEST(TerminalWriter, ControlBytesAndHighBytesShowAsTheirGlyphs) {
  struct Glyph {
    uint8_t byte;
    char32_t shown;
  };
  const Glyph glyphs[] = {
      {1, 0x263A},   {2, 0x263B},   {7, 0x2022},   {8, 0x25D8},   {9, 0x25CB},   {10, 0x25D9},
      {13, 0x266A},  {26, 0x2192},  {27, 0x2190},  {31, 0x25BC},  {127, 0x2302}, {0x80, 0x00C7},
      {0x81, 0x00FC}, {0x9B, 0x00A2}, {0x9F, 0x0192}, {0xB0, 0x2591}, {0xC9, 0x2554}, {0xFF, 0x00A0},
  };
  ScreenModel m = StartModel();
  Put(m, 2, 0, "before", 7);
  int col = 10;
  for (const Glyph& g : glyphs) m.cells[2][col++] = Cell{g.byte, 15};
  m.cells[2][col] = Cell{0, 15};  // byte 0: a blank
  Put(m, 2, 40, "after", 7);
  Put(m, 3, 0, "next row intact", 7);
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  std::string out = Update(w, m, e);

  col = 10;
  for (const Glyph& g : glyphs)
    EXPECT_EQ(static_cast<uint32_t>(e.cell(2, col++).ch), static_cast<uint32_t>(g.shown)) << "byte " << int(g.byte);
  EXPECT_TRUE(e.cell(2, col).ch == 0 || e.cell(2, col).ch == U' ');
  EXPECT_EQ(e.rowText(2).substr(0, 6), "before");
  EXPECT_EQ(e.rowText(2).substr(40, 5), "after");
  EXPECT_EQ(e.rowText(3).substr(0, 15), "next row intact");

  // Nothing in the bytes is a control code but the writer's own: ESC begins
  // each of its sequences, CR and LF move the cursor, and no character of
  // U+0080..U+009F (a C1 control) is sent.
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    EXPECT_TRUE(c >= 0x20 || c == 0x1b || c == '\r' || c == '\n') << "control byte " << int(c) << " at " << i;
    if (c == 0x1b) {
      EXPECT_TRUE(i + 1 < out.size() && out[i + 1] == '[') << "a lone ESC at " << i;
    }
    if (c == 0xC2 && i + 1 < out.size()) {
      unsigned char next = static_cast<unsigned char>(out[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0x9F) << "a C1 character at " << i;
    }
    if (c >= 0x80 && c <= 0x9F) {
      EXPECT_TRUE(i > 0 && static_cast<unsigned char>(out[i - 1]) >= 0x80) << "a raw C1 byte at " << i;
    }
  }
}

// ----- Colours in the three depths ----------------------------------------

TEST(TerminalWriter, TrueColourShowsThePcColoursExactly) {
  ScreenModel m = StartModel();
  for (int color = 0; color < 16; ++color) m.cells[0][color] = Cell{'#', static_cast<uint8_t>(color)};
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);
  for (int color = 0; color < 16; ++color) {
    TermCell t = e.cell(0, color);
    EXPECT_FALSE(t.fg.isIndexed) << "colour " << color;
    EXPECT_EQ(Describe(t.fg.rgb), Describe(PcRgb[color])) << "colour " << color;
  }
}

TEST(TerminalWriter, SixteenColoursAreSentAsTheirAnsiNumbers) {
  // PC blue is ANSI 4 and PC red ANSI 1; cyan and brown swap the same way.
  ScreenModel m = StartModel();
  for (int color = 0; color < 16; ++color) m.cells[0][color] = Cell{'#', static_cast<uint8_t>(color)};
  TerminalWriter w = MakeWriter(ColorDepth::Ansi16, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);
  for (int color = 0; color < 16; ++color) {
    TermCell t = e.cell(0, color);
    ASSERT_TRUE(t.fg.isIndexed) << "colour " << color;
    EXPECT_EQ(t.fg.index, AnsiOfPc[color]) << "colour " << color;
    ASSERT_TRUE(t.bg.isIndexed) << "colour " << color;
    EXPECT_EQ(t.bg.index, 0) << "black background, colour " << color;
  }
}

TEST(TerminalWriter, TwoHundredFiftySixColoursComeCloseToThePcColours) {
  ScreenModel m = StartModel();
  for (int color = 0; color < 16; ++color) m.cells[0][color] = Cell{'#', static_cast<uint8_t>(color)};
  TerminalWriter w = MakeWriter(ColorDepth::Indexed256, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);
  std::vector<int> used;
  for (int color = 0; color < 16; ++color) {
    TermCell t = e.cell(0, color);
    ASSERT_TRUE(t.fg.isIndexed) << "colour " << color;
    // The first 16 entries follow the terminal's theme; the cube and the
    // grey ramp do not.
    ASSERT_GE(t.fg.index, 16) << "colour " << color;
    Rgb shown = XtermRgb(t.fg.index);
    EXPECT_LE(std::abs(shown.r - PcRgb[color].r), 12) << "colour " << color << " shown " << Describe(shown);
    EXPECT_LE(std::abs(shown.g - PcRgb[color].g), 12) << "colour " << color << " shown " << Describe(shown);
    EXPECT_LE(std::abs(shown.b - PcRgb[color].b), 12) << "colour " << color << " shown " << Describe(shown);
    for (int u : used) EXPECT_NE(u, t.fg.index) << "colour " << color << " looks like another";
    used.push_back(t.fg.index);
    ASSERT_TRUE(t.bg.isIndexed);
    EXPECT_EQ(Describe(XtermRgb(t.bg.index)), Describe(PcRgb[0]));
  }
}

TEST(TerminalWriter, BackgroundIsBlackAndSetExplicitlyInEveryDepth) {
  for (ColorDepth depth : {ColorDepth::TrueColor, ColorDepth::Indexed256, ColorDepth::Ansi16}) {
    ScreenModel m = StartModel();
    Put(m, 12, 30, "on black", 10);
    TerminalWriter w = MakeWriter(depth, 25, 80);
    Emulator e(25, 80);
    Update(w, m, e);
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) {
        TermCell t = e.cell(row, col);
        ASSERT_FALSE(t.bg.isDefault) << "depth " << int(depth) << " row " << row << " col " << col;
        ASSERT_EQ(Describe(t.bg.rgb), Describe(PcRgb[0])) << "depth " << int(depth) << " row " << row << " col " << col;
      }
  }
}

TEST(TerminalWriter, BlinkIsSgr5AndWithBlinkingOffBit7BrightensTheBackground) {
  ScreenModel m = StartModel();
  m.cells[1][0] = Cell{'B', 4 | 0x80};
  m.cells[1][1] = Cell{'N', 4};
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);
  EXPECT_TRUE(e.cell(1, 0).blink);
  EXPECT_EQ(Describe(e.cell(1, 0).bg.rgb), Describe(PcRgb[0]));
  EXPECT_FALSE(e.cell(1, 1).blink);

  // Blinking off (the intro): the attribute's high four bits are the
  // background, 0..15.
  m.blinkEnabled = false;
  m.colorsChanged = true;
  m.cells[1][0] = Cell{'B', 0x9E};
  Update(w, m, e);
  EXPECT_FALSE(e.cell(1, 0).blink);
  EXPECT_EQ(Describe(e.cell(1, 0).bg.rgb), Describe(PcRgb[9]));
  EXPECT_EQ(Describe(e.cell(1, 0).fg.rgb), Describe(PcRgb[14]));
}

TEST(TerminalWriter, ChangedRegistersRecolourOnlyTheCellsThatShowThem) {
  ScreenModel m = StartModel();
  m.blinkEnabled = false;
  for (int col = 0; col < 80; ++col) m.cells[5][col] = Cell{' ', col < 20 ? uint8_t(0x30) : uint8_t(0x10)};
  m.cursorVisible = false;
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);
  EXPECT_EQ(Describe(e.cell(5, 0).bg.rgb), Describe(PcRgb[3]));

  // Register 3 becomes (63, 13, 0): 6-bit components scaled to 8 bits.
  m.registers[3][0] = 63;
  m.registers[3][1] = 13;
  m.registers[3][2] = 0;
  m.colorsChanged = true;
  std::string out = Update(w, m, e);
  EXPECT_EQ(Describe(e.cell(5, 0).bg.rgb), Describe(Rgb{255, (13 * 255 + 31) / 63, 0}));
  EXPECT_EQ(Describe(e.cell(5, 19).bg.rgb), Describe(Rgb{255, (13 * 255 + 31) / 63, 0}));
  EXPECT_EQ(Describe(e.cell(5, 20).bg.rgb), Describe(PcRgb[1]));
  EXPECT_EQ(Parse(out).printable, 20) << "only the cells of colour 3 are drawn again";
}

// ----- Scrolling -------------------------------------------------------------

TEST(TerminalWriter, AScrollOfTheModelScrollsTheTerminalAndDrawsOnlyTheNewRow) {
  for (int terminalRows : {25, 30}) {
    // The console of an in-memory display, without the display: the test
    // takes the model to the writer itself.
    MemoryDisplay console;
    InstallOutput(nullptr);
    InstallInput(nullptr);
    ResetConsole();
    for (int row = 1; row <= 25; ++row) {
      GotoXY(1, row);
      WriteText("line " + std::to_string(row));
    }
    TerminalWriter w = MakeWriter(ColorDepth::TrueColor, terminalRows, 80);
    Emulator e(terminalRows, 80);
    Update(w, Screen(), e);

    // Two more lines at the bottom: the screen scrolls up by two.
    NewLine();
    WriteText("fresh one");
    NewLine();
    WriteText("fresh two");
    ASSERT_EQ(Screen().pendingScroll, 2);
    std::string out = Update(w, Screen(), e);
    EXPECT_EQ(Count(out, "line"), 0) << terminalRows << " rows: rows that only moved were drawn again";
    EXPECT_LT(out.size(), 80u) << terminalRows << " rows";
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(e.rowText(row - 1), RowText(row)) << terminalRows << " rows, row " << row;
    for (int row = 26; row <= terminalRows; ++row) {
      EXPECT_EQ(e.rowText(row - 1), std::string(80, ' ')) << "row " << row << " below the screen";
      EXPECT_EQ(Describe(e.cell(row - 1, 0).bg.rgb), Describe(PcRgb[0])) << "row " << row;
    }
    EXPECT_EQ(e.cursorRow(), 24);
    EXPECT_EQ(e.cursorColumn(), 9);
  }
}

// A terminal without `bce` (GNU screen's default): erasing and scrolling
// fill with its own background, not the current one. The emulator erases
// in the current one, so each erase, and each line feed on the bottom row
// (which scrolls), is wrapped to reset the background around it.
void FeedWithoutBackgroundColorErase(Emulator& e, const std::string& out, int rows) {
  const std::string wrapStart = "\x1b" "7\x1b[49m", wrapEnd = "\x1b" "8";
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 4, "\x1b[2J") == 0 || out.compare(i, 3, "\x1b[K") == 0) {
      const size_t n = out[i + 2] == 'K' ? 3 : 4;
      e.feed(wrapStart + out.substr(i, n) + wrapEnd);
      i += n - 1;
    } else if (out[i] == '\n' && e.cursorRow() == rows - 1) {
      e.feed(wrapStart + "\n" + wrapEnd);
    } else {
      e.feed(std::string(1, out[i]));
    }
  }
}

// There the writer erases nothing it relies on: the cells around the
// screen and the rows a scroll brings in are written as black blanks.
TEST(TerminalWriter, WithoutBackgroundColorEraseTheScrolledAndErasedCellsAreWrittenBlack) {
  for (int terminalRows : {25, 30}) {
    MemoryDisplay console;
    InstallOutput(nullptr);
    InstallInput(nullptr);
    ResetConsole();
    for (int row = 1; row <= 25; ++row) {
      GotoXY(1, row);
      WriteText("line " + std::to_string(row));
    }
    TerminalWriter w;
    TerminalCaps caps{ColorDepth::TrueColor, terminalRows, 90};
    caps.family.backgroundColorErase = false;
    ResetTerminalWriter(w, caps);
    Emulator e(terminalRows, 90);
    std::string out;
    UpdateTerminal(w, Screen(), out);
    FeedWithoutBackgroundColorErase(e, out, terminalRows);
    NewLine();
    WriteText("fresh one");
    NewLine();
    out.clear();
    UpdateTerminal(w, Screen(), out);
    FeedWithoutBackgroundColorErase(e, out, terminalRows);
    EXPECT_EQ(Count(out, "\x1b[K"), 0) << terminalRows << " rows";
    for (int row = 0; row < terminalRows; ++row)
      for (int col = 0; col < 90; ++col) {
        const bool inside = row < 25 && col < 80;
        if (inside && e.cell(row, col).ch != ' ' && e.cell(row, col).ch != 0) continue;
        const TermColor bg = e.cell(row, col).bg;
        ASSERT_TRUE(!bg.isDefault && bg.rgb == PcRgb[0])
            << terminalRows << " rows: row " << row << ", column " << col << " is not black but "
            << (bg.isDefault ? "the terminal's own background" : Describe(bg.rgb));
      }
    EXPECT_EQ(e.rowText(23).substr(0, 9), "fresh one");
  }
}

// The Linux console in 16 colours shows SGR 100-107 dark; its blink
// attribute is the bright background instead. A bright background goes as
// its dark colour with SGR 5, a dark one without, and blinking text is
// never sent SGR 5 there (the program blinks it).
TEST(TerminalWriter, OnTheLinuxConsoleABrightBackgroundIsItsDarkColourWithTheBlinkBit) {
  for (bool blinkEnabled : {false, true}) {
    SCOPED_TRACE(blinkEnabled ? "blinking on" : "bright backgrounds");
    ScreenModel m = StartModel();
    m.blinkEnabled = blinkEnabled;
    m.colorsChanged = true;
    Put(m, 3, 10, "Bright", 0xCF);  // white on light red (or blinking white on red)
    Put(m, 4, 10, "Dark", 0x4F);    // white on red
    TerminalWriter w;
    TerminalCaps caps{ColorDepth::Ansi16, 25, 80};
    caps.family.brightBackgroundByBlink = true;
    ResetTerminalWriter(w, caps);
    Emulator e(25, 80);
    const std::string out = Update(w, m, e);
    for (int sgr = 100; sgr <= 107; ++sgr) {
      EXPECT_EQ(out.find("[" + std::to_string(sgr) + "m"), std::string::npos) << sgr;
      EXPECT_EQ(out.find(";" + std::to_string(sgr) + "m"), std::string::npos) << sgr;
      EXPECT_EQ(out.find(";" + std::to_string(sgr) + ";"), std::string::npos) << sgr;
      EXPECT_EQ(out.find("[" + std::to_string(sgr) + ";"), std::string::npos) << sgr;
    }
    EXPECT_EQ(e.rowText(3).substr(10, 6), "Bright");
    for (int col = 10; col < 16; ++col) {
      EXPECT_EQ(e.cell(3, col).blink, !blinkEnabled) << "column " << col;
      EXPECT_EQ(e.cell(3, col).bg.index, 1) << "ANSI red";
    }
    for (int col = 10; col < 14; ++col) {
      EXPECT_FALSE(e.cell(4, col).blink) << "column " << col;
      EXPECT_EQ(e.cell(4, col).bg.index, 1) << "ANSI red";
    }
    // Around the text the black background has no blink bit.
    EXPECT_FALSE(e.cell(3, 30).blink);
  }
}

// ----- The 50-row mode ------------------------------------------------------

// The intro's screen: 50 rows, blinking off, the standard registers, a known
// pattern of background colours in rows 2..49 and text in rows 0 and 1.
ScreenModel FiftyRowModel(int shift) {
  ScreenModel m = StartModel();
  m.rows = IntroRows;
  m.blinkEnabled = false;
  m.colorsChanged = true;
  m.cursorVisible = false;
  for (int row = 2; row < IntroRows; ++row)
    for (int col = 0; col < 80; ++col)
      m.cells[row][col] = Cell{' ', static_cast<uint8_t>(((col / 3 + row / 2 + row * shift) % 16) << 4)};
  Put(m, 0, 22, "The first text line", 14);
  Put(m, 1, 22, "The second text line", 15);
  return m;
}

Rgb BackgroundRgb(const ScreenModel& m, int row, int col) { return PcRgb[m.cells[row][col].attr >> 4]; }

// The fire's rows as the half blocks show them: on 25 rows the top pair
// (model rows 2 and 3) gives way, so that terminal rows 2..24 show model
// rows 4..49; on 26 rows and more, terminal rows 2..25 show rows 2..49.
void ExpectHalfBlocks(const ScreenModel& m, const Emulator& e, int terminalRows, const std::string& what) {
  EXPECT_EQ(e.rowText(0).substr(22, 19), "The first text line") << what;
  EXPECT_EQ(e.rowText(1).substr(22, 20), "The second text line") << what;
  const int shownRows = terminalRows < 26 ? terminalRows : 26;
  const int firstFireRow = terminalRows == 25 ? 4 : 2;
  for (int t = 2; t < shownRows; ++t) {
    int upper = firstFireRow + 2 * (t - 2);
    for (int col = 0; col < 80; ++col) {
      Halves h = HalvesOf(e.cell(t, col));
      ASSERT_TRUE(h.ok) << what << ": terminal row " << t << " col " << col << " glyph U+" << std::hex
                        << static_cast<uint32_t>(e.cell(t, col).ch);
      ASSERT_EQ(Describe(h.upper), Describe(BackgroundRgb(m, upper, col)))
          << what << ": model row " << upper << " col " << col;
      ASSERT_EQ(Describe(h.lower), Describe(BackgroundRgb(m, upper + 1, col)))
          << what << ": model row " << upper + 1 << " col " << col;
    }
  }
}

// On 25 rows terminal rows 2..24 show model rows 4..49: the fuel rows 48
// and 49 at the bottom, the top pair given up; on 26 every fire row shows.
// In the next frame only what changed is sent, and the halves are right
// whatever glyph drew them before.
TEST(TerminalWriter, FiftyRowsAreDrawnTwoToARowWithHalfBlocksOn25RowsAnd26) {
  for (int rows : {25, 26}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    ScreenModel m = FiftyRowModel(0);
    TerminalWriter w = MakeWriter(ColorDepth::TrueColor, rows, 80);
    Emulator e(rows, 80);
    Update(w, m, e);
    ExpectHalfBlocks(m, e, rows, "first frame");
    ScreenModel next = FiftyRowModel(1);
    std::memcpy(m.cells, next.cells, sizeof m.cells);
    Update(w, m, e);
    ExpectHalfBlocks(m, e, rows, "second frame");
  }
}

// The intro leaves the cursor at the start of console row 3, model row 2:
// on 25 rows, where that row gives way, the cursor stands on the fire's
// first row, the third of the terminal, as on 26.
TEST(TerminalWriter, TheCursorInTheFiftyRowModeStandsOnTheRowThatShowsIt) {
  struct Case {
    int terminalRows, modelRow, terminalRow;
  };
  const Case cases[] = {
      {25, 0, 0}, {25, 1, 1}, {25, 2, 2}, {25, 3, 2}, {25, 4, 2}, {25, 5, 2}, {25, 6, 3}, {25, 49, 24},
      {26, 2, 2}, {26, 3, 2}, {26, 4, 3}, {26, 49, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.terminalRows) + " rows, model row " + std::to_string(c.modelRow));
    ScreenModel m = FiftyRowModel(0);
    m.cursorX = 1;
    m.cursorY = c.modelRow + 1;
    m.cursorVisible = true;
    TerminalWriter w = MakeWriter(ColorDepth::TrueColor, c.terminalRows, 80);
    Emulator e(c.terminalRows, 80);
    Update(w, m, e);
    EXPECT_EQ(e.cursorRow(), c.terminalRow);
    EXPECT_EQ(e.cursorColumn(), 0);
    EXPECT_TRUE(e.cursorVisible());
  }
}

// The intro on the in-memory console, its first frame through the writer
// into the emulator: in that frame model row 49 holds the first fuel, the
// generator's first 81 values, and row 48 still the fill value 63; on 25
// rows as on 26 the terminal's bottom row shows them, the fuel in the lower
// halves.

TEST(TerminalWriter, TheIntrosFuelShowsOnTheBottomRowOf25RowsAnd26) {
  for (int rows : {25, 26}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    MemoryDisplay display;
    display.keepScreens({ShownScreen::At::IntroFrame});
    ResetRandom();
    std::vector<int> fuel;
    for (int x = 0; x <= 80; ++x) fuel.push_back(Random(255) + 1);
    ResetRandom();
    display.type("x");  // ends the intro after its first frame
    Fire fire;
    playIntro(fire);
    ASSERT_GE(display.frames, 1);
    ScreenModel& m = display.screens.at(0).screen;
    ASSERT_EQ(m.rows, IntroRows);
    const auto shown = [&](int heat) {
      const uint8_t* reg = m.registers[ColorRegister(heat >> 4)];
      return Describe(Rgb{Scale6To8(reg[0]), Scale6To8(reg[1]), Scale6To8(reg[2])});
    };
    TerminalWriter w = MakeWriter(ColorDepth::TrueColor, rows, 80);
    Emulator e(rows, 80);
    Update(w, m, e);
    EXPECT_NE(e.rowText(0).find("Sinometer v2.69B - Will YOU burn in Hell?"), std::string::npos);
    const int bottom = rows - 1;
    for (int x = 1; x <= 79; ++x) {
      const Halves h = HalvesOf(e.cell(bottom, x));
      ASSERT_TRUE(h.ok) << "column " << x;
      EXPECT_EQ(Describe(h.upper), shown(63)) << "model row 48, column " << x;
      EXPECT_EQ(Describe(h.lower), shown(fuel[x])) << "model row 49, column " << x;
    }
  }
}

TEST(TerminalWriter, HalfBlocksOnATallerTerminalUseItsRowsAndLeaveTheRestBlack) {
  ScreenModel m = FiftyRowModel(0);
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 30, 80);
  Emulator e(30, 80);
  Update(w, m, e);
  ExpectHalfBlocks(m, e, 30, "30 rows");  // all of rows 2..49 in terminal rows 2..25
  for (int t = 26; t < 30; ++t) {
    EXPECT_EQ(e.rowText(t), std::string(80, ' ')) << "terminal row " << t;
    EXPECT_EQ(Describe(e.cell(t, 40).bg.rgb), Describe(PcRgb[0])) << "terminal row " << t;
  }
}

TEST(TerminalWriter, HalfBlocksNeedNoColourChangeWhereAGlyphFitsThePen) {
  // Pairs of the same two colours, upper and lower swapped, and both halves
  // of one colour: after the first cell sets the pen, the upper half block,
  // the lower half block, the full block and the blank draw them all.
  ScreenModel m = FiftyRowModel(0);
  for (int row = 2; row < IntroRows; ++row)
    for (int col = 0; col < 80; ++col) m.cells[row][col].attr = 0x00;
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 25, 80);
  Emulator e(25, 80);
  Update(w, m, e);

  const uint8_t a = 0x40, b = 0xE0;  // red and yellow backgrounds
  const uint8_t pattern[4][2] = {{a, b}, {b, a}, {a, a}, {b, b}};
  for (int col = 0; col < 80; ++col) {
    m.cells[10][col].attr = pattern[col % 4][0];  // terminal row 5
    m.cells[11][col].attr = pattern[col % 4][1];
  }
  std::string out = Update(w, m, e);
  EXPECT_EQ(Parse(out).renditions, 1) << out.size() << " bytes";
  ExpectHalfBlocks(m, e, 25, "swapped pairs");
}

TEST(TerminalWriter, FiftyRowsOnAFiftyRowTerminalAreOneCellEach) {
  ScreenModel m = FiftyRowModel(0);
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 50, 80);
  Emulator e(50, 80);
  Update(w, m, e);
  EXPECT_EQ(e.rowText(0).substr(22, 19), "The first text line");
  for (int row = 2; row < IntroRows; ++row)
    for (int col = 0; col < 80; ++col)
      ASSERT_EQ(Describe(e.cell(row, col).bg.rgb), Describe(BackgroundRgb(m, row, col))) << "row " << row << " col " << col;
}

TEST(TerminalWriter, BackTo25RowsClearsTheRowsBelowOnATallTerminal) {
  ScreenModel m = FiftyRowModel(0);
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 60, 80);
  Emulator e(60, 80);
  Update(w, m, e);
  ASSERT_NE(Describe(e.cell(40, 40).bg.rgb), Describe(PcRgb[0]));

  // The mode that ends the intro: 25 rows, cleared.
  ScreenModel normal = StartModel();
  std::memcpy(m.cells, normal.cells, sizeof m.cells);
  std::memcpy(m.registers, normal.registers, sizeof m.registers);
  m.rows = NormalRows;
  m.blinkEnabled = true;
  m.colorsChanged = true;
  Update(w, m, e);
  for (int row = 0; row < 60; ++row)
    for (int col = 0; col < 80; ++col) {
      ASSERT_TRUE(e.cell(row, col).ch == 0 || e.cell(row, col).ch == U' ') << "row " << row << " col " << col;
      ASSERT_EQ(Describe(e.cell(row, col).bg.rgb), Describe(PcRgb[0])) << "row " << row << " col " << col;
    }
}

// ----- Many frames ------------------------------------------------------------

// Compares every cell the model shows with the emulator.
void ExpectScreenMatches(ColorDepth depth, const ScreenModel& m, const Emulator& e, const std::string& what) {
  for (int row = 0; row < NormalRows; ++row)
    for (int col = 0; col < 80; ++col) {
      const Cell& c = m.cells[row][col];
      TermCell t = e.cell(row, col);
      std::string where = what + ": row " + std::to_string(row) + " col " + std::to_string(col);
      char32_t want = Cp437ToUnicode[c.ch];
      ASSERT_TRUE(t.ch == want || (want == U' ' && t.ch == 0)) << where;
      ASSERT_TRUE(ShowsPcColor(depth, t.bg, (c.attr >> 4) & 7)) << where << " background";
      if (want != U' ') {
        ASSERT_TRUE(ShowsPcColor(depth, t.fg, c.attr & 15)) << where << " foreground " << int(c.attr & 15);
        ASSERT_EQ(t.blink, (c.attr & 0x80) != 0) << where;
      }
    }
  if (m.cursorVisible) {
    ASSERT_EQ(e.cursorRow(), m.cursorY - 1) << what;
    ASSERT_EQ(e.cursorColumn(), m.cursorX - 1) << what;
  }
  ASSERT_EQ(e.cursorVisible(), m.cursorVisible) << what;
}

TEST(TerminalWriter, AfterEveryFrameOfRandomChangesTheTerminalShowsTheModel) {
  // Runs of changed cells, scattered cells, colour and blink changes and
  // scrolls, in every depth; whatever the writer skips or moves over, the
  // terminal must end up showing exactly the model.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (ColorDepth depth : {ColorDepth::TrueColor, ColorDepth::Indexed256, ColorDepth::Ansi16}) {
    for (int terminalRows : {25, 27}) {
      ScreenModel m = StartModel();
      TerminalWriter w = MakeWriter(depth, terminalRows, 80);
      Emulator e(terminalRows, 80);
      for (int frame = 0; frame < 60; ++frame) {
        int edits = static_cast<int>(next(40));
        for (int i = 0; i < edits; ++i) {
          int row = static_cast<int>(next(25)), col = static_cast<int>(next(80));
          int run = static_cast<int>(1 + next(6));
          uint8_t attr = static_cast<uint8_t>(next(16) | (next(4) == 0 ? 0x80 : 0));
          for (int k = 0; k < run && col + k < 80; ++k) {
            uint8_t ch = static_cast<uint8_t>(next(3) == 0 ? ' ' : next(256));
            m.cells[row][col + k] = Cell{ch, attr};
          }
        }
        if (next(5) == 0) {
          int lines = static_cast<int>(1 + next(3));
          for (int r = 0; r + lines < 25; ++r) std::memcpy(m.cells[r], m.cells[r + lines], sizeof m.cells[r]);
          for (int r = 25 - lines; r < 25; ++r)
            for (int c = 0; c < 80; ++c) m.cells[r][c] = Cell{' ', 7};
          m.pendingScroll = lines;
        }
        m.cursorX = static_cast<int>(1 + next(80));
        m.cursorY = static_cast<int>(1 + next(25));
        m.cursorVisible = next(3) != 0;
        Update(w, m, e);
        ExpectScreenMatches(depth, m, e, "depth " + std::to_string(int(depth)) + ", " + std::to_string(terminalRows) +
                                      " rows, frame " + std::to_string(frame));
      }
    }
  }
}

// ----- Terminal size ---------------------------------------------------------

TEST(TerminalWriter, ALargerTerminalShowsTheScreenTopLeftWithBlackAround) {
  ScreenModel m = StartModel();
  Put(m, 0, 0, "top left", 15);
  Put(m, 24, 72, "corner!!", 15);
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 30, 100);
  Emulator e(30, 100);
  Update(w, m, e);
  EXPECT_EQ(e.rowText(0).substr(0, 8), "top left");
  EXPECT_EQ(e.rowText(24).substr(72, 8), "corner!!");
  for (int row = 0; row < 30; ++row)
    for (int col = 0; col < 100; ++col) {
      if (row < 25 && col < 80) continue;
      TermCell t = e.cell(row, col);
      ASSERT_TRUE(t.ch == 0 || t.ch == U' ') << "row " << row << " col " << col;
      ASSERT_FALSE(t.bg.isDefault) << "row " << row << " col " << col;
      ASSERT_EQ(Describe(t.bg.rgb), Describe(PcRgb[0])) << "row " << row << " col " << col;
    }
}

TEST(TerminalWriter, ASmallTerminalShowsANoticeAndTheWholeScreenOnceLargeEnough) {
  ScreenModel m = StartModel();
  Put(m, 0, 0, "Game text", 15);
  Put(m, 20, 0, "Row 21", 15);
  TerminalWriter w = MakeWriter(ColorDepth::TrueColor, 20, 60);
  Emulator e(20, 60);
  Update(w, m, e);
  const std::string first = "Please make the window at least 80 x 25 (now 60 x 20), or";
  const std::string second = "press Ctrl-C to quit.";
  EXPECT_EQ(e.rowText(0), first + std::string(60 - first.size(), ' '));
  EXPECT_EQ(e.rowText(1), second + std::string(60 - second.size(), ' '));
  for (int row = 2; row < 20; ++row) EXPECT_EQ(e.rowText(row), std::string(60, ' ')) << "row " << row;
  EXPECT_FALSE(e.cursorVisible());
  EXPECT_EQ(Update(w, m, e), "") << "the notice is drawn once";

  // The window grows: everything is drawn again.
  ResetTerminalWriter(w, TerminalCaps{ColorDepth::TrueColor, 25, 80});
  e.resize(25, 80);
  Update(w, m, e);
  EXPECT_EQ(e.rowText(0).substr(0, 12), "Game text   ");
  EXPECT_EQ(e.rowText(20).substr(0, 6), "Row 21");
  EXPECT_TRUE(e.cursorVisible());
}

TEST(TerminalWriter, TheNoticeIsWrappedToANarrowWindowAndShortenedForASmallOne) {
  struct Case {
    int rows, columns;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {10, 30, {"Please make the window at", "least 80 x 25 (now 30 x 10),", "or press Ctrl-C to quit."}},
      {24, 79, {"Please make the window at least 80 x 25 (now 79 x 24), or press Ctrl-C to quit."}},
      {24, 60, {"Please make the window at least 80 x 25 (now 60 x 24), or", "press Ctrl-C to quit."}},
      // Too small for the whole sentence: a shorter one, with the way out.
      {3, 20, {"Too small; 80 x 25", "needed. Ctrl-C", "quits."}},
      {10, 6, {"Too", "small;", "80 x", "25", "needed", ".", "Ctrl-C", "quits."}},
      {1, 12, {"Ctrl-C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    ScreenModel m = StartModel();
    TerminalWriter w = MakeWriter(ColorDepth::Ansi16, c.rows, c.columns);
    Emulator e(c.rows, c.columns);
    Update(w, m, e);
    for (int row = 0; row < c.rows; ++row) {
      std::string line = row < static_cast<int>(c.lines.size()) ? c.lines[row] : "";
      EXPECT_EQ(e.rowText(row), line + std::string(c.columns - line.size(), ' ')) << "row " << row;
    }
  }
}

}  // namespace
}  // namespace snm
