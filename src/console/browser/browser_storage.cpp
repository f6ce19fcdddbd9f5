// The browser's storage over IndexedDB and Web Locks, through the
// JavaScript of browser_pre.js (Module.snmStoreFile, snmRefreshFolder,
// snmTryLock, snmUnlock).
#include "browser_storage.h"

#include <emscripten.h>

namespace snm {

namespace {

// Stores one file of the game folder in IndexedDB, or deletes it there; 0
// once it is durably done, 1 when the browser keeps it for this visit only.
EM_ASYNC_JS(int, snm_store_file, (const char* name, int deleted), {
  return await Module.snmStoreFile(UTF8ToString(name), deleted != 0);
});

// Takes into the folder what the page's other tabs stored.
EM_ASYNC_JS(void, snm_refresh_folder, (), {
  await Module.snmRefreshFolder();
});

// The folder's lock across the page's tabs, tried once: 0 once held, 1 when
// another tab holds it.
EM_ASYNC_JS(int, snm_try_lock_storage, (const char* name), {
  return await Module.snmTryLock(UTF8ToString(name));
});

EM_JS(void, snm_unlock_storage, (const char* name), {
  Module.snmUnlock(UTF8ToString(name));
});

}  // namespace

bool BrowserStorage::fileChanged(const std::string& name, FileChange change) {
  // A refused write leaves the file in the folder for this visit, and the
  // page says which file it is and what to do; the game goes on. A delete's
  // outcome is never reported.
  return snm_store_file(name.c_str(), change == FileChange::Deleted ? 1 : 0) == 0;
}

void BrowserStorage::refreshFolder() { snm_refresh_folder(); }

bool BrowserStorage::tryLockStorage(const std::string& name) {
  return snm_try_lock_storage(name.c_str()) == 0;
}

void BrowserStorage::unlockStorage(const std::string& name) { snm_unlock_storage(name.c_str()); }

}  // namespace snm
