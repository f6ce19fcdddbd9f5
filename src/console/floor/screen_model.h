// The emulated PC text screen as data: cells, cursor, current attribute, 25
// or 50 rows, colour registers. The routines here change the model and do no
// input or output; a Display shows it.
#pragma once

#include <cstdint>

namespace snm {

constexpr int ScreenColumns = 80;
constexpr int NormalRows = 25;
constexpr int IntroRows = 50;

// The video modes SetVideoMode knows.
constexpr int TextVideoMode = 3;    // 80 x 25 colour text
constexpr int IntroVideoMode = 64;  // the 8 x 8 font: 50 rows

// One cell of the PC text screen: a code page 437 byte and its attribute
// (foreground in bits 0..3, background in bits 4..6, bit 7 blink or, with
// blinking switched off, the background's bright bit).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// What an attribute says: its foreground colour; its background colour,
// bits 4..6, or with blinking switched off bits 4..7 (bit 7 the bright
// one); and whether its glyph blinks, bit 7 with blinking on.
constexpr uint8_t BlinkBit = 0x80;
constexpr int ForegroundOf(uint8_t attr) { return attr & 15; }
constexpr int BackgroundOf(uint8_t attr, bool blinkEnabled) { return (attr >> 4) & (blinkEnabled ? 7 : 15); }
constexpr bool BlinksIn(uint8_t attr, bool blinkEnabled) { return blinkEnabled && (attr & BlinkBit) != 0; }
// A blank: a character whose colour and blinking need not be shown, the
// blank itself and the null character, which the PC shows as one. (255, a
// blank on the PC too, is drawn as the no-break space, in its colours.)
constexpr bool ShowsBlank(uint8_t ch) { return ch == ' ' || ch == 0; }

struct ScreenModel {
  int rows = NormalRows;  // 25, or 50 in the intro's mode
  Cell cells[IntroRows][ScreenColumns];
  int cursorX = 1;  // 1-based column
  int cursorY = 1;  // 1-based row
  bool cursorVisible = true;
  uint8_t attr = 7;  // the current attribute
  bool blinkEnabled = true;
  // The VGA's colour registers, 6-bit red, green, blue.
  uint8_t registers[256][3] = {};
  // Rows the whole screen scrolled up since an output last took the model;
  // an output may scroll the terminal instead of redrawing.
  int pendingScroll = 0;
  // Set by operations that change the registers, the mode or blinking: every
  // cell's colour may have changed.
  bool colorsChanged = true;
};

// What changed in a model besides its cells since an output last took it.
struct ScreenChanges {
  int scrolledRows = 0;
  bool colorsChanged = false;
};

// The model's changes, for an output that shows it now; they are reset in
// the model. The one place that resets them: an output calls it once it
// has taken the model (the terminal writer's UpdateTerminal does).
ScreenChanges TakeScreenChanges(ScreenModel& screen);

// The register that a text colour 0..15 is shown through, as in the standard
// colour text mode: 0..5 and 7 to themselves, 6 to 20, 8..15 to 56..63.
int ColorRegister(int textColor);

// --- The model's own rules, for the console's operations ---------------------
// Each is the operation of the same name (console.h) on a given model.

// 80 x 25, standard registers, blinking on, attribute 7, every cell blank,
// cursor at (1, 1) and shown.
void ResetScreen(ScreenModel& screen);
void FillRows(ScreenModel& screen, int from, int to, uint8_t attr);
// The whole screen up one row, the new bottom row blank in the current
// attribute, as the PC's scroll fills it.
void ScrollUp(ScreenModel& screen);

// One row down, scrolling at the bottom.
inline void LineDown(ScreenModel& screen) {
  if (screen.cursorY >= screen.rows)
    ScrollUp(screen);
  else
    ++screen.cursorY;
}

// One character at the cursor in the current attribute, the cursor moving
// on and wrapping; 8, 10 and 13 act instead of being shown. The bell (7) is
// the display's, so the caller takes it first.
inline void PutChar(ScreenModel& screen, uint8_t ch) {
  switch (ch) {
    case 8:
      if (screen.cursorX > 1) --screen.cursorX;
      return;
    case 10:
      LineDown(screen);
      return;
    case 13:
      screen.cursorX = 1;
      return;
    default:
      break;
  }
  screen.cells[screen.cursorY - 1][screen.cursorX - 1] = Cell{ch, screen.attr};
  if (++screen.cursorX > ScreenColumns) {
    screen.cursorX = 1;
    LineDown(screen);
  }
}

inline void NewLine(ScreenModel& screen) {
  screen.cursorX = 1;
  LineDown(screen);
}

// Erases the character typed last at a line input, also when the typing
// wrapped onto the next row: the cursor steps back to column 80 of the row
// above.
void EraseTypedCharacter(ScreenModel& screen);

void ClearScreen(ScreenModel& screen);
void GotoXY(ScreenModel& screen, int column, int row);
void SetTextColor(ScreenModel& screen, int color);
void SetVideoMode(ScreenModel& screen, int mode);
void SetColorRegister(ScreenModel& screen, int index, uint8_t red, uint8_t green, uint8_t blue);
void SetBlinking(ScreenModel& screen, bool enabled);
// count attribute bytes of row `row` from column `column` on (both from 0),
// taken from source every stride bytes.
void PokeAttributes(ScreenModel& screen, int row, int column, const uint8_t* source, int count,
                    int stride);

// For a back end that blinks the text itself: whether a glyph on the screen
// blinks (blinking on, a cell not blank with the blink bit), and the
// screen as its blink's hidden phase shows it, every blinking cell blank.
bool ShowsBlinkingGlyph(const ScreenModel& screen);
void BlankBlinkingCells(ScreenModel& screen);

}  // namespace snm
