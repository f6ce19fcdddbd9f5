// Brings a terminal up to date with the screen model: it keeps a copy of
// what the terminal shows and appends to one byte buffer only what changed,
// with the cursor moved only where output is not contiguous and only the
// part of a colour that changed.
//
// The writer is pure: it fills a buffer and does no input or output, so the
// tests feed its bytes to a terminal emulator.
//
// What it relies on from the terminal: auto-wrap is off (the writer places
// the cursor itself), UTF-8, and erasing and scrolling fill with the current
// background colour (which the writer always sets to black first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen_model.h"

namespace snm {

enum class ColorDepth { Ansi16, Indexed256, TrueColor };

// COLORTERM "truecolor" or "24bit" gives 24-bit colour, a TERM naming
// "256color" 256 colours, anything else (either may be null) the 16 ANSI
// colours.
ColorDepth DetectColorDepth(const char* colorterm, const char* term);

// The environment variables that tell a terminal's family.
struct TerminalEnvironment {
  const char* term = nullptr;        // TERM
  const char* vteVersion = nullptr;  // VTE_VERSION: GNOME Terminal and the other VTE terminals
  const char* wtSession = nullptr;   // WT_SESSION: Windows Terminal
};
// Whether the terminal takes DECSCUSR, the cursor's shape: xterm and the
// terminals that call themselves xterm, VTE terminals, tmux, screen, kitty,
// alacritty, foot and Windows Terminal do; the Linux console (TERM=linux)
// and a terminal that names no family are not sent it.
bool TakesCursorShape(const TerminalEnvironment& environment);

// Worked out once at start-up; the size again on each resize.
struct TerminalCaps {
  ColorDepth depth = ColorDepth::TrueColor;
  int rows = NormalRows;
  int columns = ScreenColumns;
  // The terminal takes DECSCUSR: the program shows the PC's cursor.
  bool cursorShape = false;
  // Which of DEL and BS the terminal's Backspace sends (its erase
  // character); the other is Ctrl-Backspace.
  uint8_t backspaceByte = 0x7F;
};

// The smallest terminal the screens fit on; a smaller one shows
// SmallTerminalNotice instead and the program waits, with Ctrl-C as the
// way out.
constexpr int MinimumRows = NormalRows;
constexpr int MinimumColumns = ScreenColumns;
bool TerminalTooSmall(const TerminalCaps& caps);
// "Please make the window at least 80 x 25 (now 60 x 20), or press Ctrl-C
// to quit.", wrapped to the window's width at blanks (the sizes kept whole
// where they fit); on a window too small for it, a shorter form that still
// names Ctrl-C, cut at the last row if need be.
std::vector<std::string> SmallTerminalNotice(int columns, int rows);

// The 50-row mode on a terminal of fewer than 50 rows: model rows 0 and 1
// (the intro's two text lines) keep a terminal row each, and the fire's rows
// from 2 on are drawn two to a terminal row with half blocks, which takes
// 26 terminal rows. A terminal of 25 rows, the size the game asks for,
// gives up the fire's top pair, model rows 2 and 3: they are almost always
// at the palette's dark end, while the bottom pair, the fuel where the
// flames are born, is the hot base the eye looks at.
constexpr int HalfBlockTextRows = 2;
constexpr int HalfBlockTerminalRows = HalfBlockTextRows + (IntroRows - HalfBlockTextRows) / 2;  // 26
// The model row (0-based) whose colour fills the upper half of a terminal
// row (0-based) of that rendering on a terminal of terminalRows rows, the
// next model row filling the lower half; -1 for a row that shows no fire
// (the text rows, the rows below the fire on a taller terminal). On 25 rows
// terminal rows 2..24 show model rows 4..49; on 26 and more, rows 2..25
// show model rows 2..49.
int HalfBlockUpperRow(int terminalRow, int terminalRows);

// The colours of the PC's 16 text colours with the standard registers.
extern const uint8_t PcColorRgb[16][3];
// A 6-bit colour register component as 8 bits.
constexpr uint8_t Scale6To8(uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); }
// The ANSI number 0..15 of a PC colour 0..15 (blue and red swap places).
int AnsiOfPcColor(int pc);
// The nearest colour of the xterm 256-colour palette, taken from entries
// 16..255 (the colour cube and the grey ramp), whose values do not depend on
// the terminal's theme.
int Nearest256(uint8_t r, uint8_t g, uint8_t b);
// The nearest of the 16 PC colours.
int NearestPc16(uint8_t r, uint8_t g, uint8_t b);

// How a terminal cell looks, in the form in which two cells that look the
// same compare equal: a blank shows no foreground and no blink, and a cell of
// the half-block rendering is kept as its two colours whatever glyph drew it.
struct Look {
  uint16_t glyph = 0;  // a CP437 byte, or HalfPair, or Unknown
  bool blink = false;
  // Colours as the depth sends them (0xRRGGBB, a 256-colour index, or a PC
  // colour 0..15); a foreground that does not show is a value no colour has.
  uint32_t fg = 0;
  uint32_t bg = 0;
  bool operator==(const Look&) const = default;
};

struct TerminalWriter {
  TerminalCaps caps;
  // What the terminal shows, caps.rows x caps.columns, row by row.
  std::vector<Look> shown;
  // The text colours 0..15 as sent, resolved through the colour registers.
  uint32_t colors[16] = {};
  bool colorsResolved = false;

  // The terminal's graphic rendition (a colour not known after a reset
  // equals none of ours) and its cursor, as far as known.
  uint32_t penFg = 0, penBg = 0;
  bool penBlink = false;
  int cursorRow = 0, cursorColumn = 0;  // 0-based
  bool cursorRowKnown = false, cursorColumnKnown = false;
  bool cursorShown = false;
  bool cursorVisibilityKnown = false;

  // The next update repaints everything (at the start, after a resize).
  bool redrawAll = true;
  // The notice for a too small terminal is on screen.
  bool noticeShown = false;
  // The model's row count at the last update: when it changes, the cells
  // outside the model's area are checked again.
  int lastModelRows = 0;
};

// Sets up the writer for a terminal; the next update repaints everything.
void ResetTerminalWriter(TerminalWriter& writer, const TerminalCaps& caps);
// Forgets what the terminal shows (after a resize or a return from being
// suspended): the next update repaints everything.
void InvalidateTerminal(TerminalWriter& writer);

// Appends to out (which is cleared first and keeps its capacity) the bytes
// that bring the terminal up to date with the model. The model's
// pendingScroll and colorsChanged are read, not reset: the display resets
// them once the bytes are written.
void UpdateTerminal(TerminalWriter& writer, const ScreenModel& screen, std::string& out);

}  // namespace snm
