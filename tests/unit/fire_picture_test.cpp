// The fire's picture against the terminal's half-block rendering of the
// same model: the writer's bytes read back through libvterm, each terminal
// cell's two halves compared with the picture's two pixels under it.
#include <gtest/gtest.h>

#include <string>

#include "fire_picture.h"
#include "terminal_writer.h"
#include "vterm_emulator.h"

namespace snm {
namespace {

using namespace test;

// The intro's screen: 50 rows, a pattern of every background colour, text
// in the two top rows, and registers that are not the standard ones.
ScreenModel FireModel(bool blinkEnabled) {
  ScreenModel m;
  ResetScreen(m);
  m.rows = IntroRows;
  m.blinkEnabled = blinkEnabled;
  m.colorsChanged = true;
  for (int row = 2; row < IntroRows; ++row)
    for (int col = 0; col < ScreenColumns; ++col)
      m.cells[row][col] = Cell{' ', static_cast<uint8_t>(((col * 7 + row * 3) % 16) << 4 | (row % 16))};
  const std::string line = "Sinometer";
  for (size_t i = 0; i < line.size(); ++i) m.cells[0][22 + i] = Cell{static_cast<uint8_t>(line[i]), 14};
  // Some registers as the intro sets them.
  for (int i = 0; i < 16; ++i)
    SetColorRegister(m, ColorRegister(i), static_cast<uint8_t>(63 - i * 4), static_cast<uint8_t>(i * 3),
                     static_cast<uint8_t>((i * 11) % 64));
  return m;
}

Rgb PixelAt(const FirePicture& p, int x, int y) {
  const uint8_t* px = p.rgba + (y * FirePicture::Width + x) * 4;
  return Rgb{px[0], px[1], px[2]};
}

TEST(FirePicture, ShowsTheRowsAndColoursOfTheHalfBlockCells) {
  struct Case {
    int terminalRows;
    bool blinkEnabled;
  };
  for (const Case& k : {Case{25, false}, Case{26, false}, Case{30, false}, Case{25, true}}) {
    SCOPED_TRACE(std::to_string(k.terminalRows) + " rows, blinking " + (k.blinkEnabled ? "on" : "off"));
    ScreenModel m = FireModel(k.blinkEnabled);
    TerminalWriter w;
    ResetTerminalWriter(w, TerminalCaps{ColorDepth::TrueColor, k.terminalRows, ScreenColumns});
    std::string out;
    UpdateTerminal(w, m, out);
    Emulator e(k.terminalRows, ScreenColumns);
    e.feed(out);

    FirePicture p;
    ASSERT_TRUE(PaintFirePicture(m, k.terminalRows, p));
    // Every terminal row below the two text lines that the rendering fills,
    // and no other.
    const int fireRows = (k.terminalRows < 26 ? k.terminalRows : 26) - 2;
    EXPECT_EQ(p.firstRow, 2);
    EXPECT_EQ(p.terminalRows, fireRows);
    EXPECT_EQ(p.height, 2 * fireRows);
    for (int t = p.firstRow; t < p.firstRow + p.terminalRows; ++t)
      for (int c = 0; c < ScreenColumns; ++c) {
        Halves h = HalvesOf(e.cell(t, c));
        ASSERT_TRUE(h.ok) << "terminal row " << t << " column " << c;
        const int y = 2 * (t - p.firstRow);
        ASSERT_EQ(Describe(PixelAt(p, c, y)), Describe(h.upper)) << "terminal row " << t << " column " << c;
        ASSERT_EQ(Describe(PixelAt(p, c, y + 1)), Describe(h.lower)) << "terminal row " << t << " column " << c;
        ASSERT_EQ(p.rgba[(y * FirePicture::Width + c) * 4 + 3], 255);
      }
  }
}

TEST(FirePicture, OnlyTheFiftyRowModeHasOne) {
  ScreenModel m;
  ResetScreen(m);
  FirePicture p;
  p.height = 7;
  EXPECT_FALSE(PaintFirePicture(m, 25, p));
  EXPECT_EQ(p.height, 7);
  // A terminal of 50 rows shows the fire as cells of its own.
  m = FireModel(false);
  EXPECT_FALSE(PaintFirePicture(m, 50, p));
}

}  // namespace
}  // namespace snm
