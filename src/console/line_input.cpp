#include "line_input.h"

#include "console.h"
#include "keys.h"

namespace snm {

std::string ReadLine(Console& console, int maxLength) {
  ScreenModel& screen = console.screen;
  std::string line;
  for (;;) {
    Key k = NextWholeKey(console);
    if (k.extended()) continue;  // cursor and function keys do not edit here
    if (k.ch == KeyEnter) break;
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
  }
  CheckBreak(console);
  NewLine(screen);
  if (maxLength >= 0 && line.size() > static_cast<size_t>(maxLength)) line.resize(maxLength);
  return line;
}

}  // namespace snm
