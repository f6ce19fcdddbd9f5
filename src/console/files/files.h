// File services of the current directory, and the one failure path: every
// file operation is tested at once, and a failure stops the program with
// "Runtime error N: what failed on which file" and exit code N.
//
// Numbers: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied (also a read-only file system or a directory in the
// file's place), 100 a read shorter than a whole record (or a read error),
// 101 a write that cannot store the whole record (a full disk included, and
// a file larger than the process may write), 152 a lock that the system
// refuses (a file system without locks), 162 any other system error; and
// the game's one of its own, 13 for invalid data (a question file's section
// of more questions than the game can count). Every one of them is also the
// program's exit code, as RunErrorNames lists them for --help.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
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
constexpr int ErrInvalidQuestionFile = 13;

// The run-time errors in the order of their numbers, each as --help names
// it; README and the man page list the same.
struct RunErrorName {
  int number;
  const char* what;
};
constexpr RunErrorName RunErrorNames[] = {
    {ErrFileNotFound, "file not found"},
    {ErrPathNotFound, "path not found"},
    {ErrTooManyOpenFiles, "too many open files"},
    {ErrAccessDenied, "access denied"},
    {ErrInvalidQuestionFile, "a section of more than 255 questions"},
    {ErrDiskRead, "a damaged file"},
    {ErrDiskWrite, "disk full"},
    {ErrLockRefused, "a lock the system refuses"},
    {ErrOther, "any other system error"},
};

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

// The names of the current directory's entries of every kind (files,
// folders, links that lead nowhere, FIFOs), read in one search of the
// folder, for a step that looks many names up: each look-up then costs no
// search. A folder that cannot be read lists nothing.
struct FolderListing {
  std::set<std::string> upperNames;  // upper-cased (UpperCase), for any letter case
};
FolderListing ListFolder();
// Whether the listing holds an entry of that name, in any letter case.
bool ListingHolds(const FolderListing& listing, const std::string& name);

// A file read whole, but only when it can matter: an ordinary file (the open
// file looked at, so a device, a FIFO or a folder in its place is never read)
// whose size, looked at first, is one the caller accepts. Nothing of any
// other file is read and no memory is taken for it; an accepted one is read
// in pieces of ReadPieceBytes, never past the size it had. A failure is the
// caller's to judge: these reads never stop the program.
constexpr size_t ReadPieceBytes = 65536;
enum class ReadOutcome {
  Read,       // bytes holds the file
  NoFile,     // nothing under the name
  OtherKind,  // no ordinary file (with Links::NotFollowed, a link too)
  OtherSize,  // an ordinary file of a size not accepted (or changed while read)
  Failed,     // the system refused (systemError says why)
};
struct FileRead {
  ReadOutcome outcome = ReadOutcome::NoFile;
  unsigned long long size = 0;  // the file's size, when it is an ordinary file
  int systemError = 0;
};
enum class Links { Followed, NotFollowed };
// Named in the current directory (as the system spells it, ResolveName) or
// by a path. Accepted: one of sizes.
FileRead ReadFileOfSize(const std::string& path, const std::vector<unsigned long long>& sizes,
                        std::vector<unsigned char>& bytes, Links links);
// Accepted: any size up to maxBytes.
FileRead ReadFileUpTo(const std::string& path, unsigned long long maxBytes,
                      std::vector<unsigned char>& bytes, Links links);

// Renames a file of the current directory to a name that no file has; a
// failure stops the program. The storage hears of the old name deleted and
// the new one written.
void RenameFile(const std::string& from, const std::string& to);

// Renames a file of the current directory to a name that no entry of any
// kind has, never over one: where the system can tell, an entry made under
// that name since the caller looked is not replaced. The rename is durable
// (the folder synced) before it returns, and the storage hears of it as with
// RenameFile. Never stops the program.
enum class Renamed { Done, NameTaken, Failed };
Renamed RenameToFreeName(const std::string& from, const std::string& to);

// The path of the current directory, for messages that tell the player where
// the program looks for its files; "." when the system cannot tell.
std::string CurrentFolder();

// A text file read byte by byte through a buffer.
// It owns its descriptor: it can be moved, never copied, and a file still
// open when a stop passes through is closed when it ends.
// An open file of the folder, which a text or record file is: it owns its
// descriptor, closes it when it ends and hands it on when moved (a move
// onto a file closes the file that one had open).
struct OpenFile {
  int fd = -1;
  std::string name;  // as the program named it, for error reports
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  ~OpenFile();
};

struct TextFile : OpenFile {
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

// A file of fixed-size records. A file closed by its end (a stop passing
// through) is not reported as written.
struct RecordFile : OpenFile {
  size_t recordSize = 0;
  bool written = false;  // a record was written since the file was opened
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

// ReplaceFile in two steps, for a caller that has something to do once the
// replacement is known to be possible and before it is made: the new content
// complete and synced in its locked temporary file, then the rename. Neither
// step stops the program. A replacement prepared and never completed (the
// object ending, a stop passing through) removes its temporary file.
struct PreparedReplacement {
  std::string name;    // as the caller named it
  std::string target;  // as it is spelt on disk
  std::string temp;
  int lockFd = -1;     // open, and the temporary file locked, while prepared
  int systemError = 0;        // why the last step failed
  bool notOrdinary = false;   // it failed on something that is no ordinary file
  bool kept = false;          // completed, and the storage keeps it (ReplaceFile)
  PreparedReplacement() = default;
  PreparedReplacement(const PreparedReplacement&) = delete;
  PreparedReplacement& operator=(const PreparedReplacement&) = delete;
  ~PreparedReplacement();
};
// Everything ReplaceFile does before the rename: false, with nothing left
// behind, when the file cannot be replaced now (an existing file that cannot
// be opened for writing, anything but an ordinary file in its place, a folder
// that takes no new file, a full disk).
bool PrepareReplacement(PreparedReplacement& replacement, const std::string& name,
                        const void* data, size_t size,
                        Leftovers leftovers = Leftovers::RemovedFirst);
// The rename over the name: false (the temporary file removed, the old file
// as it was) when it fails. The storage hears of the file written (kept).
bool CompleteReplacement(PreparedReplacement& replacement);
// Removes a prepared temporary file; nothing happens when none is prepared.
void AbandonReplacement(PreparedReplacement& replacement);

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
  std::string onDisk;  // the lock file's name as it is spelt in the folder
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
// Whether a lock held is still the lock of its name: the lock file is still
// the file of that name (the same device and inode) and still linked. A lock
// file removed or replaced while its lock is held locks nobody out: another
// game opens the name anew and locks what it finds there. TryLockFile looks
// at once, and takes only a lock that still holds; a holder looks again
// before each write it makes under the lock.
bool LockStillHolds(const FileLock& lock);

}  // namespace snm
