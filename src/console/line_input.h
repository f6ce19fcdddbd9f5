// A line typed at the keyboard, echoed and edited on the console's screen.
#pragma once

#include <cstddef>
#include <string>

namespace snm {

struct Console;

// At most this many characters are held while a line is typed, as the
// system's line input allows; ReadLine then keeps the first maxLength.
constexpr size_t MaxHeldLineLength = 126;

// ReadLine (console.h) on a given console.
std::string ReadLine(Console& console, int maxLength);

}  // namespace snm
