/*
 * Turns PC colours and RGB values into the numbers a terminal is sent. WireColor is the hub: it
 * packs the bytes for true colour and otherwise searches a palette by distance. WireOfPc feeds it
 * the fixed table, ResolveTextColors the model's registers. Nothing here keeps state between
 * calls.
 */
#include "terminal_colors.h"

#include <string_view>

namespace snm {

const uint8_t PcColorRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Null becomes an empty view, since a string_view must not be built from null. COLORTERM is
// matched whole and wins over TERM, which is only searched.
ColorDepth DetectColorDepth(const char* colorterm, const char* term) {
  std::string_view ct = colorterm ? colorterm : "";
  std::string_view t = term ? term : "";
  if (ct == "truecolor" || ct == "24bit") return ColorDepth::TrueColor;
  if (t.find("256color") != std::string_view::npos) return ColorDepth::Indexed256;
  return ColorDepth::Ansi16;
}

// Blue and red trade places, green and bright stay: 6 gives 3, 12 gives 9.
int AnsiOfPcColor(int pc) {
  // PC bits: 1 blue, 2 green, 4 red, 8 bright; ANSI bits: 1 red, 2 green, 4 blue.
  return ((pc & 1) << 2) | (pc & 2) | ((pc >> 2) & 1) | (pc & 8);
}

namespace {

// Squared, as only the order counts; at most 195075, far below the 1 << 30 the searches start
// from.
int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// The xterm palette's entries 16..255.
void Xterm256Rgb(int index, int& r, int& g, int& b) {
  static constexpr int CubeLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    r = g = b = 8 + 10 * (index - 232);
    return;
  }
  // The cube counts in base 6, red highest: index 196 gives 180, so levels 5, 0, 0, pure red.
  int i = index - 16;
  r = CubeLevels[i / 36];
  g = CubeLevels[(i / 6) % 6];
  b = CubeLevels[i % 6];
}

}  // namespace

int Nearest256(uint8_t r, uint8_t g, uint8_t b) {
  int best = 16, bestDistance = 1 << 30;
  for (int i = 16; i < 256; ++i) {
    int pr, pg, pb;
    Xterm256Rgb(i, pr, pg, pb);
    int d = Distance(r, g, b, pr, pg, pb);
    // Strictly less, so the lower index wins a tie.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

int NearestPc16(uint8_t r, uint8_t g, uint8_t b) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    int d = Distance(r, g, b, PcColorRgb[i][0], PcColorRgb[i][1], PcColorRgb[i][2]);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

uint32_t WireColor(ColorDepth depth, uint8_t r, uint8_t g, uint8_t b) {
  switch (depth) {
    case ColorDepth::TrueColor:
      return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    case ColorDepth::Indexed256:
      return static_cast<uint32_t>(Nearest256(r, g, b));
    case ColorDepth::Ansi16:
      break;
  }
  return static_cast<uint32_t>(NearestPc16(r, g, b));
}

uint32_t WireOfPc(ColorDepth depth, int pc) {
  return WireColor(depth, PcColorRgb[pc][0], PcColorRgb[pc][1], PcColorRgb[pc][2]);
}

void ResolveTextColors(ColorDepth depth, const ScreenModel& screen, uint32_t colors[16]) {
  for (int i = 0; i < 16; ++i) {
    // Register levels 0, 21, 42 and 63 scale to 0x00, 0x55, 0xAA and 0xFF, the levels of
    // PcColorRgb.
    const uint8_t* reg = screen.registers[ColorRegister(i)];
    colors[i] = WireColor(depth, Scale6To8(reg[0]), Scale6To8(reg[1]), Scale6To8(reg[2]));
  }
}

}  // namespace snm
