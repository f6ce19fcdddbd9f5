#include "line_input.h"

namespace snm {

bool TypeIntoLine(std::string& line, ScreenModel& screen, Key k) {
  if (k.extended()) return false;  // cursor and function keys do not edit here
  if (k.ch == KeyEnter) return true;
  if (k.ch == KeyBackspace) {
    if (!line.empty()) {
      line.pop_back();
      EraseTypedCharacter(screen);
    }
  } else if (k.ch == KeyEscape) {
    while (!line.empty()) {
      line.pop_back();
      EraseTypedCharacter(screen);
    }
  } else if (k.ch >= 32) {
    if (line.size() < MaxHeldLineLength) {
      line.push_back(static_cast<char>(k.ch));
      PutChar(screen, k.ch);
    }
  }
  return false;
}

}  // namespace snm
