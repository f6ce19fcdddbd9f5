// What the program may write to a terminal, checked byte by byte: plain
// text, valid UTF-8 without C1 characters, carriage return, line feed, the
// bell, and only the escape sequences the program itself sends:
//   CSI n;n...m                colours and blink (SGR)
//   CSI n;nH  CSI nA  CSI nB  CSI nC  CSI nG
//                              cursor position, up, down, right, column
//   CSI 5n                     the status query after an intro frame
//   CSI K  CSI 2J              erase the rest of a row, the whole screen
//   CSI r  CSI 1;25r           the scroll region (reset, the 25 rows)
//   CSI ?7h/l  CSI ?25h/l  CSI ?1049h/l   auto-wrap, cursor, alternate screen
//   CSI ?1h/l  ESC =  ESC >    the keypad's application mode (smkx, rmkx)
//   CSI ?1036s/h/l/r           Meta sends ESC: saved, set, reset, restored
//   CSI 8;n;nt                 the window size request
//   OSC 12;#aaaaaa ST  OSC 112 ST   the cursor's colour, and its own back
//   CSI n SP q  (n 0..6)       the cursor's shape (DECSCUSR)
//   DCS $ q SP q ST            the cursor shape query at the start (DECRQSS)
// Shared by the end-to-end tests and the terminal writer's fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace e2e {

inline bool IsDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits separated by semicolons, or nothing.
inline bool IsParameterList(const std::string& s) {
  for (char c : s)
    if ((c < '0' || c > '9') && c != ';') return false;
  return true;
}

// The length of the program's own escape sequence at raw[at] (an ESC), or 0
// when it is none of them.
inline size_t OwnSequenceLength(const std::string& raw, size_t at) {
  static const std::string ShapeQuery = "\x1bP$q q\x1b\\";
  if (raw.compare(at, ShapeQuery.size(), ShapeQuery) == 0) return ShapeQuery.size();
  for (const std::string own : {"\x1b=", "\x1b>", "\x1b]12;#aaaaaa\x1b\\", "\x1b]112\x1b\\"})
    if (raw.compare(at, own.size(), own) == 0) return own.size();
  if (at + 1 >= raw.size() || raw[at + 1] != '[') return 0;
  if (at + 4 < raw.size() && raw[at + 2] >= '0' && raw[at + 2] <= '6' && raw[at + 3] == ' ' && raw[at + 4] == 'q')
    return 5;
  size_t i = at + 2;
  const bool privateMode = i < raw.size() && raw[i] == '?';
  if (privateMode) ++i;
  const size_t parametersStart = i;
  while (i < raw.size() && ((raw[i] >= '0' && raw[i] <= '9') || raw[i] == ';')) ++i;
  if (i >= raw.size()) return 0;
  const std::string parameters = raw.substr(parametersStart, i - parametersStart);
  const char final = raw[i];
  bool own = false;
  if (privateMode) {
    own = ((final == 'h' || final == 'l') &&
           (parameters == "1" || parameters == "7" || parameters == "25" || parameters == "1049" ||
            parameters == "1036")) ||
          ((final == 's' || final == 'r') && parameters == "1036");
  } else {
    switch (final) {
      case 'm': own = IsParameterList(parameters); break;
      case 'H': own = IsParameterList(parameters); break;
      case 'A':
      case 'B':
      case 'C': own = parameters.empty() || IsDigits(parameters); break;
      case 'n': own = parameters == "5"; break;
      case 'G': own = IsDigits(parameters); break;
      case 'K': own = parameters.empty(); break;
      case 'J': own = parameters == "2"; break;
      case 'r': own = parameters.empty() || parameters == "1;25"; break;
      case 't': {
        int rows = 0, columns = 0;
        char end = 0;
        own = std::sscanf(parameters.c_str(), "8;%d;%d%c", &rows, &columns, &end) == 2 && rows > 0 && columns > 0;
        break;
      }
      default: own = false;
    }
  }
  return own ? i + 1 - at : 0;
}

// The length of a valid UTF-8 character at raw[at] in shortest form, with its
// code point, or 0.
inline size_t Utf8Length(const std::string& raw, size_t at, uint32_t& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(raw[i]); };
  const unsigned char lead = byte(at);
  size_t length;
  uint32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > raw.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(at + k) & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

inline std::string Around(const std::string& raw, size_t at) {
  std::string shown;
  for (size_t i = at >= 8 ? at - 8 : 0; i < raw.size() && i < at + 16; ++i) {
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
  }
  return "byte " + std::to_string(at) + " of " + std::to_string(raw.size()) + ": ..." + shown + "...";
}

// Empty when every byte is the program's own; else where the first foreign
// one stands.
inline std::string FirstForeignByte(const std::string& raw) {
  size_t i = 0;
  while (i < raw.size()) {
    const unsigned char b = static_cast<unsigned char>(raw[i]);
    if (b == 0x1B) {
      const size_t n = OwnSequenceLength(raw, i);
      if (n == 0) return "an escape sequence the program does not send, " + Around(raw, i);
      i += n;
    } else if (b == '\r' || b == '\n' || b == '\a') {
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      return "a control byte, " + Around(raw, i);
    } else if (b < 0x80) {
      ++i;
    } else {
      uint32_t codePoint = 0;
      const size_t n = Utf8Length(raw, i, codePoint);
      if (n == 0) return "no valid UTF-8, " + Around(raw, i);
      if (codePoint >= 0x80 && codePoint <= 0x9F) return "a C1 control in UTF-8, " + Around(raw, i);
      i += n;
    }
  }
  return "";
}

}  // namespace e2e
