// The browser's reset of its folder, made by the game itself so that every
// file stands as the game would have written it.
#include "folder_lock.h"
#include "halloffame.h"
#include "mainloop.h"
#include "setup.h"

namespace snm {

void resetGameFolder() {
  FileLock lock;
  takeFolderLock(lock, HofLockNotice);
  deleteSavedGames();
  writeQuestionList();
  writeBlankHallOfFame();
}

}  // namespace snm
