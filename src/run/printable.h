// Lines printed outside the game's screen (the help, the start's errors, the
// report a run ends with) name folders, whose names may hold any byte: none
// of them may reach the terminal as a control.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace snm {

// The text decoded as UTF-8: valid characters stay as they are ("ś" too),
// while the C0 and C1 controls (U+0000-U+001F, U+007F-U+009F) show as \x
// and their number in two hex digits (U+009B as \x9b), and each byte that
// is no part of a valid UTF-8 character as \x and the byte (a lone 9B as
// \x9b).
std::string printableText(const std::string& text);

// The text in lines of at most width characters (bytes), broken at blanks,
// which the break takes; a word longer than a whole line is cut where the
// line ends. Every line holds something: an empty text gives none.
std::vector<std::string> wrappedAtBlanks(const std::string& text, size_t width);

}  // namespace snm
