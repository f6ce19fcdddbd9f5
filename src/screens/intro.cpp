// The fire intro: heat values written straight into the attribute bytes of
// an 80 x 50 text screen whose 16 colours have been turned into a fire
// palette, with the product line on top, until a key is pressed.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console.h"
#include "screen_text.h"
#include "screens.h"

namespace snm {

namespace {

// The value the whole field starts with; the borders keep it for ever.
constexpr uint8_t FillHeat = 63;

// The fire proper: the sweep stands on rows 2..49 and columns 1..79 and
// writes the row above it. Rows 48 and 49 of columns 0..80 are the fuel.
constexpr int SweepFirstRow = 2;
constexpr int SweepLastRow = 49;
constexpr int SweepFirstColumn = 1;
constexpr int SweepLastColumn = 79;
constexpr int FuelUpperRow = 48;
constexpr int FuelLowerRow = 49;
constexpr int FuelFirstColumn = 0;
constexpr int FuelLastColumn = 80;

// One colour register of the fire palette, components of 6 bits.
struct FireColor {
  int colorRegister;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// Entries 0..15 go to the registers the standard text mode shows the 16
// text colours through (ColorRegister); entry 16 goes to register 64, which
// no text colour shows.
constexpr FireColor FirePalette[17] = {
    {0, 0, 0, 0},      {1, 0, 5, 3},      {2, 0, 6, 7},      {3, 0, 7, 9},
    {4, 0, 8, 11},     {5, 0, 9, 12},     {20, 63, 13, 0},   {7, 60, 4, 4},
    {56, 63, 58, 21},  {57, 63, 59, 0},   {58, 63, 60, 0},   {59, 63, 60, 0},
    {60, 63, 61, 30},  {61, 63, 55, 42},  {62, 63, 60, 55},  {63, 63, 63, 63},
    {64, 0, 0, 0},
};

constexpr int ProductLineColumn = 23;
constexpr int IntroCentreColumn = 43;  // the product line's middle
constexpr std::string_view ProductLineText = "Sinometer v2.69B - Will YOU burn in Hell?";
constexpr std::string_view IntroCreditText = "A purity test by the Sinometer developers";

// The two top lines with their leading blanks, built once: a frame allocates
// nothing.
const std::string& productLine() {
  static const std::string line =
      std::string(ProductLineColumn - 1, ' ') + std::string(ProductLineText);
  return line;
}

const std::string& introCreditLine() {
  static const std::string line =
      std::string(CentredColumn(IntroCreditText, IntroCentreColumn) - 1, ' ') +
      std::string(IntroCreditText);
  return line;
}

// Fresh fuel 1..255 for one fuel row, from x = 0 upward.
void refuelRow(Fire& fire, int y) {
  for (int x = FuelFirstColumn; x <= FuelLastColumn; ++x)
    heatAt(fire, x, y) = static_cast<uint8_t>(Random(255) + 1);
}

}  // namespace

void setFirePalette() {
  for (const FireColor& entry : FirePalette)
    SetColorRegister(entry.colorRegister, entry.red, entry.green, entry.blue);
}

void fireStep(Fire& fire) {
  for (int y = SweepFirstRow; y <= SweepLastRow; ++y) {
    // Row y still holds what the previous frame (or the last refuelling)
    // left there: the sweep on row y writes only row y - 1, and row y is
    // replaced from row y + 1. So copying the row before its sweep gives
    // every cell the value it holds when the sweep stands on it, and keeps
    // the screen stores out of the sweep, whose reads would otherwise have
    // to be repeated after each byte stored.
    PokeAttributes(y, SweepFirstColumn, &heatAt(fire, SweepFirstColumn, y),
                   SweepLastColumn - SweepFirstColumn + 1, HeatRows);
    for (int x = SweepFirstColumn; x <= SweepLastColumn; ++x) {
      // The eight neighbours, the cell itself left out; at most 8 * 255.
      const uint16_t sum = static_cast<uint16_t>(
          heatAt(fire, x + 1, y) + heatAt(fire, x - 1, y) + heatAt(fire, x, y - 1) +
          heatAt(fire, x, y + 1) + heatAt(fire, x - 1, y - 1) + heatAt(fire, x + 1, y + 1) +
          heatAt(fire, x + 1, y - 1) + heatAt(fire, x - 1, y + 1));
      // The cooled value rises one row, written in place: the cell to the
      // right reads it as its upper left neighbour. A sum below 8 wraps to
      // 255, modulo 256.
      heatAt(fire, x, y - 1) = static_cast<uint8_t>(sum / 8 - 1);
    }
  }
  // 162 random numbers a frame: all of row 49 first, then row 48.
  refuelRow(fire, FuelLowerRow);
  refuelRow(fire, FuelUpperRow);
}

void startIntro(Fire& fire) {
  SetVideoMode(TextVideoMode);
  SetVideoMode(IntroVideoMode);
  setFirePalette();
  // Attribute bit 7 becomes the bright background bit, so heat values of
  // 128 and more show as the bright half of the palette.
  SetBlinking(false);

  std::fill(std::begin(fire.heat), std::end(fire.heat), FillHeat);
  // Row 48 keeps the fill value until the first frame refuels it.
  refuelRow(fire, FuelLowerRow);
}

void drawIntroFrame(Fire& fire) {
  fireStep(fire);
  GotoXY(1, 1);
  WriteText(productLine());
  NewLine();
  WriteText(introCreditLine());
  NewLine();
}

void playIntro() {
  Fire fire;
  playIntro(fire);
}

void playIntro(Fire& fire) {
  startIntro(fire);
  // At least one frame is drawn before the keyboard is asked; the key that
  // ends the intro is taken whole and never reaches the next screen.
  for (;;) {
    drawIntroFrame(fire);
    PresentFrame();
    if (DropWaitingKey()) break;
  }

  // Back to 25 rows, the standard colours and blinking, cleared.
  SetVideoMode(TextVideoMode);
}

}  // namespace snm
