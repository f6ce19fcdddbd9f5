#pragma once

#include <cstdint>
#include <string>

#include "runstate.h"

namespace snm {

// The program: test runs one after another until the viewer is left with
// "Q", then the exit screen. Ends by returning 0, or by ProgramExit. The
// main loop owns the one RunState of the program.
int runProgram(const std::string& firstArgument);
// The same on a run state that the caller lends and reads afterwards (the
// tests); it is left as the last run left it.
int runProgram(const std::string& firstArgument, RunState& rs);

void installBreakHandler();
void restoreBreakHandler();

}  // namespace snm
