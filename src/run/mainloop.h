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
// The question files of earlier editions are dealt with just before the
// first test menu, under the folder's lock (setup.h), and that menu says in
// one line which saved games were set aside; later menus say nothing. The
// terminal's program names its installed question folder, whose files
// replace untouched earlier copies; the browser's folder, given the page's
// files at every start, has its saved games noted against its list.
struct FirstMenu {
  std::string shippedQuestions;  // "" for none
  bool noteSavedGamesAgainstTheList = false;
  std::string notice;            // what the menu says, worked out from the above
};
int runProgram(const std::string& firstArgument, RunState& rs, FirstMenu firstMenu);

// The game folder as a first visit finds it, for the browser's reset of
// the scores and saved games it keeps: under the folder's lock, a blank
// hall of fame, the question list of the question files now in the folder,
// and no saved game, set aside or not. A run going on meanwhile loses
// nothing: its next entry finds a hall of fame, and a save it makes later
// is kept and offered.
void resetGameFolder();

// One start of the program on the installed display: the console in its
// start-up state, runProgram, and the display brought up to date at the end.
// Returns the exit code; a stop by ProgramExit leaves its line (if any) in
// message. The terminal's main and the browser's both run the game this way.
int runSession(const std::string& firstArgument, std::string& message,
               const FirstMenu& firstMenu = {});

}  // namespace snm
