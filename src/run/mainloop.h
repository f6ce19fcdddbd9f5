#pragma once

#include <cstdint>
#include <string>

namespace snm {

// The program: test runs one after another until the viewer is left with
// "Q", then the exit screen. Ends by returning 0, or by ProgramExit.
int runProgram(const std::string& firstArgument);

void installBreakHandler();
void restoreBreakHandler();

}  // namespace snm
