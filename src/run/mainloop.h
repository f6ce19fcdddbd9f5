#pragma once

#include <cstdint>
#include <string>

namespace snm {

// The program: test runs one after another until the viewer is left with
// "Q", then the exit screen. Ends by returning 0, or by ProgramExit.
int runProgram(const std::string& firstArgument);

void installBreakHandler();
void restoreBreakHandler();

// The hall-of-fame table key of a test size: "1" for 100 ... "6" for 1500.
uint8_t tableKeyOf(int testSize);

}  // namespace snm
