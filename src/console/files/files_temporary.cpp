// The temporary files of the whole-file replacements: their names, and the
// leftovers of writers that died removed.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files_internal.h"

namespace snm {

std::string TempNameOf(const std::string& target, int attempt) {
  return "." + target + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + TempSuffix;
}

// Whether the name still stands for the open file: a file replaced or
// removed under the name since it was opened is another's.
bool NameIsStill(const char* name, int fd) {
  struct stat byName, byFd;
  return ::lstat(name, &byName) == 0 && ::fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
         byName.st_ino == byFd.st_ino;
}

namespace {

// The process id in a temporary name of `target` (letter case aside), or 0
// when the name is none.
long WriterOfTempName(const std::string& target, const char* entry) {
  std::string name = entry;
  const size_t suffix = std::strlen(TempSuffix);
  if (name.size() < 1 + suffix || name[0] != '.' ||
      name.compare(name.size() - suffix, suffix, TempSuffix) != 0)
    return 0;
  std::string rest = name.substr(1, name.size() - 1 - suffix);  // name.pid.attempt
  long numbers[2] = {0, 0};  // attempt, then pid
  for (long& number : numbers) {
    const size_t dot = rest.rfind('.');
    if (dot == std::string::npos || dot + 1 == rest.size() || rest.size() - dot > 11) return 0;
    number = 0;
    for (size_t i = dot + 1; i < rest.size(); ++i) {
      if (rest[i] < '0' || rest[i] > '9') return 0;
      number = number * 10 + (rest[i] - '0');
    }
    rest.resize(dot);
  }
  const long pid = numbers[1];
  if (pid <= 0 || !SameIgnoringCase(rest, target.c_str())) return 0;
  return pid;
}

// Before this moment the system was not running: a file last written
// earlier is from before a restart, whatever its process id now names.
time_t BootTime() {
  timespec now{}, up{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &up) != 0)
    return 0;
  return now.tv_sec - up.tv_sec;
}

// Whether the temporary file of that writer may still be written to: its
// process runs (one of another user answers EPERM). This program writes one
// file at a time, so a file under its own id is a leftover of an earlier
// program that had the same id.
bool WriterMayBeRunning(long pid, const struct stat& st, time_t bootTime) {
  if (pid == static_cast<long>(::getpid())) return false;
  if (bootTime > 0 && st.st_mtime < bootTime) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes one leftover unless a writer holds its lock: the lock is taken
// first, and the name removed only while it still stands for the file that
// was locked, so a file renamed away by its writer meanwhile, and a new one
// made under the same name, are left alone. Where the system has no locks
// (or the file cannot be opened to lock it) the process id's word stands.
void RemoveLeftover(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == EACCES) ::unlink(name);
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if ((rc == 0 || errno != EWOULDBLOCK) && NameIsStill(name, fd))
      ::unlink(name);  // another game may have removed it first
  }
  ::close(fd);
}

}  // namespace

void RemoveLeftoverTempFiles(const std::string& name) {
  const std::string target = ResolveName(name);
  DIR* dir = ::opendir(".");
  if (!dir) return;
  const time_t bootTime = BootTime();
  // Only ordinary files go: anything else under such a name was not made by
  // a write and is left for ReplaceFile to refuse.
  while (dirent* entry = ::readdir(dir)) {
    const long pid = WriterOfTempName(target, entry->d_name);
    if (pid == 0) continue;
    struct stat st;
    if (::lstat(entry->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (WriterMayBeRunning(pid, st, bootTime)) continue;
    RemoveLeftover(entry->d_name);
  }
  ::closedir(dir);
}

}  // namespace snm
