// A line typed at the keyboard, echoed and edited on the screen model: the
// rule for one key at a time, so that the console's ReadLine only waits for
// the keys.
#pragma once

#include <cstddef>
#include <string>

#include "keys.h"
#include "screen_model.h"

namespace snm {

// At most this many characters are held while a line is typed, as the
// system's line input allows; ReadLine then keeps the first maxLength.
constexpr size_t MaxHeldLineLength = 126;

// Applies one key to the line being typed and echoes it on the model:
// Backspace erases the last character, Escape the whole line, a character
// from the space up is added (while fewer than MaxHeldLineLength are held);
// cursor and function keys do not edit. Returns true for Enter, which ends
// the line and is not echoed.
bool TypeIntoLine(std::string& line, ScreenModel& screen, Key k);

}  // namespace snm
