// The storage beside the disk that the file services tell of every change
// (storage.h): one for the process, as the current directory is.
#include "files.h"

#include "files_internal.h"
#include "storage.h"

namespace snm {

namespace {

FolderStorage* g_storage = nullptr;

}  // namespace

void UseFolderStorage(FolderStorage* storage) { g_storage = storage; }

FolderStorage* StorageInUse() { return g_storage; }

bool TellStorage(const std::string& name, FileChange change) {
  return !g_storage || g_storage->fileChanged(name, change);
}

void RefreshFolder() {
  if (g_storage) g_storage->refreshFolder();
}

}  // namespace snm
