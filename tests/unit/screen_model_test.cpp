// The screen model's rules on attributes and blanks: what an attribute
// says, and the blink's hidden phase that a back end blinking the text
// itself draws.
#include "screen_model.h"

#include <gtest/gtest.h>

namespace snm {
namespace {

// The low four bits are the foreground and the next three the background; the top bit is blink or
// a brighter background. So 0x9E is 14 on 1 blinking, or with blinking off 14 on 9 (1 + 8).
TEST(ScreenModel, AnAttributeSaysItsColoursAndWhetherItBlinks) {
  struct Case {
    uint8_t attr;
    bool blinkEnabled;
    int foreground, background;
    bool blinks;
  } cases[] = {
      {0x07, true, 7, 0, false},   {0x1E, true, 14, 1, false},
      {0x9E, true, 14, 1, true},   {0x9E, false, 14, 9, false},
      {0xF0, true, 0, 7, true},    {0xF0, false, 0, 15, false},
  };
  for (const Case& c : cases) {
    // The cast makes the attribute print as a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(::testing::Message() << "attr " << int(c.attr) << " blinking " << c.blinkEnabled);
    EXPECT_EQ(ForegroundOf(c.attr), c.foreground);
    EXPECT_EQ(BackgroundOf(c.attr, c.blinkEnabled), c.background);
    EXPECT_EQ(BlinksIn(c.attr, c.blinkEnabled), c.blinks);
  }
}

TEST(ScreenModel, OnlyAGlyphThatShowsBlinksAndItsHiddenPhaseIsBlank) {
  struct Case {
    const char* name;
    Cell cell;
    bool blinkEnabled;
    bool blinking;
  } cases[] = {
      {"a letter with the blink bit", {'A', 0x8E}, true, true},
      {"a letter without it", {'A', 0x0E}, true, false},
      {"blinking switched off", {'A', 0x8E}, false, false},
      {"a blank with the blink bit", {' ', 0x8E}, true, false},
      {"the null character with it", {0, 0x8E}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel screen;
    screen.blinkEnabled = c.blinkEnabled;
    // The last cell of the last row, so a scan that stops a row or column short fails.
    screen.cells[NormalRows - 1][ScreenColumns - 1] = c.cell;
    EXPECT_EQ(ShowsBlinkingGlyph(screen), c.blinking);
    BlankBlinkingCells(screen);
    const Cell hidden = screen.cells[NormalRows - 1][ScreenColumns - 1];
    // The attribute stays, so the cell keeps its background while the glyph is hidden.
    EXPECT_EQ(hidden.attr, c.cell.attr);
    // The blink bit alone decides here, even with blinkEnabled false: 'A' with 0x8E becomes a
    // space in both cases.
    EXPECT_EQ(hidden.ch, (c.cell.attr & BlinkBit) ? ' ' : c.cell.ch);
    EXPECT_FALSE(ShowsBlinkingGlyph(screen));
  }
}

}  // namespace
}  // namespace snm
