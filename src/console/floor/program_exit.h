// Ending the program from anywhere in it.
#pragma once

#include <string>

namespace snm {

// Thrown to end the program with an exit code; main restores the terminal,
// prints the message (if any) on the normal screen and exits with the code.
struct ProgramExit {
  int code;
  std::string message;
};

// Ctrl-C (or Ctrl-Break) where the program has no handler for it: "^C" on
// the normal screen, then a line end, and exit code 255. The alternate
// screen is thrown away, so it is written on the screen the player goes
// back to.
inline ProgramExit BreakExit() { return ProgramExit{255, "^C"}; }

}  // namespace snm
