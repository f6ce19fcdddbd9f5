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
// What the first test menu says about saved games set aside because their
// questions changed (setup.h); later menus say nothing. The terminal's
// program deals with the question files before the game starts and hands
// over the notice. The browser's folder is given the page's question files
// at every start: its saved games are noted against the folder's list just
// before the first menu, so that a visit writes nothing before the title's
// hall of fame.
struct FirstMenu {
  std::string notice;
  bool noteSavedGamesAgainstTheList = false;
};
int runProgram(const std::string& firstArgument, RunState& rs, FirstMenu firstMenu);

// One start of the program on the installed display: the console in its
// start-up state, runProgram, and the display brought up to date at the end.
// Returns the exit code; a stop by ProgramExit leaves its line (if any) in
// message. The terminal's main and the browser's both run the game this way.
int runSession(const std::string& firstArgument, std::string& message,
               const FirstMenu& firstMenu = {});

void installBreakHandler();
void restoreBreakHandler();

}  // namespace snm
