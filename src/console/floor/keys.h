// PC keys: a key as the keyboard delivers it, the characters of a few keys
// and the scan codes of the keys that arrive as the character 0 and a code.
#pragma once

#include <cstdint>

namespace snm {

// A key as the keyboard delivers it: a character (ch != 0), or for a key
// without a character (ch == 0) the two characters 0 and the scan code,
// which is 0 itself for ScanForeignCharacter.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool extended() const { return ch == 0; }
  bool operator==(const Key&) const = default;
};

constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyCtrlBackspace = 127;
constexpr uint8_t KeyCtrlC = 3;
constexpr uint8_t KeyCtrlZ = 26;

constexpr uint8_t ScanShiftTab = 15;
constexpr uint8_t ScanF1 = 59;  // F1..F10 are 59..68
constexpr uint8_t ScanF10 = 68;
constexpr uint8_t ScanHome = 71;
constexpr uint8_t ScanUp = 72;
constexpr uint8_t ScanPgUp = 73;
constexpr uint8_t ScanLeft = 75;
constexpr uint8_t ScanCenter = 76;  // keypad 5
constexpr uint8_t ScanCtrlCenter = 143;  // Ctrl and keypad 5
constexpr uint8_t ScanRight = 77;
constexpr uint8_t ScanEnd = 79;
constexpr uint8_t ScanDown = 80;
constexpr uint8_t ScanPgDn = 81;
constexpr uint8_t ScanInsert = 82;
constexpr uint8_t ScanDelete = 83;
constexpr uint8_t ScanF11 = 133;
constexpr uint8_t ScanF12 = 134;
constexpr uint8_t ScanAlt1 = 120;  // Alt-1..Alt-9, Alt-0 are 120..129
constexpr uint8_t ScanShiftF1 = 84;  // Shift-F1..F10 are 84..93
constexpr uint8_t ScanCtrlF1 = 94;   // Ctrl-F1..F10 are 94..103
constexpr uint8_t ScanAltF1 = 104;   // Alt-F1..F10 are 104..113
// A character typed that code page 437 lacks (the euro sign, an emoji):
// on a PC every key is a key, so it counts at a prompt that takes any key,
// and since no prompt wants the character 0 it is never stored or taken for
// an answer.
constexpr uint8_t ScanForeignCharacter = 0;

}  // namespace snm
