// The ANSI writer: appends a terminal's escape sequences and glyphs to a
// byte buffer and keeps what they leave set, the pen (colours, blink) and
// the cursor, so that only the part of the pen that changed is sent and the
// cursor is moved by the shortest sequence that does not depend on what is
// not known.
//
// Pure: it fills a buffer and does no input or output.
#pragma once

#include <cstdint>
#include <string>

#include "cp437.h"
#include "terminal_colors.h"

namespace snm {

// How a terminal cell looks, in the form in which two cells that look the
// same compare equal: a blank shows no foreground and no blink, and a cell of
// the half-block rendering is kept as its two colours whatever glyph drew it.
struct Look {
  uint16_t glyph = 0;  // a CP437 byte, or HalfPair, or UnknownGlyph
  bool blink = false;
  // Colours as the depth sends them (0xRRGGBB, a 256-colour index, or a PC
  // colour 0..15); a foreground that does not show is a value no colour has.
  uint32_t fg = 0;
  uint32_t bg = 0;
  bool operator==(const Look&) const = default;
};

// Look::glyph values besides the CP437 bytes 0..255.
constexpr uint16_t HalfPair = 256;  // fg: the upper cell's colour, bg: the lower's
constexpr uint16_t UnknownGlyph = 0xFFFF;  // matches no look: the cell is drawn

// A colour that does not matter (the foreground of a blank).
constexpr uint32_t AnyColor = 0xFFFFFFFF;
// The pen's colour after SGR 0 or at the start: the terminal's default,
// which may be anything, so it equals no colour of ours.
constexpr uint32_t UnknownColor = 0xFFFFFFFE;

constexpr uint8_t Blank = ' ';

// Auto-wrap off: the writer places the cursor itself, and a glyph in the
// last column must not scroll the screen. On again when the game leaves.
constexpr char AutoWrapOff[] = "\x1b[?7l";
constexpr char AutoWrapOn[] = "\x1b[?7h";

// The terminal's graphic rendition (a colour not known after a reset equals
// none of ours) and its cursor, as far as known.
struct AnsiState {
  uint32_t penFg = 0, penBg = 0;
  bool penBlink = false;
  int cursorRow = 0, cursorColumn = 0;  // 0-based
  bool cursorRowKnown = false, cursorColumnKnown = false;
  bool cursorShown = false;
  bool cursorVisibilityKnown = false;
};

// Nothing known: the pen is the terminal's default, the cursor anywhere.
void ForgetAnsiState(AnsiState& state);

// Appends a number in decimal: built from the end of a small buffer and
// appended at once, one capacity check instead of one per digit.
inline void AppendInt(std::string& out, uint32_t n) {
  char digits[10];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  out.append(first, static_cast<size_t>(digits + sizeof digits - first));
}

// The SGR parameters of a colour as the depth sends it.
inline void AppendColor(std::string& out, ColorDepth depth, bool background, uint32_t color) {
  switch (depth) {
    case ColorDepth::TrueColor:
      out.append(background ? "48;2;" : "38;2;");
      AppendInt(out, color >> 16);
      out.push_back(';');
      AppendInt(out, (color >> 8) & 0xFF);
      out.push_back(';');
      AppendInt(out, color & 0xFF);
      return;
    case ColorDepth::Indexed256:
      out.append(background ? "48;5;" : "38;5;");
      AppendInt(out, color);
      return;
    case ColorDepth::Ansi16: {
      int ansi = AnsiOfPcColor(static_cast<int>(color));
      int base = ansi < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
      AppendInt(out, static_cast<uint32_t>(base + (ansi & 7)));
      return;
    }
  }
}

// One update's writer: the state it keeps, the buffer it appends to, the
// terminal's colour depth and width, and how the terminal's cells look now
// (row by row, `columns` to a row), for the cursor moves that write a short
// gap over instead.
struct AnsiWriter {
  AnsiState& state;
  std::string& out;
  ColorDepth depth;
  int columns;
  const Look* shown;
  // The Linux console in 16 colours: it shows SGR 100-107 dark, and its
  // blink attribute (SGR 5) is the background's bright bit instead. A
  // bright background is sent as its dark colour with SGR 5, and SGR 5 means
  // nothing else (the program blinks text itself there).
  bool brightBackgroundByBlink = false;

  // --- The pen ---------------------------------------------------------

  // Sets what differs of the pen. fg may be AnyColor (a blank: the
  // foreground does not show); blink matters only when blinkMatters.
  void setPen(uint32_t fg, uint32_t bg, bool blinkMatters, bool blink);

  void resetPen() {
    out.append("\x1b[0m");
    state.penFg = UnknownColor;
    state.penBg = UnknownColor;
    state.penBlink = false;
  }

  // The glyph that draws a look with the pen as it stands, or -1 when the
  // pen would have to change.
  int glyphWithoutPenChange(const Look& l) const {
    if (l.glyph == UnknownGlyph) return -1;
    if (l.glyph == HalfPair) {
      uint32_t upper = l.fg, lower = l.bg;
      if (upper == lower && state.penBg == upper) return Blank;
      if (state.penBlink) return -1;
      if (state.penFg == upper && state.penBg == lower) return UpperHalfBlock;
      if (state.penFg == lower && state.penBg == upper) return LowerHalfBlock;
      if (upper == lower && state.penFg == upper) return FullBlock;
      return -1;
    }
    if (l.bg != state.penBg) return -1;
    if (l.glyph == Blank) return Blank;
    if (l.fg != state.penFg || l.blink != state.penBlink) return -1;
    return l.glyph;
  }

  // --- The cursor ------------------------------------------------------

  void writeGlyph(uint8_t glyph) {
    out.append(Cp437Utf8(glyph));
    // With auto-wrap off the cursor does not pass the last column; where it
    // stands after writing there is not relied on.
    if (state.cursorColumn + 1 < columns)
      ++state.cursorColumn;
    else
      state.cursorColumnKnown = false;
  }

  // Moves the terminal's cursor, by the shortest of the moves that do not
  // depend on what is not known; a short gap of cells that the pen can draw
  // as they stand is written over instead.
  void moveTo(int row, int column);

  static size_t digitCount(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

  // The length of CSI row ; column H in its shortest form, as moveTo sends it.
  static size_t absoluteMoveCost(int row, int column);
  // The bytes of CSI n A or CSI n B from the cursor's row.
  size_t verticalMoveCost(int row) const;
  // Writes the gap of cells before the cursor's target over, when the pen
  // can draw them as they stand in fewer bytes than the move.
  bool rewriteGap(int row, int from, int gap, size_t moveCost);

  // Shows or hides the terminal's cursor where it stands, unless it is known
  // to be so already.
  void showCursor(bool visible) {
    if (visible) {
      if (!state.cursorVisibilityKnown || !state.cursorShown) out.append("\x1b[?25h");
    } else if (!state.cursorVisibilityKnown || state.cursorShown) {
      out.append("\x1b[?25l");
    }
    state.cursorShown = visible;
    state.cursorVisibilityKnown = true;
  }
};

}  // namespace snm
