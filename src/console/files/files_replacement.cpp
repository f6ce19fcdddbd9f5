// The whole-file replacement: a new file written beside the old one and
// renamed over it, and the one being written removed when a signal ends the
// program.
#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "files_internal.h"

namespace snm {

namespace {

// The temporary file of a replacement under way, for a signal handler that
// ends the program in its middle. The path is complete before the flag is
// set, and the flag is cleared before the path changes, so the handler never
// reads a path half written. A name that does not fit could not be created
// anyway: one name of a folder has at most 255 bytes.
constexpr size_t TempPathRoom = 512;
char g_tempPath[TempPathRoom];
volatile sig_atomic_t g_tempPathSet = 0;

void NoteFileBeingWritten(const std::string& path) {
  g_tempPathSet = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_tempPathSet = 1;
}

void ForgetFileBeingWritten() {
  g_tempPathSet = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

void RemoveFileBeingWritten() {
  if (!g_tempPathSet) return;
  ::unlink(g_tempPath);
  g_tempPathSet = 0;
}

namespace {

// A failed step of a replacement: why, for the caller to report.
bool ReplacementFailed(PreparedReplacement& r, int systemError, bool notOrdinary = false) {
  r.systemError = systemError;
  r.notOrdinary = notOrdinary;
  return false;
}

}  // namespace

PreparedReplacement::~PreparedReplacement() { AbandonReplacement(*this); }

bool PrepareReplacement(PreparedReplacement& r, const std::string& name, const void* data,
                        size_t size, Leftovers leftovers) {
  AbandonReplacement(r);
  r.name = name;
  r.systemError = 0;
  r.notOrdinary = false;
  r.target = ResolveName(name);
  const std::string& target = r.target;
  mode_t mode = 0644;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return ReplacementFailed(r, EISDIR);
    // A FIFO, a device or a socket in the file's place is no file to
    // replace: refused as a directory is, and left as it is.
    if (!S_ISREG(st.st_mode)) return ReplacementFailed(r, 0, true);
    mode = st.st_mode & 07777;
    // A rename would replace even a read-only file: refuse as an ordinary
    // write would.
    int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) return ReplacementFailed(r, errno);
    ::close(probe);
  } else if (errno != ENOENT) {
    return ReplacementFailed(r, errno);
  }

  if (leftovers == Leftovers::RemovedFirst) RemoveLeftoverTempFiles(target);

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempNameOf(target, attempt);
    if (temp.size() >= TempPathRoom) return ReplacementFailed(r, ENAMETOOLONG);
    // Noted before it exists, so that no moment is left in which a signal
    // could end the program with the file made but unknown to the handler.
    NoteFileBeingWritten(temp);
    // Never through a link: O_EXCL refuses any name that exists.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      // Locked at once, and still under its name once locked: a game that
      // took the file for a leftover in the moment between has the lock or
      // has removed it, and the next number is tried. A system without
      // locks writes unlocked, as before.
      int rc;
      do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
      } while (rc != 0 && errno == EINTR);
      if ((rc == 0 || errno != EWOULDBLOCK) && NameIsStill(temp.c_str(), fd)) break;
      ::close(fd);
      fd = -1;
      ForgetFileBeingWritten();
      continue;
    }
    const int e = errno;
    ForgetFileBeingWritten();
    if (e != EEXIST) return ReplacementFailed(r, e);
    // An ordinary file there has been made since the leftovers were
    // removed: the next number is tried. Anything else was put there, and is
    // refused as it is in the lock file's place.
    struct stat there;
    if (::lstat(temp.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
      return ReplacementFailed(r, 0, true);
  }
  if (fd < 0) return ReplacementFailed(r, EEXIST);
  ::fchmod(fd, mode);

  // The lock lives on the open file, which a second descriptor keeps open
  // past the close that reports the write's last error, until the file has
  // its name.
  const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  int e = WriteFully(fd, data, size);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && lockFd < 0) e = EMFILE;  // the only refusal of a duplicate
  if (e != 0) {
    ::unlink(temp.c_str());
    if (lockFd >= 0) ::close(lockFd);
    ForgetFileBeingWritten();
    return ReplacementFailed(r, e);
  }
  r.temp = temp;
  r.lockFd = lockFd;
  return true;
}

void AbandonReplacement(PreparedReplacement& r) {
  if (r.lockFd < 0) return;
  ::unlink(r.temp.c_str());
  ::close(r.lockFd);
  r.lockFd = -1;
  ForgetFileBeingWritten();
}

bool CompleteReplacement(PreparedReplacement& r) {
  if (r.lockFd < 0) return ReplacementFailed(r, ENOENT);
  if (::rename(r.temp.c_str(), r.target.c_str()) != 0) {
    const int e = errno;
    AbandonReplacement(r);
    return ReplacementFailed(r, e);
  }
  ::close(r.lockFd);
  r.lockFd = -1;
  ForgetFileBeingWritten();
  // Make the rename itself durable.
  int dirFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  r.systemError = 0;
  r.kept = TellStorage(r.name, FileChange::Written);
  return true;
}

bool ReplaceFile(const std::string& name, const void* data, size_t size, Leftovers leftovers) {
  PreparedReplacement r;
  if (!PrepareReplacement(r, name, data, size, leftovers) || !CompleteReplacement(r)) {
    if (r.notOrdinary) NotAnOrdinaryFile("write", name);
    WriteFailed(r.systemError, name);
  }
  return r.kept;
}

}  // namespace snm
