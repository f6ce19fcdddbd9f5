// The intro's fire as a picture, for a display that can show pixels (the
// browser's canvas laid over its terminal): one pixel per half cell of the
// terminal's half-block rendering, of the same model rows in the same
// colours, so that the terminal itself is left only the two text lines.
// Pure: it reads the model and fills the picture.
#pragma once

#include <cstdint>

#include "screen_model.h"

namespace snm {

struct FirePicture {
  static constexpr int Width = ScreenColumns;
  static constexpr int MaxHeight = 2 * NormalRows;
  // The terminal rows (0-based) the picture covers, from firstRow on, two
  // pixel rows to a terminal row; height is 2 * terminalRows.
  int firstRow = 0;
  int terminalRows = 0;
  int height = 0;
  // Width x height pixels, row by row, as red, green, blue and an opaque alpha.
  uint8_t rgba[Width * MaxHeight * 4] = {};
};

// Paints the fire of a model in the intro's 50-row mode as a terminal of
// terminalRows rows (fewer than 50) shows it in half blocks. False, with
// the picture left as it was, for a model in any other mode.
bool PaintFirePicture(const ScreenModel& screen, int terminalRows, FirePicture& picture);

}  // namespace snm
