/*
 * Turns pen and cursor requests into short escape sequences, appended to the output buffer. setPen
 * sends what differs from the recorded pen; moveTo chooses a move by what is known of the cursor,
 * weighing byte lengths through absoluteMoveCost and verticalMoveCost, or lets rewriteGap draw
 * over a short gap. The shared AnsiState is updated along with the bytes, so the next call's
 * choice depends on it matching the terminal.
 */
#include "ansi_writer.h"

namespace snm {

void ForgetAnsiState(AnsiState& state) {
  state.penFg = state.penBg = UnknownColor;
  state.penBlink = false;
  state.cursorRowKnown = state.cursorColumnKnown = false;
  state.cursorVisibilityKnown = false;
}

void AnsiWriter::setPen(uint32_t fg, uint32_t bg, bool blinkMatters, bool blink) {
  if (brightBackgroundByBlink) {
    // An AnyColor background leaves the old one in place, so its bright bit must be kept too;
    // UnknownColor is not below 16 and gives no blink.
    const uint32_t background = bg != AnyColor ? bg : state.penBg;
    blinkMatters = true;
    blink = background < 16 && AnsiOfPcColor(static_cast<int>(background)) >= 8;
  }
  size_t start = out.size();
  auto separate = [&] {
    out.push_back(out.size() == start ? '[' : ';');
  };
  out.push_back('\x1b');
  // Counted from just after the ESC: with no parameter written yet separate() adds '[', afterwards
  // ';'.
  start = out.size();
  if (blinkMatters && blink != state.penBlink) {
    separate();
    out.append(blink ? "5" : "25");
    state.penBlink = blink;
  }
  if (fg != AnyColor && fg != state.penFg) {
    separate();
    AppendColor(out, depth, false, fg);
    state.penFg = fg;
  }
  if (bg != AnyColor && bg != state.penBg) {
    separate();
    if (brightBackgroundByBlink && bg < 16)
      AppendInt(out, static_cast<uint32_t>(40 + (AnsiOfPcColor(static_cast<int>(bg)) & 7)));
    else
      AppendColor(out, depth, true, bg);
    state.penBg = bg;
  }
  if (out.size() == start)
    out.pop_back();  // nothing changed: take the ESC back
  else
    out.push_back('m');
}

void AnsiWriter::moveTo(int row, int column) {
  bool rowKnown = state.cursorRowKnown;
  bool columnKnown = state.cursorColumnKnown;
  if (rowKnown && columnKnown && row == state.cursorRow && column == state.cursorColumn) return;
  if (rowKnown && row == state.cursorRow) {
    if (columnKnown && column > state.cursorColumn) {
      int gap = column - state.cursorColumn;
      size_t moveCost = gap == 1 ? 3 : 4;
      if (gap <= 3 && rewriteGap(row, state.cursorColumn, gap, moveCost)) return;
      out.append("\x1b[");
      if (gap > 1) AppendInt(out, static_cast<uint32_t>(gap));
      out.push_back('C');
    } else if (column == 0) {
      // Needs only the row, so it also serves when the column is unknown, as after a glyph in the
      // last column.
      out.push_back('\r');
    } else {
      out.append("\x1b[");
      AppendInt(out, static_cast<uint32_t>(column + 1));
      out.push_back('G');
    }
  } else if (rowKnown && row == state.cursorRow + 1 && column == 0) {
    // Never at the bottom row (row is below the cursor's), so the line
    // feed cannot scroll.
    out.append("\r\n");
  } else if (rowKnown && columnKnown && row == state.cursorRow + 1 && column == state.cursorColumn) {
    out.push_back('\n');  // output processing is off: a line feed goes straight down
  } else if (rowKnown && columnKnown && column == state.cursorColumn &&
             verticalMoveCost(row) < absoluteMoveCost(row, column)) {
    // Straight up or down, as to an answer's echo on the row that has
    // just scrolled up; these moves stop at the screen's edge and never
    // scroll.
    int rows = row > state.cursorRow ? row - state.cursorRow : state.cursorRow - row;
    out.append("\x1b[");
    if (rows > 1) AppendInt(out, static_cast<uint32_t>(rows));
    out.push_back(row > state.cursorRow ? 'B' : 'A');
  } else {
    // CSI H counts from 1 and defaults to 1;1: row 0, column 0 sends ESC [ H, and row 4, column 0
    // sends ESC [ 5 H.
    out.append("\x1b[");
    if (row > 0 || column > 0) AppendInt(out, static_cast<uint32_t>(row + 1));
    if (column > 0) {
      out.push_back(';');
      AppendInt(out, static_cast<uint32_t>(column + 1));
    }
    out.push_back('H');
  }
  state.cursorRow = row;
  state.cursorColumn = column;
  state.cursorRowKnown = true;
  state.cursorColumnKnown = true;
}

size_t AnsiWriter::absoluteMoveCost(int row, int column) {
  size_t cost = 3;  // ESC [ H
  if (row > 0 || column > 0) cost += digitCount(row + 1);
  if (column > 0) cost += 1 + digitCount(column + 1);
  return cost;
}

// The cursor's row must be known, which moveTo checks first. From row 4 up to row 2 this gives 4
// bytes, against 7 for the absolute move to row 2, column 9.
size_t AnsiWriter::verticalMoveCost(int row) const {
  int rows = row > state.cursorRow ? row - state.cursorRow : state.cursorRow - row;
  return 3 + (rows > 1 ? digitCount(rows) : 0);
}

bool AnsiWriter::rewriteGap(int row, int from, int gap, size_t moveCost) {
  const Look* shownRow = shown + static_cast<size_t>(row) * columns;
  char glyphs[3];
  size_t bytes = 0;
  for (int i = 0; i < gap; ++i) {
    int g = glyphWithoutPenChange(shownRow[from + i]);
    if (g < 0) return false;
    glyphs[i] = static_cast<char>(g);
    bytes += Cp437Utf8(static_cast<uint8_t>(g)).size();
  }
  // A tie goes to the move: one three-byte glyph equals ESC [ C. Nothing is written before this
  // point, so a refusal leaves buffer and state as they were.
  if (bytes >= moveCost) return false;
  for (int i = 0; i < gap; ++i) writeGlyph(static_cast<uint8_t>(glyphs[i]));
  return true;
}

}  // namespace snm
