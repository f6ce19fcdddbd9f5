/*
 * Keeps an 80-column text screen in memory and changes it in place: characters, attributes, cursor
 * and colour registers. Besides the cells, the routines leave two notes for an output, how many
 * rows scrolled and whether colours may have changed, and TakeScreenChanges hands both over and
 * clears them. Cursor positions count from 1 and cell indexes from 0, so code that writes at the
 * cursor subtracts 1.
 */
#include "screen_model.h"

#include <cstddef>

namespace snm {

namespace {

void SetStandardRegisters(ScreenModel& screen) {
  // The 64 colours of the standard text mode: bits 0..2 add two thirds of
  // blue, green, red; bits 3..5 one third.
  for (int r = 0; r < 256; ++r) {
    // The 64 colours repeat through the 256 registers. Register 20 has bits 2 and 4 set, so it
    // gets red 42, green 21, blue 0: the brown that text colour 6 is shown in.
    int v = r & 63;
    screen.registers[r][0] = static_cast<uint8_t>(((v >> 2) & 1) * 42 + ((v >> 5) & 1) * 21);
    screen.registers[r][1] = static_cast<uint8_t>(((v >> 1) & 1) * 42 + ((v >> 4) & 1) * 21);
    screen.registers[r][2] = static_cast<uint8_t>((v & 1) * 42 + ((v >> 3) & 1) * 21);
  }
  screen.colorsChanged = true;
}

}  // namespace

ScreenChanges TakeScreenChanges(ScreenModel& screen) {
  const ScreenChanges changes{screen.pendingScroll, screen.colorsChanged};
  screen.pendingScroll = 0;
  screen.colorsChanged = false;
  return changes;
}

int ColorRegister(int textColor) {
  textColor &= 15;
  if (textColor == 6) return 20;
  if (textColor >= 8) return 56 + (textColor - 8);
  return textColor;
}

void ResetScreen(ScreenModel& screen) {
  SetVideoMode(screen, TextVideoMode);
  screen.attr = 7;
  screen.cursorVisible = true;
}

void FillRows(ScreenModel& screen, int from, int to, uint8_t attr) {
  for (int r = from; r < to; ++r)
    for (int c = 0; c < ScreenColumns; ++c) screen.cells[r][c] = Cell{' ', attr};
}

void ScrollUp(ScreenModel& screen) {
  // From the top down, so that a row is copied up before its own place is overwritten.
  for (int r = 1; r < screen.rows; ++r)
    for (int c = 0; c < ScreenColumns; ++c) screen.cells[r - 1][c] = screen.cells[r][c];
  FillRows(screen, screen.rows - 1, screen.rows, screen.attr);
  ++screen.pendingScroll;
}

// At column 1 of row 1 the cursor has nowhere to go, and the cell there is blanked.
void EraseTypedCharacter(ScreenModel& screen) {
  if (screen.cursorX > 1) {
    --screen.cursorX;
  } else if (screen.cursorY > 1) {
    screen.cursorX = ScreenColumns;
    --screen.cursorY;
  }
  screen.cells[screen.cursorY - 1][screen.cursorX - 1] = Cell{' ', screen.attr};
}

void ClearScreen(ScreenModel& screen) {
  FillRows(screen, 0, screen.rows, screen.attr);
  screen.pendingScroll = 0;
  screen.cursorX = 1;
  screen.cursorY = 1;
}

void GotoXY(ScreenModel& screen, int column, int row) {
  // A position off the screen is ignored as a whole, not clamped to the edge.
  if (column < 1 || column > ScreenColumns || row < 1 || row > screen.rows) return;
  screen.cursorX = column;
  screen.cursorY = row;
}

void SetTextColor(ScreenModel& screen, int color) {
  color &= 0xFF;
  int foreground = color & 15;
  // Any value from 16 up means blinking, and the background becomes 0: colour 20 gives foreground
  // 4 and attribute 0x84.
  bool blink = color >= 16;
  screen.attr = static_cast<uint8_t>(foreground | (blink ? 0x80 : 0));
}

void SetVideoMode(ScreenModel& screen, int mode) {
  // This mode keeps the cursor, the registers and the blinking; any other mode number sets up
  // 25-row text afresh.
  if (mode == IntroVideoMode) {
    // The 8 x 8 font: the same screen memory shows 50 rows; the rows that
    // come into view are blank.
    if (screen.rows != IntroRows) FillRows(screen, NormalRows, IntroRows, 7);
    screen.rows = IntroRows;
  } else {
    screen.rows = NormalRows;
    FillRows(screen, 0, IntroRows, 7);
    screen.cursorX = 1;
    screen.cursorY = 1;
    screen.blinkEnabled = true;
    SetStandardRegisters(screen);
  }
  screen.pendingScroll = 0;
  screen.colorsChanged = true;
}

void SetColorRegister(ScreenModel& screen, int index, uint8_t red, uint8_t green,
                      uint8_t blue) {
  index &= 255;
  screen.registers[index][0] = red & 63;
  screen.registers[index][1] = green & 63;
  screen.registers[index][2] = blue & 63;
  screen.colorsChanged = true;
}

void SetBlinking(ScreenModel& screen, bool enabled) {
  screen.blinkEnabled = enabled;
  screen.colorsChanged = true;
}

void PokeAttributes(ScreenModel& screen, int row, int column, const uint8_t* source, int count,
                    int stride) {
  // Only attributes change, the characters stay. The run has to end within the row: column + count
  // at most 80.
  Cell* cell = &screen.cells[row][column];
  for (int i = 0; i < count; ++i) cell[i].attr = source[static_cast<ptrdiff_t>(i) * stride];
}

bool ShowsBlinkingGlyph(const ScreenModel& screen) {
  if (!screen.blinkEnabled) return false;
  for (int r = 0; r < screen.rows; ++r)
    for (int c = 0; c < ScreenColumns; ++c) {
      const Cell& cell = screen.cells[r][c];
      if ((cell.attr & BlinkBit) && !ShowsBlank(cell.ch)) return true;
    }
  return false;
}

// Overwrites the characters for good, so a caller that needs them again passes a copy. The
// attributes stay, and with them the background colours.
void BlankBlinkingCells(ScreenModel& screen) {
  for (int r = 0; r < screen.rows; ++r)
    for (int c = 0; c < ScreenColumns; ++c)
      if (screen.cells[r][c].attr & BlinkBit) screen.cells[r][c].ch = ' ';
}

}  // namespace snm
