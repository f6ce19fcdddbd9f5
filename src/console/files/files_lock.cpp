// The lock of a file of the folder: the kernel's on the file, and the
// storage's across the games that share it.
#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files_internal.h"

namespace snm {

FileLock::~FileLock() { UnlockFile(*this); }

namespace {

// Whether the open lock file is the file of that name, still linked.
bool LockFileIsStill(const std::string& name, int fd) {
  struct stat byName, byFd;
  return ::fstat(fd, &byFd) == 0 && byFd.st_nlink > 0 && ::lstat(name.c_str(), &byName) == 0 &&
         byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// How often a lock had on a lock file that meanwhile lost its name is tried
// again on the file now under the name, before the try counts as a lock
// held by another game (the caller's wait then tries again).
constexpr int LockFileTries = 3;

}  // namespace

bool TryLockFile(FileLock& lock, const std::string& name) {
  if (lock.fd >= 0) return true;
  lock.name = name;
  for (int attempt = 0;; ++attempt) {
    // Opened for reading only: the lock needs no more, so a lock file made
    // by another user serves everyone who can read it. Without blocking, so
    // that a FIFO in its place cannot hang the open.
    // Never through a link, which could make a file outside the folder.
    const std::string onDisk = ResolveName(name);
    int fd = ::open(onDisk.c_str(),
                    O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
      if (errno == ELOOP) NotAnOrdinaryFile("lock", name);
      RunErrorFromErrno(errno, "lock", name);
    }
    // A FIFO or a device opens (without blocking), but is no lock file.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      RunErrorFromErrno(e, "lock", name);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      NotAnOrdinaryFile("lock", name);
    }
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) return false;
      if (e == ENOLCK || e == EOPNOTSUPP || e == ENOSYS)
        RunError(ErrLockRefused, "cannot lock " + name + ": " + ReasonOf(e));
      RunErrorFromErrno(e, "lock", name);
    }
    // The file locked may have been removed or replaced between the open
    // and the lock: a lock on it keeps no other game out.
    if (LockFileIsStill(onDisk, fd)) {
      lock.fd = fd;
      lock.onDisk = onDisk;
      break;
    }
    ::close(fd);
    if (attempt + 1 == LockFileTries) return false;
  }
  if (FolderStorage* storage = StorageInUse()) {
    if (!storage->tryLockStorage(name)) {
      UnlockFile(lock);
      return false;
    }
    lock.storageLocked = true;
    storage->refreshFolder();
  }
  return true;
}

bool LockStillHolds(const FileLock& lock) {
  return lock.fd >= 0 && LockFileIsStill(lock.onDisk, lock.fd);
}

void UnlockFile(FileLock& lock) {
  if (lock.storageLocked) {
    lock.storageLocked = false;
    if (FolderStorage* storage = StorageInUse()) storage->unlockStorage(lock.name);
  }
  if (lock.fd < 0) return;
  // Closing the only descriptor of the lock file releases the lock.
  ::close(lock.fd);
  lock.fd = -1;
}

}  // namespace snm
