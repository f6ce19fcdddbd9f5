// Text files: read a buffer at a time, to the physical end or a Ctrl-Z.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files_internal.h"
#include "keys.h"

namespace snm {

void OpenTextFile(TextFile& file, const std::string& name) {
  file.name = name;
  file.bufferLength = file.bufferPos = 0;
  file.physicalEnd = false;
  int fd = ::open(ResolveName(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RunErrorFromErrno(errno, "open", name);
  struct stat st;
  int e = 0;
  if (::fstat(fd, &st) != 0)
    e = errno;
  else if (S_ISDIR(st.st_mode))
    e = EISDIR;
  if (e != 0) {
    ::close(fd);
    RunErrorFromErrno(e, "open", name);
  }
  // Opened without blocking so that a FIFO in the file's place cannot hang
  // the open; reads block again.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
}

int PeekTextByte(TextFile& file) {
  if (file.bufferPos < file.bufferLength) return file.buffer[file.bufferPos];
  if (file.physicalEnd || file.fd < 0) return -1;
  ssize_t n;
  do {
    n = ::read(file.fd, file.buffer, sizeof file.buffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) RunErrorFromErrno(errno, "read", file.name);
  file.bufferPos = 0;
  file.bufferLength = static_cast<size_t>(n);
  if (n == 0) {
    file.physicalEnd = true;
    return -1;
  }
  return file.buffer[0];
}

int ReadTextByte(TextFile& file) {
  int c = PeekTextByte(file);
  if (c >= 0) ++file.bufferPos;
  return c;
}

bool TextAtEnd(TextFile& file) {
  int c = PeekTextByte(file);
  return c < 0 || c == KeyCtrlZ;
}

void CloseTextFile(TextFile& file) {
  if (const int e = CloseOpenFile(file)) RunErrorFromErrno(e, "close", file.name);
}

}  // namespace snm
