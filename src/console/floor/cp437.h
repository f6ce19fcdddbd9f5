// Code page 437, the character set of the PC text screen, and its mapping to
// Unicode: every byte of a cell is shown through this table, so no byte from
// a question file or a name can reach the terminal as a control code.
#pragma once

#include <cstdint>
#include <string_view>

namespace snm {

// The Unicode character each CP437 byte shows: bytes 1..31 and 127 as their
// glyphs (1 is U+263A, 27 U+2190, 127 U+2302), byte 0 as a blank.
extern const char32_t Cp437ToUnicode[256];

// The UTF-8 bytes of a CP437 byte's glyph (one to three bytes).
std::string_view Cp437Utf8(uint8_t byte);

// The CP437 byte for a character typed at a UTF-8 terminal, or -1 when code
// page 437 has none. Only the bytes 127..255 are reverse-mapped: a typed
// character never turns into a control byte (U+2190 is not ESC), while the
// house of byte 127 is a character like any other (a terminal's DEL key
// sends the byte itself, which is Backspace).
int UnicodeToCp437(char32_t character);

// The block characters: the upper and the lower half of a cell, and the
// whole cell.
constexpr uint8_t UpperHalfBlock = 223;  // U+2580
constexpr uint8_t LowerHalfBlock = 220;  // U+2584
constexpr uint8_t FullBlock = 219;       // U+2588

// The capital of a letter a..z; every other byte as it is (the system's
// upper case leaves the accented letters alone).
inline uint8_t UpperCase(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch - 'a' + 'A');
  return ch;
}

}  // namespace snm
