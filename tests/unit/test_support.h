// Shared by the unit tests: a fresh temporary folder as the current
// directory for one test, removed afterwards.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"

namespace snm::testing {

// The code and message with which an operation stopped the program, or
// code 0 when it did not stop.
template <typename F>
ProgramExit StopOf(F f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e;
  }
  return ProgramExit{0, "no stop"};
}

class ScopedTempDir {
 public:
  ScopedTempDir() {
    old_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "snm-unit-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path_ = ::mkdtemp(buffer.data());
    std::filesystem::current_path(path_);
  }
  ~ScopedTempDir() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::string path_;
};

inline void WriteFileBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in the current folder, sorted.
inline std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Another game holding the lock on a file of the current folder: a second
// open of the lock file, since the kernel's lock belongs to the open file and
// so conflicts within one process as between two. Held from the start until
// release() or the end of the scope.
class OtherGamesLock {
 public:
  explicit OtherGamesLock(const std::string& name) {
    fd_ = ::open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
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

}  // namespace snm::testing
