// Numbers as the console writes them.
#pragma once

#include <string>

namespace snm {

// The text WriteReal writes: the exact binary value cut after the last digit
// shown and rounded half up from the dropped remainder, so 57.125 gives
// "57.13" (printf's "%.2f" would give 57.12); blanks before it up to the
// width.
std::string FormatReal(double value, int width, int decimals);

}  // namespace snm
