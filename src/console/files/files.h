// File services of the current directory, and the one failure path: every
// file operation is tested at once, and a failure stops the program with
// "Runtime error N: what failed on which file" and exit code N.
//
// Numbers: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied (also a read-only file system or a directory in the
// file's place), 100 a read shorter than a whole record (or a read error),
// 101 a write that cannot store the whole record (a full disk included, and
// a file larger than the process may write), 152 a lock that the system
// refuses (a file system without locks), 162 any other system error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace snm {

constexpr int ErrFileNotFound = 2;
constexpr int ErrPathNotFound = 3;
constexpr int ErrTooManyOpenFiles = 4;
constexpr int ErrAccessDenied = 5;
constexpr int ErrDiskRead = 100;
constexpr int ErrDiskWrite = 101;
constexpr int ErrLockRefused = 152;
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

// Whether the current directory holds an entry of that name, in any letter
// case, of any kind (looked at without following a link: a link that leads
// nowhere is there too).
bool NameInUse(const std::string& name);

// The name under which a file of the current directory is opened: the name
// on disk of a case-insensitive match, or the name as given when none.
std::string ResolveName(const std::string& name);

// Asks the system to remove the file; the outcome is not reported.
void DeleteFile(const std::string& name);

// The whole content of a file, named in the current directory (as the
// system spells it, ResolveName) or by a path. False when there is no such
// file; any other failure stops the program. A FIFO in its place is not
// waited for: it reads as empty.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// Renames a file of the current directory to a name that no file has; a
// failure stops the program. The storage hears of the old name deleted and
// the new one written.
void RenameFile(const std::string& from, const std::string& to);

// The path of the current directory, for messages that tell the player where
// the program looks for its files; "." when the system cannot tell.
std::string CurrentFolder();

// A text file read byte by byte through a buffer.
// It owns its descriptor: it can be moved, never copied, and a file still
// open when a stop passes through is closed when it ends.
struct TextFile {
  int fd = -1;
  std::string name;  // as the program named it, for error reports
  unsigned char buffer[4096];
  size_t bufferLength = 0;
  size_t bufferPos = 0;
  bool physicalEnd = false;
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;  // closes a file it had open
  ~TextFile();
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
// It owns its descriptor as a TextFile does. A file closed by its end (a
// stop passing through) is not reported as written.
struct RecordFile {
  int fd = -1;
  std::string name;
  size_t recordSize = 0;
  bool written = false;  // a record was written since the file was opened
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;  // closes a file it had open
  ~RecordFile();
};

// What tells one version of a file from another: the file itself (device
// and inode: a replacement is a new file) and its last change.
struct FileStamp {
  unsigned long long device = 0, inode = 0, size = 0;
  long long changedNs = 0, modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const RecordFile& file);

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
// Reads the file's last whole record, reached from the file's length without
// reading those before it, and leaves the position at the end: false for an
// empty file. A length that is not a whole number of records stops with 100,
// as reading the records one by one would at the partial one.
bool ReadLastRecord(RecordFile& file, void* record);
// True when the current position is at or past the file's last byte.
bool RecordsAtEnd(RecordFile& file);
void CloseRecordFile(RecordFile& file);

// Replaces the file's whole content so that the file is always either the
// whole old or the whole new content: the bytes go to a temporary file in the
// same folder (created exclusively, with the old file's permission bits),
// which is synced and renamed over the name. The writer holds the kernel's
// lock on its temporary file from before the file can be seen until after
// the rename, so no other game takes it for a leftover. An existing file that
// cannot be opened for writing stops with 5 first, since a rename would
// ignore its own permission. A failure removes the temporary file, leaves the
// old file as it was and stops the program. A link or anything but an
// ordinary file where the temporary file would go stops with 5 and nothing is
// made. Unless the caller has just done so (RemoveLeftoverTempFiles, before
// it took a lock under which it writes), the leftovers of the name are
// removed first. Returns whether the file is kept: false only where the
// folder lives in storage of its own (the browser's) and that storage
// refused to keep it, which leaves the new content in the folder for this
// visit only (the storage has said so); a file system's refusal stops the
// program as above.
enum class Leftovers { RemovedFirst, RemovedBefore };
bool ReplaceFile(const std::string& name, const void* data, size_t size,
                 Leftovers leftovers = Leftovers::RemovedFirst);

// Removes the temporary files of the name (in any letter case) that a game
// which died in the middle of a write left behind (killed outright, or the
// power lost): only those whose lock nobody holds and whose writer, by its
// process id, no longer runs (or ran before the system last started). A
// process id alone is no proof: a writer in another container or on another
// machine has an id that means nothing here, but holds its lock. One search
// of the folder.
void RemoveLeftoverTempFiles(const std::string& name);

// Takes into the folder what other games sharing its storage have stored
// since it was last read (the browser's other tabs); a folder on a file
// system, which every game sees at once, needs nothing. Called where the
// game looks at its files afresh: the title, the menu, the viewer;
// TryLockFile does it too, once the lock is held.
void RefreshFolder();

// For a signal handler that ends the program: removes the temporary file of
// a ReplaceFile under way, if there is one. Async-signal-safe.
void RemoveFileBeingWritten();

// An exclusive lock that every program working in the current directory
// respects: the kernel's lock (flock) on a lock file of its own. The lock
// file is only ever opened, never replaced, so the lock holds across the
// rename of the file it guards. The kernel ends the lock when its holder
// closes it or ends, however it ends, so no lock outlives its game: a lock
// held by another program always means a writer still at work.
struct FileLock {
  int fd = -1;  // open and locked while held
  bool storageLocked = false;  // the storage's lock is held too
  std::string name;
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // A lock still held when a stop passes through is released here.
  ~FileLock();
};

// Opens the lock file (created when missing) and tries the lock once,
// without waiting: true when it is now held, false when another program
// holds it. Once the file lock is held, the folder storage's own lock of
// that name is tried too (FolderStorage::tryLockStorage: the browser's Web
// Lock across its tabs), and then the folder is brought up to date with
// that storage (RefreshFolder). The waiting is the caller's, which draws
// what it likes meanwhile; these services draw nothing. A lock the system
// refuses (no locks on that file system) stops the program with 152. A lock
// file that cannot be opened stops the program like any other file
// ("cannot lock ..."); so does a link or anything but an ordinary file in
// its place (5), and nothing is made: a link is never followed to create a
// file somewhere else.
bool TryLockFile(FileLock& lock, const std::string& name);
// Releases the lock; nothing happens when none is held.
void UnlockFile(FileLock& lock);

}  // namespace snm
