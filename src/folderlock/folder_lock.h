// The one lock of the game folder: every write of the hall of fame and of a
// saved game, and the removal of a resumed one, is made in turn with the
// other games in the folder, under the kernel's lock on one file beside the
// hall of fame.
#pragma once

#include <string>

#include "files.h"

namespace snm {

// The lock file, empty, made at the first write and kept.
inline const char* const FolderLockName = "purity.hof.lock";
// A write holds the lock for milliseconds; a wait longer than this is said
// on the bottom row.
constexpr int LockNoticeAfterMs = 500;
// How often the lock is tried again while another game holds it.
constexpr int LockRetryMs = 20;
// The notices, by what the game waits to write.
inline const char* const HofLockNotice =
    "Waiting for another game to finish writing the hall of fame ...";
inline const char* const SavedGameLockNotice =
    "Waiting for another game to finish writing the saved game ...";

// Takes the folder's lock, waiting for as long as another game holds it: a
// held lock always means a live writer, since the kernel ends a lock with
// its holder. Once the wait has lasted LockNoticeAfterMs, the notice stands
// on the bottom row in light grey until the lock is had; then the row is as
// it was. Keys typed meanwhile stay queued for the game; a Ctrl-C among them
// ends the program with 255, as it does at the exit screen.
void takeFolderLock(FileLock& lock, const std::string& notice);

// Asked before each write under the folder's lock: true while the lock taken
// still holds (LockStillHolds). When the lock file was removed or replaced
// meanwhile, another game may have locked the new one and be writing: the
// lock is given up and taken again on the file now under the name, waiting
// as takeFolderLock waits, and false says that what was read under the old
// lock is to be read again before anything is written.
bool confirmFolderLock(FileLock& lock, const std::string& notice);

}  // namespace snm
