// What the file services' own sources share; files.h is their front, and
// no other library includes this: the storage told of every change,
// letter-case-blind names, the system's reasons for a failure and the
// failures that stop the program, whole reads and writes of a descriptor,
// and the names of the temporary files a replacement writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "files.h"
#include "storage.h"

namespace snm {

// The storage in use (UseFolderStorage), none as at the start.
FolderStorage* StorageInUse();
// Tells the storage, if one is in use, of a change to a file of the folder;
// false when it refused to keep a written file.
bool TellStorage(const std::string& name, FileChange change);

bool SameIgnoringCase(const std::string& a, const char* b);

// The words of a system error (errno) in a run-time error's line.
const char* ReasonOf(int systemError);
// A failed write: a full disk (or a file larger than the process may
// write) is 101, the rest as their system error says.
[[noreturn]] void WriteFailed(int systemError, const std::string& name);
[[noreturn]] void NotAnOrdinaryFile(const std::string& action, const std::string& name);

// Closes the file's descriptor, if open: 0, or the system error of a close
// that failed.
int CloseOpenFile(OpenFile& file);

// Reads up to size bytes, fewer only at the end of the file; -1 on an error
// (errno says which).
ssize_t ReadFully(int fd, void* data, size_t size);
// Writes all bytes; returns 0 or the errno of the failure (ENOSPC for a write
// that stored fewer bytes without an error).
int WriteFully(int fd, const void* data, size_t size);

// A replacement's temporary file: "." + name + "." + process id + "." +
// attempt + TempSuffix. The pid says whose it is, the attempt number keeps
// two writes of one program apart.
constexpr const char* TempSuffix = ".tmp";
std::string TempNameOf(const std::string& target, int attempt);
// Whether the name still stands for the open file: a file replaced or
// removed under the name since it was opened is another's.
bool NameIsStill(const char* name, int fd);

}  // namespace snm
