// Whole reads and writes of a descriptor, the open file that text and
// record files share, and the reads of a whole file whose kind and size are
// looked at first.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files_internal.h"

namespace snm {

ssize_t ReadFully(int fd, void* data, size_t size) {
  size_t done = 0;
  auto* p = static_cast<unsigned char*>(data);
  while (done < size) {
    ssize_t n = ::read(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int WriteFully(int fd, const void* data, size_t size) {
  size_t done = 0;
  const auto* p = static_cast<const unsigned char*>(data);
  while (done < size) {
    ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

OpenFile::OpenFile(OpenFile&& other) noexcept : fd(other.fd), name(std::move(other.name)) { other.fd = -1; }

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this == &other) return *this;
  if (fd >= 0) ::close(fd);
  fd = other.fd;
  name = std::move(other.name);
  other.fd = -1;
  return *this;
}

OpenFile::~OpenFile() {
  if (fd >= 0) ::close(fd);
}

int CloseOpenFile(OpenFile& file) {
  if (file.fd < 0) return 0;
  const int rc = ::close(file.fd);
  file.fd = -1;
  return rc != 0 && errno != EINTR ? errno : 0;
}

namespace {

// The one reader of ReadFileOfSize and ReadFileUpTo: the size is taken from
// the open file before a byte is read.
template <typename Accepts>
FileRead ReadAcceptedFile(const std::string& path, std::vector<unsigned char>& bytes, Links links,
                          Accepts accepts) {
  bytes.clear();
  FileRead result;
  // Without blocking, so that a FIFO in its place cannot hang the open.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                    (links == Links::NotFollowed ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return result;
    if (errno == ELOOP && links == Links::NotFollowed) {
      result.outcome = ReadOutcome::OtherKind;
      return result;
    }
    result.outcome = ReadOutcome::Failed;
    result.systemError = errno;
    return result;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    result.outcome = ReadOutcome::Failed;
    result.systemError = errno;
  } else if (!S_ISREG(st.st_mode)) {
    result.outcome = ReadOutcome::OtherKind;
  } else {
    result.size = static_cast<unsigned long long>(st.st_size);
    result.outcome = accepts(result.size) ? ReadOutcome::Read : ReadOutcome::OtherSize;
  }
  if (result.outcome != ReadOutcome::Read) {
    ::close(fd);
    return result;
  }
  bytes.resize(static_cast<size_t>(result.size));
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t piece = std::min(ReadPieceBytes, bytes.size() - done);
    const ssize_t n = ReadFully(fd, bytes.data() + done, piece);
    if (n < 0) {
      result.outcome = ReadOutcome::Failed;
      result.systemError = errno;
      break;
    }
    done += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < piece) break;  // shorter than it was
  }
  // A file that shrank or grew while it was read is not the file whose
  // size was accepted.
  unsigned char more;
  if (result.outcome == ReadOutcome::Read && (done != bytes.size() || ReadFully(fd, &more, 1) != 0))
    result.outcome = ReadOutcome::OtherSize;
  ::close(fd);
  if (result.outcome != ReadOutcome::Read) bytes.clear();
  return result;
}

}  // namespace

FileRead ReadFileOfSize(const std::string& path, const std::vector<unsigned long long>& sizes,
                        std::vector<unsigned char>& bytes, Links links) {
  return ReadAcceptedFile(path, bytes, links, [&](unsigned long long size) {
    return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
  });
}

FileRead ReadFileUpTo(const std::string& path, unsigned long long maxBytes,
                      std::vector<unsigned char>& bytes, Links links) {
  return ReadAcceptedFile(path, bytes, links,
                          [&](unsigned long long size) { return size <= maxBytes; });
}

}  // namespace snm
