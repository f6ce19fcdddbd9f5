// The game folder: the one folder that holds every file of the game. It is
// chosen once at start and made the current directory, so that every other
// file service names plain files in it and every rule about them (letter
// case, sizes, the lock, whole-file rewrites) holds wherever the game runs.
//
// The rule: the current folder when it holds a question file (Pur*.tes, in
// any letter case), so that a folder set up by hand keeps working as it is;
// otherwise the player's own folder, $XDG_DATA_HOME/sinometer (or
// ~/.local/share/sinometer), created on first use and given the installed
// question files that it lacks.
#pragma once

#include <string>

namespace snm {

// The name of the player's own folder inside the data home.
inline constexpr const char* UserFolderName = "sinometer";

// The largest installed question file that is copied into the player's
// folder; the largest shipped one has 112428 bytes.
inline constexpr unsigned long long InstalledQuestionFileMaxBytes = 1 << 20;

// True when the folder holds an ordinary file whose name, in any letter
// case, is "Pur", anything, ".tes". A folder that cannot be read holds none.
bool HoldsQuestionFile(const std::string& folder);

// The player's own folder: $XDG_DATA_HOME/sinometer, or
// $HOME/.local/share/sinometer when XDG_DATA_HOME is unset, empty or not an
// absolute path (a relative one is no base folder); the password database's
// home when HOME is unset, empty or not an absolute path either. Empty when
// no home is known.
std::string UserGameFolder();

// Where the installed question files are: beside the program, at the path
// from its folder to the question folder of an install (so a staged or moved
// install works), else the install's folder compiled in. Empty when neither
// holds a question file.
std::string InstalledQuestionFolder();

struct GameFolder {
  std::string path;      // absolute; empty when no home is known
  bool current = false;  // the current folder, used as it is
};

// The folder the rule picks now, touching nothing.
GameFolder ChooseGameFolder();

// Applies the rule: when the current folder does not hold a question file,
// creates the player's folder (and its missing parents), copies in each
// installed question file it lacks, of up to InstalledQuestionFileMaxBytes
// (matched in any letter case; whatever is
// there under the name, a file changed or not, a link that leads nowhere, a
// folder, is kept) and makes it the current directory.
// Any failure stops the program with the run-time error of the step.
void EnterGameFolder();

}  // namespace snm
