// Question files of earlier editions brought up to date at start, and the
// saved games made against them set aside.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "folder_lock.h"
#include "setup.h"

namespace snm {

namespace {

// The player's copy of the test's question file, when it is, byte for byte,
// one that an earlier edition shipped: the ordinary file under the name (in
// any letter case) itself, never a link, of an earlier size; nothing else is
// read. Its name as it is spelt on disk goes to nameOnDisk.
bool readEarlierCopy(const TestEntry& test, std::string& nameOnDisk, std::vector<unsigned char>& bytes) {
  const FoundFile found = FindFile(test.questionFileName);
  if (!found.found) return false;
  const FileRead read =
      ReadFileOfSize(found.nameOnDisk, earlierQuestionFileSizes(test), bytes, Links::NotFollowed);
  if (read.outcome != ReadOutcome::Read || !isEarlierQuestionFile(test, bytes)) return false;
  nameOnDisk = found.nameOnDisk;
  return true;
}

// This program's own file of the test from the shipped folder; nothing of a
// file of another size, or of anything but an ordinary file, is read.
bool readShippedFile(const std::string& folder, const TestEntry& test, std::vector<unsigned char>& bytes) {
  const FileRead read =
      ReadFileOfSize(folder + "/" + test.questionFileName, {test.expectedSize}, bytes, Links::Followed);
  return read.outcome == ReadOutcome::Read && isShippedQuestionFile(test, bytes);
}

// The list's line for the test's question file as it is now; "" when the
// folder holds none. A file of a size that no edition shipped cannot be
// chosen and is not read: it is listed by its size alone, with digest 0.
std::string listLine(const TestEntry& test) {
  const FoundFile found = FindFile(test.questionFileName);
  if (!found.found) return "";
  std::vector<unsigned long long> sizes = earlierQuestionFileSizes(test);
  sizes.push_back(test.expectedSize);
  std::vector<unsigned char> bytes;
  const FileRead read = ReadFileOfSize(found.nameOnDisk, sizes, bytes, Links::Followed);
  if (read.outcome != ReadOutcome::Read && read.outcome != ReadOutcome::OtherSize) return "";
  const unsigned long long digest = read.outcome == ReadOutcome::Read ? questionFileDigest(bytes) : 0;
  char line[80];
  std::snprintf(line, sizeof line, "%s %llu %016llX", test.questionFileName, read.size, digest);
  return line;
}

bool listHolds(const std::string& list, const std::string& line) {
  return ("\n" + list).find("\n" + line + "\r\n") != std::string::npos;
}

// The list as the folder's question files are now, and each test's line.
std::string currentQuestionList(std::string (&lines)[TestCount + 1]) {
  std::string list;
  for (int k = 1; k <= TestCount; ++k) {
    lines[k] = listLine(TestCatalogue[k]);
    if (!lines[k].empty()) list += lines[k] + "\r\n";
  }
  return list;
}

// The name of a saved game set aside: n = 1 is its name with the ending,
// 2, 3, ... add the number.
std::string asideName(const TestEntry& test, unsigned long n) {
  const std::string base = std::string(test.savedGameName) + SetAsideEnding;
  return n == 1 ? base : base + std::to_string(n);
}

void noteRow(std::vector<int>& rows, int k) {
  if (std::find(rows.begin(), rows.end(), k) == rows.end()) rows.push_back(k);
}

}  // namespace

SetAside setSavedGameAside(const TestEntry& test) {
  if (!test.savable()) return SetAside::NoSavedGame;
  const FoundFile saved = FindFile(test.savedGameName);
  if (!saved.found) return SetAside::NoSavedGame;
  // The first free name: one set aside before stays as it is, and so does
  // whatever else stands under a name. One listing serves every name tried.
  const FolderListing listing = ListFolder();
  for (unsigned long n = 1;; ++n) {
    const std::string aside = asideName(test, n);
    if (ListingHolds(listing, aside)) continue;
    switch (RenameToFreeName(saved.nameOnDisk, aside)) {
      case Renamed::Done: return SetAside::Done;
      case Renamed::NameTaken: continue;  // made since the folder was listed
      case Renamed::Failed: return SetAside::Failed;
    }
  }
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
  // Taken at the first old copy that can be replaced, so that a folder with
  // none gets no lock file; a game saving or resuming meanwhile waits its
  // turn, as we wait ours.
  FileLock lock;
  for (int k = 1; k <= TestCount; ++k) {
    const TestEntry& test = TestCatalogue[k];
    std::string copyName;
    std::vector<unsigned char> copy, shipped;
    // Only this program's own file takes the place of an untouched copy.
    if (!readEarlierCopy(test, copyName, copy) || !readShippedFile(shippedFolder, test, shipped))
      continue;
    // The new file is made ready beside the copy first: a copy that cannot
    // be replaced is played as it is, with its saved game.
    PreparedReplacement replacement;
    if (!PrepareReplacement(replacement, copyName, shipped.data(), shipped.size())) continue;
    if (lock.fd < 0) takeFolderLock(lock, SavedGameLockNotice);
    // Under the lock, looked at again (another game may have been first),
    // then the saved game set aside and only then the file replaced, each
    // write on a lock that still holds.
    for (;;) {
      std::string nameNow;
      if (!readEarlierCopy(test, nameNow, copy) || nameNow != copyName) break;
      if (!confirmFolderLock(lock, SavedGameLockNotice)) continue;
      const SetAside aside = setSavedGameAside(test);
      if (aside == SetAside::Failed) break;  // no new questions under an old save
      if (aside == SetAside::Done) noteRow(setAside, k);
      // A save made under another game's lock meanwhile is set aside too.
      if (!confirmFolderLock(lock, SavedGameLockNotice)) continue;
      CompleteReplacement(replacement);
      break;
    }
  }
  return setAside;
}

std::vector<int> setAsideSavesOfChangedQuestions() {
  // The list and the saved games are read and changed in one turn, so that
  // a save of another game (another tab) never falls between them.
  FileLock lock;
  takeFolderLock(lock, SavedGameLockNotice);
  std::vector<int> setAside;
  for (bool again = true; again;) {
    again = false;
    std::vector<unsigned char> bytes;
    const FoundFile listFile = FindFile(QuestionListName);
    const bool listed = listFile.found;
    if (listed) ReadFileUpTo(listFile.nameOnDisk, QuestionListMaxBytes, bytes, Links::Followed);
    const std::string list(bytes.begin(), bytes.end());
    std::string lines[TestCount + 1];
    const std::string fresh = currentQuestionList(lines);
    std::vector<int> changed;
    for (int k = 1; k <= TestCount; ++k) {
      if (lines[k].empty()) continue;
      // Without a list the saved games were made by an edition that kept
      // none: every one of its question files was an earlier one.
      if (!listed || !listHolds(list, lines[k])) changed.push_back(k);
    }
    bool refused = false;
    for (int k : changed) {
      if (!confirmFolderLock(lock, SavedGameLockNotice)) {
        again = true;
        break;
      }
      const SetAside aside = setSavedGameAside(TestCatalogue[k]);
      if (aside == SetAside::Done) noteRow(setAside, k);
      refused = refused || aside == SetAside::Failed;
    }
    // A saved game left in place is looked at again at the next start.
    if (again || refused || (listed && list == fresh)) continue;
    if (!confirmFolderLock(lock, SavedGameLockNotice)) {
      again = true;
      continue;
    }
    ReplaceFile(QuestionListName, fresh.data(), fresh.size());
  }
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
