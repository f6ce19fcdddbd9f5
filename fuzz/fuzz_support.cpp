/*
 * Sets up a scratch directory and does raw descriptor work for the process, aborting when setup or
 * a write fails. EnterWorkFolder has to run before WriteWholeFile, whose relative names resolve
 * against the current directory. LowestFreeDescriptor supplies the starting number for
 * CloseFilesFrom.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fuzz {

namespace {

std::string& WorkFolder() {
  static std::string folder;
  return folder;
}

void RemoveWorkFolder() {
  std::error_code ec;
  std::filesystem::current_path(std::filesystem::temp_directory_path(ec), ec);
  std::filesystem::remove_all(WorkFolder(), ec);
}

}  // namespace

void EnterWorkFolder() {
  if (!WorkFolder().empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "snm-fuzz-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) Fail(__FILE__, __LINE__, "mkdtemp failed");
  WorkFolder() = buffer.data();
  if (::chdir(WorkFolder().c_str()) != 0) Fail(__FILE__, __LINE__, "chdir failed");
  // Registered after the static string is constructed, so the handler runs before that string is
  // destroyed.
  std::atexit(RemoveWorkFolder);
}

void WriteWholeFile(const std::string& name, const uint8_t* data, size_t size) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail(__FILE__, __LINE__, "cannot create " + name);
  size_t done = 0;
  while (done < size) {
    // write may accept fewer bytes than asked; the loop resumes at the remainder.
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) Fail(__FILE__, __LINE__, "cannot write " + name);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void WriteWholeFile(const std::string& name, const std::string& bytes) {
  WriteWholeFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int LowestFreeDescriptor() {
  // dup picks the lowest unused number, and closing it frees that number again.
  int fd = ::dup(0);
  if (fd < 0) Fail(__FILE__, __LINE__, "no file descriptor left");
  ::close(fd);
  return fd;
}

void CloseFilesFrom(int lowest) {
  // A stop leaves at most the few files of one operation open.
  constexpr int Span = 16;
  // With lowest 5 this probes 5 to 20, skipping numbers not open.
  for (int fd = lowest; fd < lowest + Span; ++fd)
    if (::fcntl(fd, F_GETFD) >= 0) ::close(fd);
}

void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  // abort skips atexit handlers, so the work folder stays on disk.
  std::abort();
}

}  // namespace fuzz
