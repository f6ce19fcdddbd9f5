// The browser's storage over IndexedDB, through the JavaScript of
// browser_pre.js (Module.snmStoreFolder).
#include "browser_storage.h"

#include <emscripten.h>

#include "files.h"

namespace snm {

namespace {

// Stores the game folder in IndexedDB; 0 when it was stored, 1 when the
// browser refused.
EM_ASYNC_JS(int, snm_store_folder, (), {
  return await Module.snmStoreFolder();
});

}  // namespace

void BrowserStorage::fileChanged(const std::string& name, FileChange change) {
  const bool stored = snm_store_folder() == 0;
  // A delete's outcome is never reported: the file is gone for this visit.
  if (!stored && change == FileChange::Written)
    RunError(ErrDiskWrite, "cannot write " + name + ": the browser refused to store it");
}

}  // namespace snm
