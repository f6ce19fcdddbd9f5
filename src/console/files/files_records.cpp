// Files of fixed-size records.
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files_internal.h"

namespace snm {

// Reads and writes records of one size through a descriptor whose position moves on with each
// record, so the order of calls decides which record is meant. Opening or creating sets the name,
// size and descriptor the other calls rely on. The written flag remembers a change until the
// close, which then tells the storage once.
void OpenRecordFile(RecordFile& file, const std::string& name, size_t recordSize) {
  file.name = name;
  file.recordSize = recordSize;
  int fd = ::open(ResolveName(name).c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RunErrorFromErrno(errno, "open", name);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  file.written = false;
}

void CreateRecordFile(RecordFile& file, const std::string& name, size_t recordSize) {
  // Closed before the name changes, so the storage hears of the earlier file's writes under its
  // own name.
  if (file.fd >= 0) CloseRecordFile(file);
  file.name = name;
  file.recordSize = recordSize;
  // Without blocking, a FIFO that has no reader fails the open instead of hanging it; the flag is
  // then cleared so later writes wait as usual.
  int fd = ::open(ResolveName(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK,
                  0644);
  if (fd < 0) RunErrorFromErrno(errno, "create", name);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  file.written = true;  // truncated, a change even before its first record
}

namespace {

[[noreturn]] void ShortRecord(const RecordFile& file) {
  RunError(ErrDiskRead, "cannot read " + file.name + ": the file ends inside a record of " +
                            std::to_string(file.recordSize) + " bytes");
}

}  // namespace

void ReadRecord(RecordFile& file, void* record) {
  ssize_t n = ReadFully(file.fd, record, file.recordSize);
  if (n < 0) RunErrorFromErrno(errno, "read", file.name);
  // Zero bytes count as short too, so a read at the end stops the program; RecordsAtEnd tells
  // beforehand.
  if (static_cast<size_t>(n) != file.recordSize) ShortRecord(file);
}

void WriteRecord(RecordFile& file, const void* record) {
  int e = WriteFully(file.fd, record, file.recordSize);
  if (e != 0) WriteFailed(e, file.name);
  file.written = true;
}

FileStamp StampOf(const RecordFile& file) {
  struct stat st;
  if (::fstat(file.fd, &st) != 0) RunErrorFromErrno(errno, "read", file.name);
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<unsigned long long>(st.st_size);
  // Setting a file's modification time by hand still moves its change time, so both are kept.
  stamp.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  stamp.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

bool ReadLastRecord(RecordFile& file, void* record) {
  struct stat st;
  if (::fstat(file.fd, &st) != 0) RunErrorFromErrno(errno, "read", file.name);
  const auto length = static_cast<unsigned long long>(st.st_size);
  if (length == 0) return false;
  // With records of 128 bytes, a length of 384 reads from offset 256, while 400 leaves 16 over and
  // stops.
  if (length % file.recordSize != 0) ShortRecord(file);
  if (::lseek(file.fd, static_cast<off_t>(length - file.recordSize), SEEK_SET) < 0)
    RunErrorFromErrno(errno, "read", file.name);
  ReadRecord(file, record);
  return true;
}

bool RecordsAtEnd(RecordFile& file) {
  off_t pos = ::lseek(file.fd, 0, SEEK_CUR);
  struct stat st;
  if (pos < 0 || ::fstat(file.fd, &st) != 0) RunErrorFromErrno(errno, "read", file.name);
  // The size is asked anew each time; a position beyond a shortened file also counts as the end.
  return pos >= st.st_size;
}

void CloseRecordFile(RecordFile& file) {
  if (file.fd < 0) return;
  // A close can report a late write error, so it comes before the storage is told.
  if (const int e = CloseOpenFile(file)) WriteFailed(e, file.name);
  if (file.written) TellStorage(file.name, FileChange::Written);
  file.written = false;
}

}  // namespace snm
