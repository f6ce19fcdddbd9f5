// The terminal's capabilities (its colours, its size, its cursor's shape,
// its Backspace), and the notice that a window too small for the screens
// shows instead of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ansi_writer.h"
#include "input_decoder.h"
#include "screen_model.h"
#include "terminal_colors.h"

namespace snm {

// The environment variables that tell a terminal's family.
struct TerminalEnvironment {
  const char* term = nullptr;        // TERM
  const char* vteVersion = nullptr;  // VTE_VERSION: GNOME Terminal and the other VTE terminals
  const char* wtSession = nullptr;   // WT_SESSION: Windows Terminal
  const char* tmux = nullptr;        // TMUX: inside tmux, whatever TERM says
};
// Whether the terminal takes DECSCUSR, the cursor's shape: xterm and the
// terminals that call themselves xterm, VTE terminals, tmux, screen, kitty,
// alacritty, foot, st, rxvt-unicode and Windows Terminal do; the Linux
// console (TERM=linux) and a terminal that names no family are not sent it.
bool TakesCursorShape(const TerminalEnvironment& environment);

// The terminal families the environment tells, as far as the program's
// output depends on them. A table of TERM's families rather than the
// terminfo database: the few facts needed are the same in every entry of a
// family, and the program links no terminfo library.
struct TerminalFamilyTraits {
  // The terminal takes DECSCUSR (TakesCursorShape).
  bool cursorShape = false;
  // Its default shape (CSI 0 SP q) is not the one its user chose: xterm's
  // 0 is a blinking block whatever its resources say, and GNU screen hands
  // the shape to the terminal outside. The shape is set only once the
  // terminal has reported its own, which is put back; where no report comes
  // the cursor's shape is left alone.
  bool cursorShapeNeedsReport = false;
  // Erasing and scrolling fill with the current background colour (terminfo
  // `bce`); GNU screen's do not (its entries lack `bce`), and the writer
  // then writes blanks where it would erase.
  bool backgroundColorErase = true;
  // rxvt-unicode: draws the cursor in the colours of the cell under it (on
  // the game's black, black) and does not blink text (SGR 5). The cursor is
  // given a colour of its own (OSC 12, put back with OSC 112), and blinking
  // text is blinked by the program, as on the Linux console, where SGR 5 is
  // the bright background.
  bool cursorColorOfItsOwn = false;
  bool blinksText = true;
  // Takes the window size request (CSI 8 ; rows ; columns t): xterm where
  // its window operations are allowed, rxvt-unicode and VTE terminals. A
  // multiplexer or the console ignores it, and so do the others.
  bool sizeRequest = false;
  // The font has the half blocks (U+2580, U+2584) that draw the fire two
  // rows to a cell. The Linux console's fonts lack them: there each cell of
  // the fire shows one colour, its lower half's, as a blank or a full
  // block.
  bool halfBlocks = true;
  // The Linux console's blink attribute is its bright background (on the
  // framebuffer console, where text does not blink): see AnsiWriter.
  bool brightBackgroundByBlink = false;
};
TerminalFamilyTraits TerminalFamilyOf(const TerminalEnvironment& environment);

// Worked out once at start-up; the size again on each resize.
struct TerminalCaps {
  ColorDepth depth = ColorDepth::TrueColor;
  int rows = NormalRows;
  int columns = ScreenColumns;
  // The terminal takes DECSCUSR: the program shows the PC's cursor.
  bool cursorShape = false;
  // What its family does otherwise (erasing, blinking, the cursor's colour).
  TerminalFamilyTraits family = {};
  // Which of DEL and BS the terminal's Backspace sends (its erase
  // character); the other is Ctrl-Backspace.
  uint8_t backspaceByte = DefaultBackspaceByte;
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
// Clears the window and writes the notice in light grey on black from its
// top left, the cursor hidden; after it nothing is known of the cursor's
// place.
void DrawSmallTerminalNotice(AnsiWriter& ansi, int columns, int rows);

}  // namespace snm
