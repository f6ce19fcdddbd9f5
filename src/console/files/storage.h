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
  // whole or deleted. A storage that refuses a written file stops the
  // program with the write error (RunError, files.h).
  virtual void fileChanged(const std::string& name, FileChange change) = 0;
};

// The storage that the file services tell of every change; nullptr (as at
// the start) for none. The file services hold it as they hold the current
// directory: one for the process.
void UseFolderStorage(FolderStorage* storage);
FolderStorage* CurrentFolderStorage();

}  // namespace snm
