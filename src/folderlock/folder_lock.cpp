/*
 * Polls for the folder's lock, showing a notice only on a long wait, and retakes a lock that no
 * longer holds.
 */
#include "folder_lock.h"

#include <cstdint>

#include "colors.h"
#include "console.h"

namespace snm {

void takeFolderLock(FileLock& lock, const std::string& notice) {
  if (TryLockFile(lock, FolderLockName)) return;
  const int64_t noticeDue = NowMs() + LockNoticeAfterMs;
  bool shown = false;
  KeptRow under;
  do {
    // Drawn once: a second KeepRow would save the notice itself as the row to put back.
    if (!shown && NowMs() >= noticeDue) {
      under = KeepRow(NormalRows);
      GotoXY(1, NormalRows);
      SetTextColor(LightGray);
      WriteText(notice.substr(0, ScreenColumns - 1));
      shown = true;
    }
    // Each try waits its turn in full, keys or not.
    if (PauseKeepingKeys(LockRetryMs)) BreakProgram();
  } while (!TryLockFile(lock, FolderLockName));
  if (shown) {
    PutRowBack(under);
    PresentScreen();
  }
}

// The lock is held on either return; false sends recordHofEntry's loop round to read the file
// again.
bool confirmFolderLock(FileLock& lock, const std::string& notice) {
  if (LockStillHolds(lock)) return true;
  UnlockFile(lock);
  takeFolderLock(lock, notice);
  return false;
}

}  // namespace snm
