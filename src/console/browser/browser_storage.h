// The browser edition's storage of the game folder: the folder the game
// writes is in the page's memory, and IndexedDB keeps each of its files as
// an entry of its own (browser_pre.js): a written file is stored, a deleted
// one deleted there, durably, before the game goes on; the folder takes in
// what the page's other tabs stored when the game looks afresh; and the
// file lock is the folder's Web Lock across the tabs too. Where the browser
// keeps nothing, or refuses a file later, the file stays in memory for the
// visit and the page says so.
#pragma once

#include <string>

#include "storage.h"

namespace snm {

class BrowserStorage : public FolderStorage {
 public:
  // False when the browser keeps the written file for this visit only.
  bool fileChanged(const std::string& name, FileChange change) override;
  void refreshFolder() override;
  bool tryLockStorage(const std::string& name) override;
  void unlockStorage(const std::string& name) override;
};

}  // namespace snm
