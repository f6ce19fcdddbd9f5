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

}  // namespace snm
