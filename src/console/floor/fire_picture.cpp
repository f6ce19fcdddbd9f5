/*
 * Converts cell backgrounds to RGBA pixels, two pixel rows for each terminal row that
 * HalfBlockUpperRow maps to the fire, with colours taken from the screen's registers. The picture
 * is touched only after the mode check passes, and its position and height are set last, from the
 * rows painted.
 */
#include "fire_picture.h"

#include "half_blocks.h"
#include "terminal_colors.h"

namespace snm {

bool PaintFirePicture(const ScreenModel& screen, int terminalRows, FirePicture& picture) {
  if (!UsesHalfBlocks(screen.rows, terminalRows)) return false;
  // The 16 colours through the registers, as the writer resolves them in
  // 24-bit colour; the fire's cells are blanks, so only backgrounds show.
  uint8_t colors[16][3];
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) colors[i][k] = Scale6To8(screen.registers[ColorRegister(i)][k]);

  int first = -1, rows = 0;
  for (int row = 0; row < terminalRows; ++row) {
    const int upper = HalfBlockUpperRow(row, terminalRows);
    if (upper < 0) continue;
    if (first < 0) first = row;
    // Another pair of pixel rows must fit the buffer. On 26 terminal rows, rows 2..25 give 24
    // pairs, a height of 48.
    if (2 * (rows + 1) > FirePicture::MaxHeight) break;
    for (int half = 0; half < 2; ++half) {
      const Cell* cells = screen.cells[upper + half];
      uint8_t* pixel = picture.rgba + (2 * rows + half) * FirePicture::Width * 4;
      for (int c = 0; c < FirePicture::Width; ++c, pixel += 4) {
        const uint8_t* rgb = colors[BackgroundOf(cells[c].attr, screen.blinkEnabled)];
        pixel[0] = rgb[0];
        pixel[1] = rgb[1];
        pixel[2] = rgb[2];
        pixel[3] = 255;
      }
    }
    ++rows;
  }
  picture.firstRow = first < 0 ? 0 : first;
  picture.terminalRows = rows;
  picture.height = 2 * rows;
  return true;
}

}  // namespace snm
