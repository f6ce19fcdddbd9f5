#include "printable.h"

#include <cstdint>

namespace snm {

namespace {

void appendEscaped(std::string& out, uint32_t value) {
  static const char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[(value >> 4) & 15];
  out += hex[value & 15];
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The length of the valid UTF-8 character at text[i] and its code point, or
// 0 when the byte there starts none (a stray continuation byte, an overlong
// form, a surrogate, a value past U+10FFFF, a character cut off).
size_t characterAt(const std::string& text, size_t i, uint32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(i);
  size_t length;
  uint32_t min;
  if (b0 < 0x80) {
    code = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string printableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t code = 0;
    const size_t length = characterAt(text, i, code);
    if (length == 0) {
      appendEscaped(out, static_cast<uint8_t>(text[i]));
      ++i;
    } else if (IsControl(code)) {
      appendEscaped(out, code);
      i += length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::vector<std::string> wrappedAtBlanks(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;  // a break's blanks
    if (at >= text.size()) break;
    if (text.size() - at <= width) {
      lines.push_back(text.substr(at));
      break;
    }
    // The last blank that leaves the line within the width, or none.
    size_t end = text.rfind(' ', at + width);
    if (end == std::string::npos || end <= at) end = at + width;
    size_t kept = end;
    while (kept > at && text[kept - 1] == ' ') --kept;
    lines.push_back(text.substr(at, kept - at));
    at = end;
  }
  return lines;
}

}  // namespace snm
