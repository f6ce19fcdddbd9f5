// Brings a terminal up to date with the screen model: it keeps a copy of
// what the terminal shows and appends to one byte buffer only what changed,
// with the cursor moved only where output is not contiguous and only the
// part of a colour that changed.
//
// The writer is pure: it fills a buffer and does no input or output, so the
// tests feed its bytes to a terminal emulator. Its parts: the colours
// (terminal_colors.h), the pen and the cursor moves (ansi_writer.h), the
// half-block rendering of the 50-row mode (half_blocks.h), the terminal's
// capabilities and the notice of a window too small (terminal_caps.h); this file
// holds the copy of the terminal and the update that compares the model
// with it.
//
// What it relies on from the terminal: auto-wrap is off (the writer places
// the cursor itself) and UTF-8. Where erasing and scrolling fill with the
// current background colour (terminfo `bce`; the writer always sets black
// first) it erases; where they do not (caps.family.backgroundColorErase
// false) it writes blanks in black over what was erased or scrolled in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ansi_writer.h"
#include "half_blocks.h"
#include "screen_model.h"
#include "terminal_colors.h"
#include "terminal_caps.h"

namespace snm {

struct TerminalWriter {
  TerminalCaps caps;
  // What the terminal shows, caps.rows x caps.columns, row by row.
  std::vector<Look> shown;
  // The text colours 0..15 as sent, resolved through the colour registers.
  uint32_t colors[16] = {};
  bool colorsResolved = false;
  // The terminal's pen and cursor, as far as known.
  AnsiState ansi;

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
// that bring the terminal up to date with the model, and takes the model's
// changes (TakeScreenChanges): the model has been shown.
void UpdateTerminal(TerminalWriter& writer, ScreenModel& screen, std::string& out);
// The same for cells that stand apart from the model they show (a copy
// drawn in another phase of blinking), with that model's changes, which the
// caller has taken.
void UpdateTerminal(TerminalWriter& writer, const ScreenModel& cells, const ScreenChanges& changes,
                    std::string& out);

}  // namespace snm
