// The lock that games sharing a folder take turns through. Another holder is
// played by a second open of the lock file: the kernel's lock belongs to the
// open file, so it conflicts within one process as between two.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "files.h"
#include "memory_console.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::StopOf;
using testing::WriteFileBytes;

// Whether someone else could take the lock now.
bool FreeForOthers(const std::string& name) {
  // Opened without O_CREAT, so the probe never makes the lock file itself; a missing file counts
  // as not free.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes a held lock answer at once instead of waiting. A lock won here goes with the
  // close below, so asking leaves nothing held.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// Storage of the folder's own with a lock across the games that share it,
// as the browser's tabs share theirs: what the file lock asks of it.
class StorageLockDisplay : public MemoryDisplay {
 public:
  // The call is noted even when it is refused, so a test can tell a refused lock from one never
  // asked for.
  bool tryLockStorage(const std::string& name) override {
    calls.push_back("lock " + name);
    return !heldElsewhere;
  }
  void unlockStorage(const std::string& name) override { calls.push_back("unlock " + name); }
  void refreshFolder() override {
    MemoryDisplay::refreshFolder();
    calls.push_back("refresh");
  }
  bool heldElsewhere = false;
  std::vector<std::string> calls;
};

TEST(ConsoleLock, TheStoragesLockIsTakenAfterTheFileLockAndTheFolderLookedAtUnderIt) {
  ScopedTempDir dir;
  // Declared before the locks, the display is destroyed after them and can still take the unlock
  // call a FileLock makes when it goes out of scope.
  StorageLockDisplay display;
  {
    FileLock lock;
    ASSERT_TRUE(TryLockFile(lock, "game.lock"));
    EXPECT_EQ(display.calls, (std::vector<std::string>{"lock game.lock", "refresh"}));
    UnlockFile(lock);
    // The second release must add no call: lock, refresh and unlock make three, and the destructor
    // at the end of the block leaves it at three.
    UnlockFile(lock);
    EXPECT_EQ(display.calls.back(), "unlock game.lock");
    EXPECT_EQ(display.calls.size(), 3u) << "released once";
  }
  EXPECT_EQ(display.calls.size(), 3u) << "nothing left to release";

  // Held by another game: no lock, no look, the file lock free again.
  display.calls.clear();
  display.heldElsewhere = true;
  FileLock refused;
  // A refused storage lock was never held, so no unlock follows it. The file lock taken just
  // before must be given back, or this game would block the others while not playing its turn.
  EXPECT_FALSE(TryLockFile(refused, "game.lock"));
  EXPECT_EQ(display.calls, (std::vector<std::string>{"lock game.lock"}));
  EXPECT_EQ(refused.fd, -1);
  EXPECT_TRUE(FreeForOthers("game.lock"));

  // A stop passing through releases both.
  display.calls.clear();
  display.heldElsewhere = false;
  try {
    FileLock held;
    ASSERT_TRUE(TryLockFile(held, "game.lock"));
    // Unwinding destroys held before the handler is entered, so the checks after the catch see the
    // locks as the destructor left them.
    throw ProgramExit{1, ""};
  } catch (const ProgramExit&) {
  }
  EXPECT_EQ(display.calls.back(), "unlock game.lock");
  EXPECT_TRUE(FreeForOthers("game.lock"));
}

TEST(ConsoleLock, ALockIsTakenHeldAndReleased) {
  ScopedTempDir dir;
  FileLock lock;
  ASSERT_TRUE(TryLockFile(lock, "game.lock"));
  // fd doubles as the mark of ownership: 0 or more while the lock is held, -1 otherwise.
  EXPECT_GE(lock.fd, 0);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"game.lock"}) << "made when missing";
  EXPECT_EQ(ReadFileBytes("game.lock"), "");
  EXPECT_FALSE(FreeForOthers("game.lock"));
  UnlockFile(lock);
  EXPECT_EQ(lock.fd, -1);
  EXPECT_TRUE(FreeForOthers("game.lock"));
  UnlockFile(lock);  // twice is harmless
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"game.lock"}) << "the lock file stays";
}

// A lock whose file is removed or replaced while it is held no longer keeps
// anyone out: the holder sees it before it writes, and the next try locks
// the file now under the name.
TEST(ConsoleLock, ALockWhoseFileWentOrWasReplacedNoLongerHolds) {
  struct Case {
    const char* what;
    bool removed, replaced;
  };
  const Case cases[] = {{"left as it is", false, false},
                        {"removed", true, false},
                        {"replaced by another ordinary file", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    FileLock lock;
    ASSERT_TRUE(TryLockFile(lock, "purity.hof.lock"));
    if (c.removed) std::filesystem::remove("purity.hof.lock");
    if (c.replaced) {
      WriteFileBytes("new.lock", "");
      std::filesystem::rename("new.lock", "purity.hof.lock");
    }
    const bool intact = !c.removed && !c.replaced;
    EXPECT_EQ(LockStillHolds(lock), intact);
    // Another game opens the name and locks what it finds there.
    FileLock other;
    EXPECT_EQ(TryLockFile(other, "purity.hof.lock"), !intact);
    if (!intact) {
      EXPECT_TRUE(LockStillHolds(other));
    }
    UnlockFile(lock);
    EXPECT_FALSE(LockStillHolds(lock)) << "none is held";
  }
}

TEST(ConsoleLock, ALockHeldElsewhereIsBusyUntilItsHolderLetsGo) {
  ScopedTempDir dir;
  WriteFileBytes("game.lock", "kept");
  int other = ::open("game.lock", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  // Each try answers at once: the waiting, and what is shown meanwhile, are
  // the caller's.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A new FileLock for each try shows that a refusal leaves no descriptor behind in it, and that
    // repeated tries do not disturb the holder.
    FileLock lock;
    EXPECT_FALSE(TryLockFile(lock, "game.lock")) << "try " << attempt;
    EXPECT_EQ(lock.fd, -1) << "try " << attempt;
  }
  ::close(other);
  FileLock lock;
  EXPECT_TRUE(TryLockFile(lock, "game.lock")) << "free again once the holder lets go";
  EXPECT_EQ(ReadFileBytes("game.lock"), "kept") << "an existing lock file is only opened";
}

TEST(ConsoleLock, AStopPassingThroughReleasesTheLock) {
  ScopedTempDir dir;
  try {
    FileLock lock;
    ASSERT_TRUE(TryLockFile(lock, "game.lock"));
    // RunError leaves by throwing ProgramExit, so no UnlockFile call is reached and the release
    // rests on the destructor of lock alone.
    RunError(ErrDiskWrite, "cannot write x: disk full");
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, ErrDiskWrite);
  }
  EXPECT_TRUE(FreeForOthers("game.lock"));
}

TEST(ConsoleLock, TheLockFileIsFoundWhateverItsLetterCase) {
  ScopedTempDir dir;
  WriteFileBytes("GAME.LOCK", "");
  FileLock lock;
  ASSERT_TRUE(TryLockFile(lock, "game.lock"));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"GAME.LOCK"});
  // The probe opens the exact name on disk, which shows that the lock asked for as game.lock sits
  // on GAME.LOCK.
  EXPECT_FALSE(FreeForOthers("GAME.LOCK"));
}

TEST(ConsoleLock, ALockFileThatCannotBeOpenedStopsTheProgram) {
  ScopedTempDir dir;
  std::filesystem::create_directory("game.lock");
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {{"game.lock", ErrAccessDenied}, {"missing/game.lock", ErrFileNotFound}};
  for (const Case& c : cases) {
    // Declared outside the try, so its fd can still be checked after the stop.
    FileLock lock;
    try {
      TryLockFile(lock, c.name);
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, c.code) << c.name << ": " << e.message;
      // rfind starting at 0 can match only at the very beginning, so this checks the prefix and
      // leaves the system's own reason after it open.
      EXPECT_EQ(
          e.message.rfind(
              "Runtime error " + std::to_string(c.code) + ": cannot lock " + c.name + ": ", 0),
          0u)
          << e.message;
    }
    EXPECT_EQ(lock.fd, -1) << c.name;
  }
}

TEST(ConsoleLock, ALinkOrAnythingButAnOrdinaryFileInItsPlaceStopsWith5AndMakesNothing) {
  // The process id in the name keeps test runs going on at the same time from sharing the outside
  // file.
  const std::filesystem::path outside =
      std::filesystem::temp_directory_path() / ("snm-lock-outside-" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    void (*plant)(const std::string& outside);
    bool outsideExists;  // the link's target is a file of its own
  };
  const Case cases[] = {
      {"a link to a file that does not exist",
       [](const std::string& to) { ::symlink(to.c_str(), "game.lock"); }, false},
      {"a link to a file outside the folder",
       [](const std::string& to) {
         WriteFileBytes(to, "theirs");
         ::symlink(to.c_str(), "game.lock");
       },
       true},
      {"a FIFO", [](const std::string&) { ::mkfifo("game.lock", 0644); }, false},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    std::filesystem::remove(outside);
    c.plant(outside.string());
    // Listed after planting and before the lock attempt, so the later comparison covers only what
    // TryLockFile did.
    const std::vector<std::string> before = FolderNames();
    FileLock lock;
    const ProgramExit stop = StopOf([&] { TryLockFile(lock, "game.lock"); });
    EXPECT_EQ(stop.code, ErrAccessDenied) << c.what;
    EXPECT_EQ(stop.message, "Runtime error 5: cannot lock game.lock: access denied (not an ordinary file)")
        << c.what;
    EXPECT_EQ(lock.fd, -1) << c.what;
    EXPECT_EQ(FolderNames(), before) << c.what << ": nothing made in the folder";
    // symlink_status does not follow links, so even a dangling link at the outside path would
    // count as something made there.
    if (c.outsideExists)
      EXPECT_EQ(ReadFileBytes(outside.string()), "theirs") << c.what;
    else
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside)))
          << c.what << ": nothing made outside it";
    std::filesystem::remove(outside);
  }
}

}  // namespace
}  // namespace snm
