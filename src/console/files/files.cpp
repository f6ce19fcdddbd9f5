#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cp437.h"
#include "keys.h"
#include "program_exit.h"
#include "storage.h"

namespace snm {

namespace {

FolderStorage* g_storage = nullptr;

// Tells the storage, if one is in use, of a change to a file of the folder;
// false when it refused to keep a written file.
bool TellStorage(const std::string& name, FileChange change) {
  return !g_storage || g_storage->fileChanged(name, change);
}

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (UpperCase(x) != UpperCase(y)) return false;
  }
  return true;
}

const char* ReasonOf(int systemError) {
  switch (systemError) {
    case ENOENT: return "file not found";
    case ENOTDIR: return "path not found";
    case EMFILE:
    case ENFILE: return "too many open files";
    case EACCES:
    case EPERM: return "access denied";
    case EROFS: return "access denied (read-only file system)";
    case EISDIR: return "access denied (a directory has that name)";
    case ENOSPC: return "disk full";
    case EFBIG: return "disk full (larger than this process may write)";
    default: return std::strerror(systemError);
  }
}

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

// Writes all bytes; returns 0 or the errno of the failure (ENOSPC for a write
// that stored fewer bytes without an error).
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

[[noreturn]] void WriteFailed(int systemError, const std::string& name) {
  if (systemError == ENOSPC || systemError == EFBIG || systemError == EDQUOT)
    RunError(ErrDiskWrite, "cannot write " + name + ": " + ReasonOf(systemError));
  RunErrorFromErrno(systemError, "write", name);
}

}  // namespace

void UseFolderStorage(FolderStorage* storage) { g_storage = storage; }

FolderStorage* CurrentFolderStorage() { return g_storage; }

int ErrorNumberOf(int systemError) {
  switch (systemError) {
    case ENOENT: return ErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ErrPathNotFound;
    case EMFILE:
    case ENFILE: return ErrTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return ErrAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrDiskWrite;
    case EIO: return ErrDiskRead;
    default: return ErrOther;
  }
}

void RunError(int code, const std::string& what) {
  throw ProgramExit{code, "Runtime error " + std::to_string(code) + ": " + what};
}

void RunErrorFromErrno(int systemError, const std::string& action,
                       const std::string& fileName) {
  RunError(ErrorNumberOf(systemError),
           "cannot " + action + " " + fileName + ": " + ReasonOf(systemError));
}

FoundFile FindFile(const std::string& name) {
  FoundFile result;
  if (name.empty() || name.find('/') != std::string::npos) return result;
  // An exact match wins, so a file under the very name needs no search of
  // the folder: one look-up, however many files the folder holds.
  struct stat exactSt;
  if (::stat(name.c_str(), &exactSt) == 0 && S_ISREG(exactSt.st_mode)) {
    result.found = true;
    result.size = exactSt.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(exactSt.st_size);
    result.nameOnDisk = name;
    return result;
  }
  DIR* dir = ::opendir(".");
  if (!dir) return result;
  std::string best;
  bool exact = false;
  uint32_t bestSize = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (!SameIgnoringCase(name, entry->d_name)) continue;
    struct stat st;
    if (::stat(entry->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string candidate = entry->d_name;
    bool isExact = candidate == name;
    if (best.empty() || (isExact && !exact) || (!exact && candidate < best)) {
      best = candidate;
      exact = isExact;
      bestSize = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    }
  }
  ::closedir(dir);
  if (best.empty()) return result;
  result.found = true;
  result.size = bestSize;
  result.nameOnDisk = best;
  return result;
}

bool NameInUse(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0) return true;
  DIR* dir = ::opendir(".");
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir))
    if (SameIgnoringCase(name, entry->d_name) && ::lstat(entry->d_name, &st) == 0) {
      found = true;
      break;
    }
  ::closedir(dir);
  return found;
}

std::string ResolveName(const std::string& name) {
  FoundFile f = FindFile(name);
  return f.found ? f.nameOnDisk : name;
}

void DeleteFile(const std::string& name) {
  std::string n = name.substr(0, 79);
  if (::unlink(ResolveName(n).c_str()) == 0) TellStorage(n, FileChange::Deleted);
}

FolderListing ListFolder() {
  FolderListing listing;
  DIR* dir = ::opendir(".");
  if (!dir) return listing;
  while (dirent* entry = ::readdir(dir)) {
    std::string upper = entry->d_name;
    for (char& c : upper) c = static_cast<char>(UpperCase(static_cast<unsigned char>(c)));
    listing.upperNames.insert(std::move(upper));
  }
  ::closedir(dir);
  return listing;
}

bool ListingHolds(const FolderListing& listing, const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(UpperCase(static_cast<unsigned char>(c)));
  return listing.upperNames.count(upper) != 0;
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

void RenameFile(const std::string& from, const std::string& to) {
  const std::string onDisk = ResolveName(from);
  if (::rename(onDisk.c_str(), to.c_str()) != 0) RunErrorFromErrno(errno, "rename", onDisk);
  TellStorage(onDisk, FileChange::Deleted);
  TellStorage(to, FileChange::Written);
}

Renamed RenameToFreeName(const std::string& from, const std::string& to) {
  const std::string onDisk = ResolveName(from);
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return Renamed::NameTaken;
  int rc = -1;
#ifdef RENAME_NOREPLACE
  rc = ::renameat2(AT_FDCWD, onDisk.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && errno == EEXIST) return Renamed::NameTaken;
  // A file system that cannot promise it renames as others do, the name
  // having been looked at just before.
  if (rc != 0 && errno != EINVAL && errno != ENOSYS) return Renamed::Failed;
#endif
  if (rc != 0 && ::rename(onDisk.c_str(), to.c_str()) != 0) return Renamed::Failed;
  // Durable before the caller goes on: a file replaced next (the upgrade's
  // question file) never reaches the disk before this rename does.
  if (const int dirFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  TellStorage(onDisk, FileChange::Deleted);
  TellStorage(to, FileChange::Written);
  return Renamed::Done;
}

// --- Text files -------------------------------------------------------------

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

TextFile::TextFile(TextFile&& other) noexcept
    : fd(other.fd),
      name(std::move(other.name)),
      bufferLength(other.bufferLength),
      bufferPos(other.bufferPos),
      physicalEnd(other.physicalEnd) {
  std::memcpy(buffer, other.buffer, sizeof buffer);
  other.fd = -1;
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this == &other) return *this;
  if (fd >= 0) ::close(fd);
  fd = other.fd;
  name = std::move(other.name);
  std::memcpy(buffer, other.buffer, sizeof buffer);
  bufferLength = other.bufferLength;
  bufferPos = other.bufferPos;
  physicalEnd = other.physicalEnd;
  other.fd = -1;
  return *this;
}

TextFile::~TextFile() {
  if (fd >= 0) ::close(fd);
}

void CloseTextFile(TextFile& file) {
  if (file.fd >= 0) {
    int rc = ::close(file.fd);
    file.fd = -1;
    if (rc != 0 && errno != EINTR) RunErrorFromErrno(errno, "close", file.name);
  }
}

// --- Record files -------------------------------------------------------------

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
  if (file.fd >= 0) CloseRecordFile(file);
  file.name = name;
  file.recordSize = recordSize;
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
  stamp.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  stamp.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

bool ReadLastRecord(RecordFile& file, void* record) {
  struct stat st;
  if (::fstat(file.fd, &st) != 0) RunErrorFromErrno(errno, "read", file.name);
  const auto length = static_cast<unsigned long long>(st.st_size);
  if (length == 0) return false;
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
  return pos >= st.st_size;
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd(other.fd), name(std::move(other.name)), recordSize(other.recordSize), written(other.written) {
  other.fd = -1;
  other.written = false;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this == &other) return *this;
  if (fd >= 0) ::close(fd);
  fd = other.fd;
  name = std::move(other.name);
  recordSize = other.recordSize;
  written = other.written;
  other.fd = -1;
  other.written = false;
  return *this;
}

RecordFile::~RecordFile() {
  if (fd >= 0) ::close(fd);
}

void CloseRecordFile(RecordFile& file) {
  if (file.fd >= 0) {
    int rc = ::close(file.fd);
    file.fd = -1;
    if (rc != 0 && errno != EINTR) WriteFailed(errno, file.name);
    if (file.written) TellStorage(file.name, FileChange::Written);
    file.written = false;
  }
}

// --- Whole-file replacement ---------------------------------------------------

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

// "." + name + "." + process id + "." + attempt + ".tmp": the pid says whose
// it is, the attempt number keeps two writes of one program apart.
std::string TempNameOf(const std::string& target, int attempt) {
  return "." + target + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
}

constexpr const char* TempSuffix = ".tmp";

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

// Whether the name still stands for the open file: a file replaced or
// removed under the name since it was opened is another's.
bool NameIsStill(const char* name, int fd) {
  struct stat byName, byFd;
  return ::lstat(name, &byName) == 0 && ::fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
         byName.st_ino == byFd.st_ino;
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

[[noreturn]] void NotAnOrdinaryFile(const std::string& action, const std::string& name) {
  RunError(ErrAccessDenied, "cannot " + action + " " + name + ": access denied (not an ordinary file)");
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

void RemoveFileBeingWritten() {
  if (!g_tempPathSet) return;
  ::unlink(g_tempPath);
  g_tempPathSet = 0;
}

void RefreshFolder() {
  if (g_storage) g_storage->refreshFolder();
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

// --- Locks ---------------------------------------------------------------------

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
  if (g_storage) {
    if (!g_storage->tryLockStorage(name)) {
      UnlockFile(lock);
      return false;
    }
    lock.storageLocked = true;
    g_storage->refreshFolder();
  }
  return true;
}

bool LockStillHolds(const FileLock& lock) {
  return lock.fd >= 0 && LockFileIsStill(lock.onDisk, lock.fd);
}

void UnlockFile(FileLock& lock) {
  if (lock.storageLocked) {
    lock.storageLocked = false;
    if (g_storage) g_storage->unlockStorage(lock.name);
  }
  if (lock.fd < 0) return;
  // Closing the only descriptor of the lock file releases the lock.
  ::close(lock.fd);
  lock.fd = -1;
}

}  // namespace snm
