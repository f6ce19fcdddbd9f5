#include "folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "cp437.h"
#include "files.h"

// Where an install keeps the question files, from the folder of the program
// and as a whole path; the build sets both from its install layout.
#ifndef SNM_QUESTIONS_FROM_PROGRAM
#define SNM_QUESTIONS_FROM_PROGRAM "../share/games/sinometer"
#endif
#ifndef SNM_QUESTIONS_INSTALLED
#define SNM_QUESTIONS_INSTALLED "/usr/local/share/games/sinometer"
#endif

namespace snm {

std::string CurrentFolder() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > 65536) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

namespace {

bool IsQuestionFileName(const std::string& name) {
  static const std::string head = "PUR";
  static const std::string tail = ".TES";
  if (name.size() < head.size() + tail.size()) return false;
  const auto same = [](char upper, char c) {
    return UpperCase(static_cast<uint8_t>(c)) == static_cast<uint8_t>(upper);
  };
  return std::equal(head.begin(), head.end(), name.begin(), same) &&
         std::equal(tail.begin(), tail.end(), name.end() - static_cast<long>(tail.size()), same);
}

// The question files of a folder, ordinary files only, in byte order.
std::vector<std::string> QuestionFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsQuestionFileName(name)) continue;
    struct stat st;
    if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Tidy(const std::string& path) {
  std::string tidy = std::filesystem::path(path).lexically_normal().string();
  while (tidy.size() > 1 && tidy.back() == '/') tidy.pop_back();
  return tidy;
}

// HOME when it is an absolute path; a relative one is no home (it would put
// the game folder under whatever folder the game was started in), so it is
// ignored as a relative XDG_DATA_HOME is.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
    return entry->pw_dir;
  return "";
}

// The folder the running program was started from; empty when the system
// cannot tell.
std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return "";
  return std::filesystem::path(std::string(buffer.data(), static_cast<size_t>(n)))
      .parent_path()
      .string();
}

// Creates the folder and each missing folder above it, for the player alone
// as base folders of the data home are.
void MakeFolders(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  for (size_t end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), 0700) == 0) continue;
    int e = errno;
    if (e == EEXIST) {
      if (::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      e = ENOTDIR;  // a file stands where a folder has to go
    }
    RunErrorFromErrno(e, "create", path);
  }
}

}  // namespace

bool HoldsQuestionFile(const std::string& folder) { return !QuestionFilesIn(folder).empty(); }

std::string UserGameFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') return Tidy(std::string(dataHome) + "/" + UserFolderName);
  const std::string home = HomeFolder();
  if (home.empty()) return "";
  return Tidy(home + "/.local/share/" + UserFolderName);
}

std::string InstalledQuestionFolder() {
  std::vector<std::string> candidates;
  if (const std::string program = ProgramFolder(); !program.empty())
    candidates.push_back(Tidy(program + "/" + SNM_QUESTIONS_FROM_PROGRAM));
  candidates.push_back(Tidy(SNM_QUESTIONS_INSTALLED));
  for (const std::string& folder : candidates)
    if (HoldsQuestionFile(folder)) return folder;
  return "";
}

GameFolder ChooseGameFolder() {
  GameFolder choice;
  choice.current = HoldsQuestionFile(".");
  choice.path = choice.current ? CurrentFolder() : UserGameFolder();
  return choice;
}

void EnterGameFolder() {
  const GameFolder choice = ChooseGameFolder();
  if (choice.current) return;
  if (choice.path.empty())
    RunError(ErrPathNotFound, "cannot find the game folder: no home folder is known (HOME is not set)");
  MakeFolders(choice.path);
  if (::chdir(choice.path.c_str()) != 0) RunErrorFromErrno(errno, "enter", choice.path);
  const std::string installed = InstalledQuestionFolder();
  if (installed.empty()) return;  // the menu says where the files belong
  for (const std::string& name : QuestionFilesIn(installed)) {
    // Any entry under the name, in any letter case, is the player's: a file,
    // but also a link that leads nowhere or a folder. It is left as it is.
    if (NameInUse(name)) continue;
    // A file larger than any question file is none of this program's: its
    // size is looked at before anything is read, and it is not copied.
    const std::string path = installed + "/" + name;
    std::vector<unsigned char> data;
    const FileRead read = ReadFileUpTo(path, InstalledQuestionFileMaxBytes, data, Links::Followed);
    if (read.outcome == ReadOutcome::Failed) RunErrorFromErrno(read.systemError, "read", path);
    if (read.outcome != ReadOutcome::Read) continue;  // gone since the listing, or too large
    ReplaceFile(name, data.data(), data.size());
  }
}

}  // namespace snm
