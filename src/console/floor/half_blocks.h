// The half-block rendering of the intro's 50-row mode on a terminal of
// fewer than 50 rows: model rows 0 and 1 (the intro's two text lines) keep a
// terminal row each, and the fire's rows from 2 on are drawn two to a
// terminal row with half blocks (whichever of the upper and lower half
// block, the full block and the blank needs the fewest changes of the pen),
// which takes 26 terminal rows. A terminal of 25 rows, the size the game
// asks for, gives up the fire's top pair, model rows 2 and 3: they are
// almost always at the palette's dark end, while the bottom pair, the fuel
// where the flames are born, is the hot base the eye looks at. Where the
// font has no half blocks (the Linux console), each terminal row shows its
// lower model row only, as blanks and full blocks.
#pragma once

#include <cstdint>

#include "ansi_writer.h"
#include "screen_model.h"

namespace snm {

// The model rows drawn one to a terminal row: the intro's two text lines.
constexpr int HalfBlockTextRows = 2;
// The terminal rows the whole rendering takes: 26.
constexpr int HalfBlockTerminalRows = HalfBlockTextRows + (IntroRows - HalfBlockTextRows) / 2;

// Whether a model of modelRows rows is drawn with half blocks on a terminal
// of terminalRows rows.
inline bool UsesHalfBlocks(int modelRows, int terminalRows) {
  return modelRows == IntroRows && terminalRows < IntroRows;
}

// The model row (0-based) whose colour fills the upper half of a terminal
// row (0-based) of the rendering on a terminal of terminalRows rows, the
// next model row filling the lower half; -1 for a row that shows no fire
// (the text rows, the rows below the fire on a taller terminal). On 25 rows
// terminal rows 2..24 show model rows 4..49; on 26 and more, rows 2..25
// show model rows 2..49.
inline int HalfBlockUpperRow(int terminalRow, int terminalRows) {
  const int shownRows = terminalRows < HalfBlockTerminalRows ? terminalRows : HalfBlockTerminalRows;
  if (terminalRow < HalfBlockTextRows || terminalRow >= shownRows) return -1;
  const int pairsGivenUp = HalfBlockTerminalRows - shownRows;
  return HalfBlockTextRows + 2 * (pairsGivenUp + terminalRow - HalfBlockTextRows);
}

// The terminal row (0-based) on which the cursor of a model row stands: the
// row that shows that model row; in a pair of fire rows that gives way, the
// first row of the fire.
inline int HalfBlockTerminalRow(int modelRow, int terminalRows) {
  if (modelRow < HalfBlockTextRows) return modelRow;
  const int first = HalfBlockUpperRow(HalfBlockTextRows, terminalRows);
  return modelRow < first ? HalfBlockTextRows : HalfBlockTextRows + (modelRow - first) / 2;
}

// Of the upper half block, the lower half block, a full block and a blank,
// the one that shows the upper colour above the lower with the fewest
// changes of the pen; sets the pen for it.
inline uint8_t ChooseHalfBlock(AnsiWriter& ansi, uint32_t upper, uint32_t lower) {
  const AnsiState& pen = ansi.state;
  int blinkOff = pen.penBlink ? 1 : 0;  // a drawn glyph must not blink
  if (upper == lower) {
    int blankCost = pen.penBg != upper;
    int fullCost = (pen.penFg != upper) + blinkOff;
    if (fullCost < blankCost) {
      ansi.setPen(upper, AnyColor, true, false);
      return FullBlock;
    }
    ansi.setPen(AnyColor, upper, false, false);
    return Blank;
  }
  int upperCost = (pen.penFg != upper) + (pen.penBg != lower);
  int lowerCost = (pen.penFg != lower) + (pen.penBg != upper);
  if (lowerCost < upperCost) {
    ansi.setPen(lower, upper, true, false);
    return LowerHalfBlock;
  }
  ansi.setPen(upper, lower, true, false);
  return UpperHalfBlock;
}

}  // namespace snm
