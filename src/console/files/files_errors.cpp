// The one failure path: the run-time error numbers, the system's reasons,
// and the stop with "Runtime error N: ...".
#include "files.h"

#include <cerrno>
#include <cstring>

#include "files_internal.h"
#include "program_exit.h"

namespace snm {

// Turns a system error into the program's stop: one switch picks the words, another the number,
// and both are joined into the single line that RunError throws as ProgramExit. Control never
// comes back from RunError, so callers must have closed or saved what they need, errno included,
// before they report.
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

// Coarser than the words: ENAMETOOLONG shares the number of ENOTDIR, but its text comes from
// strerror, so the line still tells them apart.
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
  // ENOENT with "open" and A.DAT gives "cannot open A.DAT: file not found" under ErrFileNotFound.
  RunError(ErrorNumberOf(systemError),
           "cannot " + action + " " + fileName + ": " + ReasonOf(systemError));
}

[[noreturn]] void WriteFailed(int systemError, const std::string& name) {
  if (systemError == ENOSPC || systemError == EFBIG || systemError == EDQUOT)
    RunError(ErrDiskWrite, "cannot write " + name + ": " + ReasonOf(systemError));
  RunErrorFromErrno(systemError, "write", name);
}

// For a FIFO, device or link met where a file belongs: often no errno exists to look up, so number
// and words are fixed here.
[[noreturn]] void NotAnOrdinaryFile(const std::string& action, const std::string& name) {
  RunError(ErrAccessDenied, "cannot " + action + " " + name + ": access denied (not an ordinary file)");
}

}  // namespace snm
