// The terminal's capabilities (its colours, its size, its cursor's shape,
// its Backspace), and the notice that a window too small for the screens
// shows instead of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ansi_writer.h"
#include "screen_model.h"
#include "terminal_colors.h"

namespace snm {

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
// Clears the window and writes the notice in light grey on black from its
// top left, the cursor hidden; after it nothing is known of the cursor's
// place.
void DrawSmallTerminalNotice(AnsiWriter& ansi, int columns, int rows);

}  // namespace snm
