#include "folder_lock.h"

#include <chrono>

#include "colors.h"
#include "console.h"

namespace snm {

void takeFolderLock(FileLock& lock, const std::string& notice) {
  if (TryLockFile(lock, FolderLockName)) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point noticeDue = Clock::now() + std::chrono::milliseconds(LockNoticeAfterMs);
  bool shown = false;
  KeptRow under;
  do {
    if (!shown && Clock::now() >= noticeDue) {
      under = KeepRow(NormalRows);
      GotoXY(1, NormalRows);
      SetTextColor(LightGray);
      WriteText(notice.substr(0, ScreenColumns - 1));
      shown = true;
    }
    // Each try waits its turn in full, keys or not.
    const Clock::time_point nextTry = Clock::now() + std::chrono::milliseconds(LockRetryMs);
    for (Clock::time_point now = Clock::now(); now < nextTry; now = Clock::now()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTry - now);
      if (AwaitKeys(static_cast<int>(left.count()) + 1)) BreakProgram();
    }
  } while (!TryLockFile(lock, FolderLockName));
  if (shown) {
    PutRowBack(under);
    PresentScreen();
  }
}

bool confirmFolderLock(FileLock& lock, const std::string& notice) {
  if (LockStillHolds(lock)) return true;
  UnlockFile(lock);
  takeFolderLock(lock, notice);
  return false;
}

}  // namespace snm
