// The fire intro on the in-memory console: the palette and its registers,
// what each frame paints into the attribute bytes, the heat field's borders
// and fuel, the key that ends it, and the screen it leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "keys.h"
#include "memory_console.h"
#include "screens.h"

namespace snm {
namespace {

constexpr int HeatCells = HeatColumns * HeatRows;

// An intro frame as the screen history kept it, with the heat field beside.
struct Frame {
  const ScreenModel& screen;
  const std::array<uint8_t, HeatCells>& heat;
  uint8_t heatAt(int x, int y) const { return heat[HeatRows * x + y]; }
  uint8_t attrAt(int row, int column) const { return screen.cells[row][column].attr; }
};

// The screen history at every intro frame, and a copy of the heat field as
// each was kept; the intro plays on the fire lent to it here.
class FrameRecorder : public MemoryDisplay {
 public:
  FrameRecorder() {
    keepScreens({ShownScreen::At::IntroFrame});
    atScreen = [this](size_t) { std::memcpy(heats.emplace_back().data(), fire.heat, HeatCells); };
  }
  size_t frameCount() const { return screens.size(); }
  Frame frame(size_t k) const { return Frame{screens.at(k).screen, heats.at(k)}; }
  Fire fire;

 private:
  std::deque<std::array<uint8_t, HeatCells>> heats;
};

// The fuel values the fixed-seed generator hands out from the start, read
// without disturbing its sequence for the intro.
std::vector<int> FuelSequence(int count) {
  ResetRandom();
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(Random(255) + 1);
  ResetRandom();
  return values;
}

constexpr int FuelPerRow = 81;  // x = 0..80

struct Rgb {
  uint8_t red, green, blue;
};

// The intro's colour for each text colour 0..15.
const Rgb FireColors[16] = {
    {0, 0, 0},    {0, 5, 3},    {0, 6, 7},    {0, 7, 9},    {0, 8, 11},   {0, 9, 12},
    {63, 13, 0},  {60, 4, 4},   {63, 58, 21}, {63, 59, 0},  {63, 60, 0},  {63, 60, 0},
    {63, 61, 30}, {63, 55, 42}, {63, 60, 55}, {63, 63, 63},
};

void ExpectRegister(const ScreenModel& screen, int reg, Rgb rgb) {
  EXPECT_EQ(screen.registers[reg][0], rgb.red) << "register " << reg;
  EXPECT_EQ(screen.registers[reg][1], rgb.green) << "register " << reg;
  EXPECT_EQ(screen.registers[reg][2], rgb.blue) << "register " << reg;
}

TEST(IntroPalette, TextColoursMapToTheStandardRegisters) {
  const int expected[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int color = 0; color < 16; ++color)
    EXPECT_EQ(ColorRegister(color), expected[color]) << "colour " << color;
}

TEST(IntroPalette, TheFirePaletteGoesToTheRegistersOfTheTextColoursAndRegister64) {
  MemoryDisplay display;
  uint8_t before[256][3];
  std::memcpy(before, Screen().registers, sizeof before);
  setFirePalette();

  bool touched[256] = {};
  for (int color = 0; color < 16; ++color) {
    ExpectRegister(Screen(), ColorRegister(color), FireColors[color]);
    touched[ColorRegister(color)] = true;
  }
  ExpectRegister(Screen(), 64, {0, 0, 0});
  touched[64] = true;
  for (int reg = 0; reg < 256; ++reg) {
    if (touched[reg]) continue;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(Screen().registers[reg][k], before[reg][k]) << "register " << reg;
  }
  // Register 6 is no text colour's in the standard mode: brown is register 20.
  EXPECT_NE(Screen().registers[20][0], before[20][0]);
}

TEST(Intro, TheFirstFramePaintsTheFillValueExceptTheFirstFuelRow) {
  FrameRecorder display;
  const std::vector<int> fuel = FuelSequence(3 * FuelPerRow);
  display.type("k");
  playIntro(display.fire);
  ASSERT_EQ(display.frameCount(), 1u);
  const Frame f = display.frame(0);

  EXPECT_EQ(f.screen.rows, IntroRows);
  EXPECT_FALSE(f.screen.blinkEnabled);
  for (int y = 2; y <= 49; ++y) {
    for (int x = 1; x <= 79; ++x) {
      SCOPED_TRACE("row " + std::to_string(y) + " column " + std::to_string(x));
      if (y == 49) {
        EXPECT_EQ(f.attrAt(y, x), fuel[x]);
      } else {
        EXPECT_EQ(f.attrAt(y, x), 63);
        EXPECT_EQ(f.attrAt(y, x) >> 4, 3) << "background colour";
      }
      EXPECT_EQ(f.screen.cells[y][x].ch, ' ');
    }
  }
  // Then 162 new fuel values: all of row 49 first, then row 48, from x = 0.
  for (int x = 0; x <= 80; ++x) {
    EXPECT_EQ(f.heatAt(x, 49), fuel[FuelPerRow + x]) << "x " << x;
    EXPECT_EQ(f.heatAt(x, 48), fuel[2 * FuelPerRow + x]) << "x " << x;
  }
}

TEST(Intro, TheSweepWritesInPlaceSoTheNextCellReadsTheNewValue) {
  FrameRecorder display;
  display.type("k");
  playIntro(display.fire);
  ASSERT_EQ(display.frameCount(), 1u);
  const Frame f = display.frame(0);
  // In the first frame rows 1..46 are computed from fill values alone. At
  // x = 1 all eight neighbours are 63 (the upper left one is the border):
  // 504 div 8 - 1 = 62. Further right the upper left neighbour already holds
  // its new value, at most 62: 503 div 8 - 1 = 61.
  for (int y = 1; y <= 46; ++y) {
    EXPECT_EQ(f.heatAt(1, y), 62) << "row " << y;
    for (int x = 2; x <= 79; ++x) EXPECT_EQ(f.heatAt(x, y), 61) << "row " << y << " x " << x;
  }
}

TEST(Intro, EachFramePaintsWhatTheFieldHeldBeforeIt) {
  FrameRecorder display;
  display.holdKeysForPolls(5);
  display.type("k");
  playIntro(display.fire);
  ASSERT_EQ(display.frameCount(), 6u);
  for (size_t k = 1; k < display.frameCount(); ++k) {
    const Frame before = display.frame(k - 1);
    const Frame now = display.frame(k);
    for (int y = 2; y <= 49; ++y)
      for (int x = 1; x <= 79; ++x)
        ASSERT_EQ(now.attrAt(y, x), before.heatAt(x, y))
            << "frame " << k + 1 << " row " << y << " column " << x;
  }
}

TEST(Intro, TheBordersKeepTheFillValueAndTheUnpaintedCellsTheirAttribute) {
  FrameRecorder display;
  display.holdKeysForPolls(7);
  display.type("k");
  playIntro(display.fire);
  ASSERT_EQ(display.frameCount(), 8u);
  for (size_t k = 0; k < display.frameCount(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    const Frame f = display.frame(k);
    for (int x = 0; x < HeatColumns; ++x) {
      EXPECT_EQ(f.heatAt(x, 50), 63) << "row 50, x " << x;
      EXPECT_EQ(f.heatAt(x, 0), 63) << "row 0, x " << x;
    }
    for (int y = 0; y <= 47; ++y) {
      EXPECT_EQ(f.heatAt(0, y), 63) << "column 0, y " << y;
      EXPECT_EQ(f.heatAt(80, y), 63) << "column 80, y " << y;
      EXPECT_EQ(f.heatAt(81, y), 63) << "column 81, y " << y;
    }
    // Screen column 0 is never painted: it keeps the blanks of attribute 7.
    for (int y = 0; y < IntroRows; ++y) EXPECT_EQ(f.screen.cells[y][0], (Cell{' ', 7})) << "row " << y;
    // Neither are the two text rows beyond their text.
    for (int y = 0; y <= 1; ++y)
      for (int x = 64; x < ScreenColumns; ++x)
        EXPECT_EQ(f.screen.cells[y][x], (Cell{' ', 7})) << "row " << y << " column " << x;
  }
}

TEST(Intro, TheTwoTopLinesAreWrittenAtEveryFrameInTheCurrentColour) {
  FrameRecorder display;
  SetTextColor(LightRed);
  display.holdKeysForPolls(2);
  display.type("k");
  playIntro(display.fire);
  ASSERT_EQ(display.frameCount(), 3u);
  const std::string product = "Sinometer v2.69B - Will YOU burn in Hell?";
  for (size_t k = 0; k < display.frameCount(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k + 1));
    const Frame f = display.frame(k);
    for (int x = 0; x < ScreenColumns; ++x) {
      const bool inText = x >= 22 && x < 22 + static_cast<int>(product.size());
      EXPECT_EQ(f.screen.cells[0][x].ch, inText ? product[x - 22] : ' ') << "column " << x;
      if (x < 22 + static_cast<int>(product.size())) {
        EXPECT_EQ(f.attrAt(0, x), LightRed) << "column " << x;
      }
    }
    // The credit line: centred on about column 43, in the current colour.
    int first = 0, last = 0;
    for (int x = 0; x < ScreenColumns; ++x) {
      if (f.screen.cells[1][x].ch == ' ') continue;
      if (first == 0) first = x + 1;
      last = x + 1;
      EXPECT_EQ(f.attrAt(1, x), LightRed) << "column " << x + 1;
    }
    ASSERT_GT(first, 0) << "no credit line";
    EXPECT_NEAR((first + last) / 2.0, 43.0, 1.0);
    EXPECT_EQ(f.screen.cursorX, 1);
    EXPECT_EQ(f.screen.cursorY, 3);
    for (int color = 0; color < 16; ++color)
      ExpectRegister(f.screen, ColorRegister(color), FireColors[color]);
  }
}

TEST(Intro, AKeyWaitingBeforeTheIntroEndsItAfterTheFirstFrameAndIsConsumed) {
  FrameRecorder display;
  display.type("x");
  playIntro(display.fire);
  EXPECT_EQ(display.frames, 1);
  EXPECT_EQ(display.keysLeft(), 0u);
  EXPECT_FALSE(DropWaitingKey());
  // The next screen waits for a key of its own.
  EXPECT_THROW(ReadKey(), ScriptExhausted);
}

TEST(Intro, AnArrowKeyEndsTheIntroAndLeavesNothingBehind) {
  FrameRecorder display;
  display.holdKeysForPolls(3);
  display.extendedKey(ScanUp);
  playIntro(display.fire);
  EXPECT_EQ(display.frames, 4);
  EXPECT_EQ(display.keysLeft(), 0u);
  EXPECT_EQ(display.delayedMs, 0) << "the intro never pauses itself: the display paces its frames";
  EXPECT_FALSE(DropWaitingKey());
  EXPECT_THROW(ReadKey(), ScriptExhausted);
}

TEST(Intro, AfterwardsTheScreenIsOrdinaryTextCleared) {
  FrameRecorder display;
  uint8_t standard[256][3];
  std::memcpy(standard, Screen().registers, sizeof standard);
  SetTextColor(Green);
  display.holdKeysForPolls(2);
  display.type("k");
  playIntro(display.fire);

  const ScreenModel& s = Screen();
  EXPECT_EQ(s.rows, NormalRows);
  EXPECT_TRUE(s.blinkEnabled);
  EXPECT_EQ(std::memcmp(s.registers, standard, sizeof standard), 0) << "standard registers";
  for (int y = 0; y < IntroRows; ++y)
    for (int x = 0; x < ScreenColumns; ++x)
      ASSERT_EQ(s.cells[y][x], (Cell{' ', 7})) << "row " << y << " column " << x;
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  // The intro sets no colour of its own: the next screen finds the one it had.
  EXPECT_EQ(s.attr, Green);
}

TEST(Intro, ALaterIntroContinuesTheRandomSequence) {
  FrameRecorder display;
  const std::vector<int> fuel = FuelSequence(4 * FuelPerRow);
  display.type("ab");
  playIntro(display.fire);
  playIntro(display.fire);
  ASSERT_EQ(display.frameCount(), 2u);
  // The first intro drew 81 values for its first fuel and 162 in its frame;
  // the second one's first fuel row follows on.
  const Frame f = display.frame(1);
  for (int x = 1; x <= 79; ++x) EXPECT_EQ(f.attrAt(49, x), fuel[3 * FuelPerRow + x]) << "x " << x;
}

}  // namespace
}  // namespace snm
