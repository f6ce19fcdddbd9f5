// Another game holding the lock on a file: a second open of the lock file,
// since the kernel's lock belongs to the open file and so conflicts within
// one process as between two. Held from the start until release() or the end
// of the scope. Shared by the unit, end-to-end and reliability tests.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace snm::test_common {

class OtherGamesLock {
 public:
  explicit OtherGamesLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) release();
  }
  ~OtherGamesLock() { release(); }
  OtherGamesLock(const OtherGamesLock&) = delete;
  OtherGamesLock& operator=(const OtherGamesLock&) = delete;
  bool held() const { return fd_ >= 0; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace snm::test_common
