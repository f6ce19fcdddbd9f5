// The folder's names, letter case aside: finding a file, a name in use,
// the folder listed once, deleting and renaming.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cp437.h"
#include "files_internal.h"

namespace snm {

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (UpperCase(x) != UpperCase(y)) return false;
  }
  return true;
}

FoundFile FindFile(const std::string& name) {
  FoundFile result;
  if (name.empty() || name.find('/') != std::string::npos) return result;
  // An exact match wins, so a file under the very name needs no search of
  // the folder: one look-up, however many files the folder holds.
  struct stat exactSt;
  if (::stat(name.c_str(), &exactSt) == 0 && S_ISREG(exactSt.st_mode)) {
    result.found = true;
    result.size = exactSt.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(exactSt.st_size);
    result.nameOnDisk = name;
    return result;
  }
  DIR* dir = ::opendir(".");
  if (!dir) return result;
  std::string best;
  bool exact = false;
  uint32_t bestSize = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (!SameIgnoringCase(name, entry->d_name)) continue;
    struct stat st;
    if (::stat(entry->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string candidate = entry->d_name;
    bool isExact = candidate == name;
    if (best.empty() || (isExact && !exact) || (!exact && candidate < best)) {
      best = candidate;
      exact = isExact;
      bestSize = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    }
  }
  ::closedir(dir);
  if (best.empty()) return result;
  result.found = true;
  result.size = bestSize;
  result.nameOnDisk = best;
  return result;
}

bool NameInUse(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0) return true;
  DIR* dir = ::opendir(".");
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir))
    if (SameIgnoringCase(name, entry->d_name) && ::lstat(entry->d_name, &st) == 0) {
      found = true;
      break;
    }
  ::closedir(dir);
  return found;
}

std::string ResolveName(const std::string& name) {
  FoundFile f = FindFile(name);
  return f.found ? f.nameOnDisk : name;
}

void DeleteFile(const std::string& name) {
  std::string n = name.substr(0, 79);
  if (::unlink(ResolveName(n).c_str()) == 0) TellStorage(n, FileChange::Deleted);
}

FolderListing ListFolder() {
  FolderListing listing;
  DIR* dir = ::opendir(".");
  if (!dir) return listing;
  while (dirent* entry = ::readdir(dir)) {
    std::string upper = entry->d_name;
    for (char& c : upper) c = static_cast<char>(UpperCase(static_cast<unsigned char>(c)));
    listing.upperNames.insert(std::move(upper));
  }
  ::closedir(dir);
  return listing;
}

bool ListingHolds(const FolderListing& listing, const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(UpperCase(static_cast<unsigned char>(c)));
  return listing.upperNames.count(upper) != 0;
}

void RenameFile(const std::string& from, const std::string& to) {
  const std::string onDisk = ResolveName(from);
  if (::rename(onDisk.c_str(), to.c_str()) != 0) RunErrorFromErrno(errno, "rename", onDisk);
  TellStorage(onDisk, FileChange::Deleted);
  TellStorage(to, FileChange::Written);
}

Renamed RenameToFreeName(const std::string& from, const std::string& to) {
  const std::string onDisk = ResolveName(from);
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return Renamed::NameTaken;
  int rc = -1;
#ifdef RENAME_NOREPLACE
  rc = ::renameat2(AT_FDCWD, onDisk.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && errno == EEXIST) return Renamed::NameTaken;
  // A file system that cannot promise it renames as others do, the name
  // having been looked at just before.
  if (rc != 0 && errno != EINVAL && errno != ENOSYS) return Renamed::Failed;
#endif
  if (rc != 0 && ::rename(onDisk.c_str(), to.c_str()) != 0) return Renamed::Failed;
  // Durable before the caller goes on: a file replaced next (the upgrade's
  // question file) never reaches the disk before this rename does.
  if (const int dirFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  TellStorage(onDisk, FileChange::Deleted);
  TellStorage(to, FileChange::Written);
  return Renamed::Done;
}

}  // namespace snm
