// Code page 437: every byte has a glyph of its own, none is a control code,
// and typed characters come back to their bytes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cp437.h"

namespace snm {
namespace {

char32_t DecodeUtf8(std::string_view s) {
  unsigned char b0 = static_cast<unsigned char>(s[0]);
  if (s.size() == 1) return b0;
  char32_t c = b0 & (s.size() == 2 ? 0x1F : 0x0F);
  for (size_t i = 1; i < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return c;
}

TEST(TerminalCp437, EveryByteShowsAsAPrintableCharacterOfItsOwn) {
  std::map<char32_t, int> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t c = Cp437ToUnicode[b];
    EXPECT_EQ(DecodeUtf8(Cp437Utf8(static_cast<uint8_t>(b))), c) << "byte " << b;
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c <= 0x9F)) << "byte " << b << " would be a control code";
    if (b == 0) continue;  // byte 0 shows as a blank, like byte 32
    EXPECT_EQ(seen.count(c), 0u) << "bytes " << seen[c] << " and " << b << " look the same";
    seen[c] = b;
  }
  EXPECT_EQ(Cp437ToUnicode[0], U' ');
}

TEST(TerminalCp437, KnownGlyphsOfThePcCharacterSet) {
  const std::pair<int, char32_t> known[] = {
      {1, 0x263A},    {3, 0x2665},    {27, 0x2190},   {31, 0x25BC},   {'A', U'A'},    {127, 0x2302},
      {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xC4, 0x2500},
      {0xC9, 0x2554}, {0xDB, 0x2588}, {0xDC, 0x2584}, {0xDF, 0x2580}, {0xE1, 0x00DF}, {0xE3, 0x03C0},
      {0xF8, 0x00B0}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& [byte, glyph] : known)
    EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode[byte]), static_cast<uint32_t>(glyph)) << "byte " << byte;
}

TEST(TerminalCp437, TypedCharactersComeBackToTheirBytesButNeverToControls) {
  // The house of byte 127 is a character too: a terminal's DEL key sends
  // the byte 127 itself, never its glyph.
  for (int b = 127; b < 256; ++b) EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode[b]), b) << "byte " << b;
  for (int b = 32; b < 127; ++b) EXPECT_EQ(UnicodeToCp437(static_cast<char32_t>(b)), b) << "byte " << b;
  for (int b = 1; b < 32; ++b) EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode[b]), -1) << "glyph of byte " << b;
  EXPECT_EQ(UnicodeToCp437(0x20AC), -1);  // the euro sign is not in code page 437
  EXPECT_EQ(UnicodeToCp437(0x1B), -1);
}

}  // namespace
}  // namespace snm
