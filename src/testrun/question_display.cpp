// Numbering a question and writing it word-wrapped at WrapColumn.
#include <string>

#include "colors.h"
#include "console.h"
#include "testrun.h"

namespace snm {

uint8_t charAt(const std::string& s, int i) {
  if (i >= 1 && static_cast<size_t>(i) <= s.size()) return static_cast<uint8_t>(s[i - 1]);
  WriteText("Error in peek, index out of range");
  NewLine();
  return NoCharacter;
}

void showQuestion(RunState& rs) {
  SetTextColor(LightMagenta);
  ++rs.questionNo;
  WriteNumber(rs.questionNo);
  WriteText(". ");
  SetTextColor(White);

  std::string& rest = rs.currentLine;
  while (rest.size() > static_cast<size_t>(WrapColumn)) {
    // The row ends with the last blank at or before the wrap column, the
    // blank included: blanks move to the end of a row and are never dropped.
    int p = WrapColumn;
    while (p >= 1 && charAt(rest, p) != ' ') --p;
    // No blank in the first 70 characters: the word is broken after its
    // 70th character, so every piece is written and the wrap always ends.
    if (p == 0) p = WrapColumn;
    for (int i = 1; i <= p; ++i) WriteChar(charAt(rest, i));
    rest.erase(0, static_cast<size_t>(p));
    NewLine();
  }
  WriteText(rest);
  WriteChar(' ');
}

}  // namespace snm
