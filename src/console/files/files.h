// File services of the current directory, and the one failure path: every
// file operation is tested at once, and a failure stops the program with
// "Runtime error N: what failed on which file" and exit code N.
//
// Numbers: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied (also a read-only file system or a directory in the
// file's place), 100 a read shorter than a whole record (or a read error),
// 101 a write that cannot store the whole record (a full disk included),
// 152 a lock on the hall of fame that could not be had, 162 any other
// system error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace snm {

constexpr int ErrFileNotFound = 2;
constexpr int ErrPathNotFound = 3;
constexpr int ErrTooManyOpenFiles = 4;
constexpr int ErrAccessDenied = 5;
constexpr int ErrDiskRead = 100;
constexpr int ErrDiskWrite = 101;
constexpr int ErrLockTimeout = 152;
constexpr int ErrOther = 162;

// The number a system error (errno) is reported with.
int ErrorNumberOf(int systemError);

// Stops the program: throws ProgramExit with the code and the line
// "Runtime error <code>: <what>".
[[noreturn]] void RunError(int code, const std::string& what);
// The same for a failed system call, with the number taken from errno:
// "Runtime error 2: cannot open Pur200.tes: file not found".
[[noreturn]] void RunErrorFromErrno(int systemError, const std::string& action,
                                    const std::string& fileName);

struct FoundFile {
  bool found = false;
  uint32_t size = 0;
  std::string nameOnDisk;  // the name as it is spelt in the directory
};

// Looks an ordinary file up in the current directory without regard to
// letter case (a directory of that name is no file). An exact match wins;
// among several names that differ only in case, the smallest in byte order.
// Any failure of the lookup counts as no file found.
FoundFile FindFile(const std::string& name);

// The name under which a file of the current directory is opened: the name
// on disk of a case-insensitive match, or the name as given when none.
std::string ResolveName(const std::string& name);

// Asks the system to remove the file; the outcome is not reported.
void DeleteFile(const std::string& name);

// The path of the current directory, for messages that tell the player where
// the program looks for its files; "." when the system cannot tell.
std::string CurrentFolder();

// A text file read byte by byte through a buffer.
struct TextFile {
  int fd = -1;
  std::string name;  // as the program named it, for error reports
  unsigned char buffer[4096];
  size_t bufferLength = 0;
  size_t bufferPos = 0;
  bool physicalEnd = false;
};

// Opens an existing file for reading at its start.
void OpenTextFile(TextFile& file, const std::string& name);
// The next byte, or -1 at the physical end of the file.
int PeekTextByte(TextFile& file);
int ReadTextByte(TextFile& file);
// True when no character is left or the next character is Ctrl-Z (26).
bool TextAtEnd(TextFile& file);
void CloseTextFile(TextFile& file);

// A file of fixed-size records.
struct RecordFile {
  int fd = -1;
  std::string name;
  size_t recordSize = 0;
  bool written = false;  // a record was written since the file was opened
};

// Opens an existing file for reading and writing at its first record.
void OpenRecordFile(RecordFile& file, const std::string& name,
                    size_t recordSize);
// Creates the file, or truncates an existing one, and opens it for writing.
void CreateRecordFile(RecordFile& file, const std::string& name,
                      size_t recordSize);
// Reads the next whole record; fewer bytes stop the program with 100.
void ReadRecord(RecordFile& file, void* record);
// Writes one record at the current position; a short write stops with 101.
// A file written to counts as changed once it is closed (FolderStorage::fileChanged).
void WriteRecord(RecordFile& file, const void* record);
// True when the current position is at or past the file's last byte.
bool RecordsAtEnd(RecordFile& file);
void CloseRecordFile(RecordFile& file);

// Replaces the file's whole content so that the file is always either the
// whole old or the whole new content: the bytes go to a temporary file in the
// same folder (created exclusively, with the old file's permission bits),
// which is synced, closed and renamed over the name. An existing file that
// cannot be opened for writing stops with 5 first, since a rename would
// ignore its own permission. A failure removes the temporary file, leaves the
// old file as it was and stops the program. A link or anything but an
// ordinary file where the temporary file would go stops with 5 and nothing is
// made. Temporary files of the same name that a game which has died in the
// middle of a write left behind (killed outright, or the power lost) are
// removed first; those of a writer still running are left alone.
void ReplaceFile(const std::string& name, const void* data, size_t size);

// For a signal handler that ends the program: removes the temporary file of
// a ReplaceFile under way, if there is one. Async-signal-safe.
void RemoveFileBeingWritten();

// An exclusive lock that every program working in the current directory
// respects: the kernel's lock (flock) on a lock file of its own. The lock
// file is only ever opened, never replaced, so the lock holds across the
// rename of the file it guards. The kernel ends the lock when its holder
// closes it or ends, however it ends, so no lock outlives its game.
struct FileLock {
  int fd = -1;  // open and locked while held
  std::string name;
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // A lock still held when a stop passes through is released here.
  ~FileLock();
};

// Opens the lock file (created when missing) and takes the lock, trying
// again every few milliseconds for at most timeoutMs. Returns false when
// another program held the lock all that time. A lock file that cannot be
// opened stops the program like any other file ("cannot lock ..."); so does
// a link or anything but an ordinary file in its place (5), and nothing is
// made: a link is never followed to create a file somewhere else.
bool LockFile(FileLock& lock, const std::string& name, int timeoutMs);
// Releases the lock; nothing happens when none is held.
void UnlockFile(FileLock& lock);

}  // namespace snm
