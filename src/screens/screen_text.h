// Placing a line of text on its row by leading blanks, as every screen of the
// game does.
#pragma once

#include <string>
#include <string_view>

#include "console.h"

namespace snm {

// The column a text starts at when it is centred on the given column (a text
// of even length sits half a column to the right).
constexpr int CentredColumn(std::string_view text, int centre) {
  return centre - (static_cast<int>(text.size()) - 1) / 2;
}

// Writes the text preceded by blanks so that it starts at the column.
inline void WriteAtColumn(std::string_view text, int column) {
  WriteText(std::string(text), column - 1 + static_cast<int>(text.size()));
}

}  // namespace snm
