// Where the game folder is kept besides the files that the file services
// write: the seam of a back end whose folder lives in other storage (the
// browser's). The terminal edition installs none: the disk is the store.
#pragma once

#include <string>

namespace snm {

// How a file of the game folder changed.
enum class FileChange { Written, Deleted };

class FolderStorage {
 public:
  virtual ~FolderStorage() = default;
  // Called by the file services after a file of the game folder was written
  // whole or deleted: that one file is stored, or deleted, durably before
  // this returns. Returns false when the storage refused to keep a written
  // file: it then stands in the folder for this visit only, and the storage
  // has told the user which file it is.
  virtual bool fileChanged(const std::string& name, FileChange change) = 0;
  // Takes into the folder what other games sharing the storage stored since
  // (the browser's other tabs): a file another stored replaces the folder's,
  // one another deleted goes, one the storage refused stays (RefreshFolder).
  virtual void refreshFolder() {}
  // The storage's own lock across the games that share it (the browser's
  // tabs), tried once by TryLockFile when it holds the file lock of that
  // name, without waiting: false when another game holds it.
  virtual bool tryLockStorage(const std::string& /*name*/) { return true; }
  virtual void unlockStorage(const std::string& /*name*/) {}
};

// The storage that the file services tell of every change; nullptr (as at
// the start) for none. The file services hold it as they hold the current
// directory: one for the process.
void UseFolderStorage(FolderStorage* storage);

}  // namespace snm
