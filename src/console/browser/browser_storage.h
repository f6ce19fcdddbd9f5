// The browser edition's storage of the game folder: the folder the game
// writes is in the page's memory, and each change is stored in the
// browser's IndexedDB before the game goes on (browser_pre.js loads it at
// the start).
#pragma once

#include <string>

#include "storage.h"

namespace snm {

class BrowserStorage : public FolderStorage {
 public:
  // Stores the folder; a written file that the browser refuses to store
  // stops the program with the write error.
  void fileChanged(const std::string& name, FileChange change) override;
};

}  // namespace snm
