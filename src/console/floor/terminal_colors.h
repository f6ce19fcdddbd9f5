// The terminal's colours: how many it has, and the colour it is sent for
// each of the PC's, as near as its palette comes.
#pragma once

#include <cstdint>

#include "screen_model.h"

namespace snm {

enum class ColorDepth { Ansi16, Indexed256, TrueColor };

// COLORTERM "truecolor" or "24bit" gives 24-bit colour, a TERM naming
// "256color" 256 colours, anything else (either may be null) the 16 ANSI
// colours.
ColorDepth DetectColorDepth(const char* colorterm, const char* term);

// The colours of the PC's 16 text colours with the standard registers.
extern const uint8_t PcColorRgb[16][3];
// A 6-bit colour register component as 8 bits.
constexpr uint8_t Scale6To8(uint8_t c) { return static_cast<uint8_t>((c * 255 + 31) / 63); }
// The ANSI number 0..15 of a PC colour 0..15 (blue and red swap places).
int AnsiOfPcColor(int pc);
// The nearest colour of the xterm 256-colour palette, taken from entries
// 16..255 (the colour cube and the grey ramp), whose values do not depend on
// the terminal's theme.
int Nearest256(uint8_t r, uint8_t g, uint8_t b);
// The nearest of the 16 PC colours.
int NearestPc16(uint8_t r, uint8_t g, uint8_t b);

// A colour as the depth sends it: 0xRRGGBB, an index of the 256-colour
// palette, or a PC colour 0..15 (which the 16 ANSI colours stand for).
uint32_t WireColor(ColorDepth depth, uint8_t r, uint8_t g, uint8_t b);
// A PC colour 0..15 with the standard registers, as the depth sends it.
uint32_t WireOfPc(ColorDepth depth, int pc);
// The text colours 0..15 as the depth sends them, resolved through the
// model's colour registers.
void ResolveTextColors(ColorDepth depth, const ScreenModel& screen, uint32_t colors[16]);

}  // namespace snm
