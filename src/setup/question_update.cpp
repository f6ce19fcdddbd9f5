// Question files of earlier editions brought up to date at start, and the
// saved games made against them set aside.
#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "folder_lock.h"
#include "setup.h"

namespace snm {

namespace {

// The bytes of the folder's file of that name (in any letter case); false
// when there is no ordinary file of that name.
bool readFolderFile(const std::string& name, std::vector<unsigned char>& bytes) {
  const FoundFile found = FindFile(name);
  return found.found && ReadWholeFile(found.nameOnDisk, bytes);
}

// The list's line for a question file as it is now.
std::string listLine(const TestEntry& test, const std::vector<unsigned char>& bytes) {
  char line[80];
  std::snprintf(line, sizeof line, "%s %zu %016llX", test.questionFileName, bytes.size(),
                static_cast<unsigned long long>(questionFileDigest(bytes)));
  return line;
}

bool listHolds(const std::string& list, const std::string& line) {
  return ("\n" + list).find("\n" + line + "\r\n") != std::string::npos;
}

// The list as the folder's question files are now, and each test's line.
std::string currentQuestionList(std::string (&lines)[TestCount + 1]) {
  std::string list;
  for (int k = 1; k <= TestCount; ++k) {
    std::vector<unsigned char> file;
    if (!readFolderFile(TestCatalogue[k].questionFileName, file)) continue;
    lines[k] = listLine(TestCatalogue[k], file);
    list += lines[k] + "\r\n";
  }
  return list;
}

// The name of a saved game set aside: n = 1 is its name with the ending,
// 2, 3, ... add the number.
std::string asideName(const TestEntry& test, int n) {
  const std::string base = std::string(test.savedGameName) + SetAsideEnding;
  return n == 1 ? base : base + std::to_string(n);
}

}  // namespace

bool setSavedGameAside(const TestEntry& test) {
  if (!test.savable()) return false;
  const FoundFile saved = FindFile(test.savedGameName);
  if (!saved.found) return false;
  // The first free name: one set aside before stays as it is.
  int n = 1;
  while (FindFile(asideName(test, n)).found) ++n;
  RenameFile(saved.nameOnDisk, asideName(test, n));
  return true;
}

void deleteSavedGames() {
  for (int k = 1; k <= TestCount; ++k) {
    const TestEntry& test = TestCatalogue[k];
    if (!test.savable()) continue;
    if (FindFile(test.savedGameName).found) DeleteFile(ResolveName(test.savedGameName));
    // Set aside under the first free name each time, so they stand in a row.
    for (int n = 1; FindFile(asideName(test, n)).found; ++n) DeleteFile(ResolveName(asideName(test, n)));
  }
}

void writeQuestionList() {
  std::string lines[TestCount + 1];
  const std::string list = currentQuestionList(lines);
  ReplaceFile(QuestionListName, list.data(), list.size());
}

std::vector<int> replaceEarlierQuestionFiles(const std::string& shippedFolder) {
  std::vector<int> setAside;
  if (shippedFolder.empty()) return setAside;
  // Taken at the first old copy, so that a folder with none gets no lock
  // file; a game saving or resuming meanwhile waits its turn, as we wait ours.
  FileLock lock;
  for (int k = 1; k <= TestCount; ++k) {
    const TestEntry& test = TestCatalogue[k];
    std::vector<unsigned char> copy;
    if (!readFolderFile(test.questionFileName, copy) || !isEarlierQuestionFile(test, copy)) continue;
    // Only this program's own file takes its place.
    std::vector<unsigned char> shipped;
    if (!ReadWholeFile(shippedFolder + "/" + test.questionFileName, shipped) ||
        !isShippedQuestionFile(test, shipped))
      continue;
    if (lock.fd < 0) {
      takeFolderLock(lock, SavedGameLockNotice);
      // Looked at again under the lock: another game may have been first.
      if (!readFolderFile(test.questionFileName, copy) || !isEarlierQuestionFile(test, copy)) continue;
    }
    ReplaceFile(ResolveName(test.questionFileName), shipped.data(), shipped.size());
    if (setSavedGameAside(test)) setAside.push_back(k);
  }
  return setAside;
}

std::vector<int> setAsideSavesOfChangedQuestions() {
  // The list and the saved games are read and changed in one turn, so that
  // a save of another game (another tab) never falls between them.
  FileLock lock;
  takeFolderLock(lock, SavedGameLockNotice);
  std::vector<int> setAside;
  std::vector<unsigned char> bytes;
  const bool listed = readFolderFile(QuestionListName, bytes);
  const std::string list(bytes.begin(), bytes.end());
  std::string lines[TestCount + 1];
  const std::string fresh = currentQuestionList(lines);
  for (int k = 1; k <= TestCount; ++k) {
    if (lines[k].empty()) continue;
    // Without a list the saved games were made by an edition that kept
    // none: every one of its question files was an earlier one.
    if (listed && listHolds(list, lines[k])) continue;
    if (setSavedGameAside(TestCatalogue[k])) setAside.push_back(k);
  }
  if (!listed || list != fresh) ReplaceFile(QuestionListName, fresh.data(), fresh.size());
  return setAside;
}

std::string setAsideNotice(const std::vector<int>& rows) {
  if (rows.empty()) return "";
  std::string tests;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) tests += i + 1 == rows.size() ? " and " : ", ";
    tests += TestCatalogue[rows[i]].digit;
  }
  if (rows.size() == 1) return "New questions in test " + tests + ": its saved game was set aside.";
  return "New questions in tests " + tests + ": their saved games were set aside.";
}

}  // namespace snm
