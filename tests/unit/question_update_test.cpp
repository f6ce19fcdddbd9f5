// Question files of earlier editions at start: an untouched copy gives way
// to the shipped file and its test's saved game is set aside, a changed copy
// is left alone; in a folder given the shipped files at every start (the
// browser's) the list of the files last found decides. The earlier files
// are two that an earlier edition shipped (tests/data/earlier), the shipped
// ones those of questions/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "colors.h"
#include "console.h"
#include "files.h"
#include "folder_lock.h"
#include "memory_console.h"
#include "runstate.h"
#include "setup.h"
#include "test_catalogue.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::FolderNames;
using testing::OtherGamesLock;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

constexpr int Row100M = 1;
constexpr int Row200 = 3;

std::string earlierFile(const std::string& name) {
  return ReadFileBytes(std::string(SNM_SOURCE_DIR) + "/tests/data/earlier/" + name);
}
std::string shippedFile(const std::string& name) {
  return ReadFileBytes(std::string(SNM_QUESTIONS_DIR) + "/" + name);
}
std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

const std::string SavedBytes(11009, '\x07');

TEST(QuestionUpdateFiles, TheEarlierFilesAreKnownAndTheShippedOnesAreNot) {
  for (int k : {Row100M, Row200}) {
    const TestEntry& test = TestCatalogue[k];
    SCOPED_TRACE(test.questionFileName);
    const std::string earlier = earlierFile(test.questionFileName);
    const std::string shipped = shippedFile(test.questionFileName);
    ASSERT_FALSE(earlier.empty());
    EXPECT_TRUE(isEarlierQuestionFile(test, bytesOf(earlier)));
    EXPECT_FALSE(isShippedQuestionFile(test, bytesOf(earlier)));
    EXPECT_TRUE(isShippedQuestionFile(test, bytesOf(shipped)));
    EXPECT_FALSE(isEarlierQuestionFile(test, bytesOf(shipped)));
    std::string changed = earlier;
    changed[100] ^= 1;  // one letter, the size kept
    EXPECT_FALSE(isEarlierQuestionFile(test, bytesOf(changed)));
    // The earlier file is another test's: no match.
    EXPECT_FALSE(isEarlierQuestionFile(TestCatalogue[k == Row200 ? Row100M : Row200], bytesOf(earlier)));
  }
}

// The folder as a player of an earlier edition left it, given this
// program's files at start.
TEST(QuestionUpdateFiles, AnUntouchedEarlierCopyIsReplacedAndItsSavedGameSetAside) {
  struct Case {
    const char* what;
    std::string copy;          // Pur200.tes in the folder; none when empty
    bool saved;                // Pur200.sav beside it
    bool replaced;             // the shipped file takes the copy's place
  };
  std::string changed = earlierFile("Pur200.tes");
  changed[200] ^= 1;
  const Case cases[] = {
      {"untouched earlier copy with a saved game", earlierFile("Pur200.tes"), true, true},
      {"untouched earlier copy, no saved game", earlierFile("Pur200.tes"), false, true},
      {"the player's changed copy", changed, true, false},
      {"the shipped file already", shippedFile("Pur200.tes"), true, false},
      {"no question file", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    MemoryDisplay display;
    if (!c.copy.empty()) WriteFileBytes("Pur200.tes", c.copy);
    if (c.saved) WriteFileBytes("Pur200.sav", SavedBytes);

    const std::vector<int> setAside = replaceEarlierQuestionFiles(SNM_QUESTIONS_DIR);

    const bool movedAside = c.replaced && c.saved;
    EXPECT_EQ(setAside, movedAside ? std::vector<int>{Row200} : std::vector<int>{});
    if (!c.copy.empty()) {
      EXPECT_EQ(ReadFileBytes("Pur200.tes"), c.replaced ? shippedFile("Pur200.tes") : c.copy);
    }
    EXPECT_EQ(std::filesystem::exists("Pur200.sav"), c.saved && !movedAside);
    if (movedAside) {
      EXPECT_EQ(ReadFileBytes("Pur200.sav.old"), SavedBytes) << "renamed, not deleted";
    }
    // Nothing else is made but the folder's lock file, taken for a
    // replacement: a file the tests lack is not copied in here.
    std::vector<std::string> expected;
    if (c.replaced) expected.push_back("purity.hof.lock");
    if (!c.copy.empty()) expected.push_back("Pur200.tes");
    if (c.saved) expected.push_back(movedAside ? "Pur200.sav.old" : "Pur200.sav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(), expected);
  }
}

TEST(QuestionUpdateFiles, EveryEarlierCopyIsReplacedAndOnlyTheShippedFileTakesItsPlace) {
  ScopedTempDir dir;
  MemoryDisplay display;
  WriteFileBytes("PUR100M.TES", earlierFile("Pur100M.tes"));  // any letter case
  WriteFileBytes("Pur200.tes", earlierFile("Pur200.tes"));
  WriteFileBytes("Pur200.sav", SavedBytes);
  // A shipped folder whose Pur200.tes is not this program's: that copy stays.
  ScopedTempDir shipped;
  WriteFileBytes("Pur100M.tes", shippedFile("Pur100M.tes"));
  WriteFileBytes("Pur200.tes", earlierFile("Pur200.tes"));
  std::filesystem::current_path(dir.path());

  EXPECT_EQ(replaceEarlierQuestionFiles(shipped.path()), std::vector<int>{});
  EXPECT_EQ(ReadFileBytes("PUR100M.TES"), shippedFile("Pur100M.tes")) << "replaced under its own name";
  EXPECT_EQ(ReadFileBytes("Pur200.tes"), earlierFile("Pur200.tes"));
  EXPECT_TRUE(std::filesystem::exists("Pur200.sav"));
  EXPECT_EQ(replaceEarlierQuestionFiles(""), std::vector<int>{}) << "no shipped folder: nothing to do";
}

// Another game in the folder holds its lock (it is saving, say): the copy is
// replaced and the saved game set aside only once it is done. So is the
// browser's list, which is read under the lock.
TEST(QuestionUpdateFiles, TheUpdateWaitsItsTurnUnderTheFoldersLock) {
  for (bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "the browser's list" : "an earlier copy");
    ScopedTempDir dir;
    MemoryDisplay display;
    WriteFileBytes("Pur200.tes", listed ? shippedFile("Pur200.tes") : earlierFile("Pur200.tes"));
    WriteFileBytes("Pur200.sav", SavedBytes);
    OtherGamesLock other(FolderLockName);
    ASSERT_TRUE(other.held());
    int waits = 0;
    display.whileWaiting = [&](int ms) {
      EXPECT_TRUE(std::filesystem::exists("Pur200.sav")) << "nothing moved while the other holds the lock";
      EXPECT_FALSE(std::filesystem::exists(QuestionListName));
      if (++waits == 3) other.release();
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    const std::vector<int> setAside =
        listed ? setAsideSavesOfChangedQuestions() : replaceEarlierQuestionFiles(SNM_QUESTIONS_DIR);
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(setAside, std::vector<int>{Row200});
    EXPECT_TRUE(std::filesystem::exists("Pur200.sav.old"));
  }
}

TEST(QuestionUpdateFiles, ASavedGameGoesToTheFirstFreeNameAndTheStorageHearsOfBoth) {
  ScopedTempDir dir;
  MemoryDisplay display;
  WriteFileBytes("pur200.SAV", SavedBytes);
  WriteFileBytes("Pur200.sav.old", "set aside before");
  WriteFileBytes("Pur200.sav.old2", "and again");
  ASSERT_EQ(setSavedGameAside(TestCatalogue[Row200]), SetAside::Done);
  EXPECT_EQ(ReadFileBytes("Pur200.sav.old3"), SavedBytes);
  EXPECT_EQ(ReadFileBytes("Pur200.sav.old"), "set aside before");
  EXPECT_EQ(ReadFileBytes("Pur200.sav.old2"), "and again");
  EXPECT_FALSE(FindFile("Pur200.sav").found);
  EXPECT_EQ(display.fileChanges, (std::vector<std::string>{"deleted pur200.SAV", "wrote Pur200.sav.old3"}));
  EXPECT_EQ(setSavedGameAside(TestCatalogue[Row200]), SetAside::NoSavedGame) << "none left";
  EXPECT_EQ(setSavedGameAside(TestCatalogue[Row100M]), SetAside::NoSavedGame) << "a 100-question test has none";
}

// Any entry under a set-aside name takes it, in any letter case and of any
// kind: none is written over, followed or moved.
TEST(QuestionUpdateFiles, ASavedGameGoesToTheFirstNameThatNoEntryHas) {
  ScopedTempDir dir;
  MemoryDisplay display;
  WriteFileBytes("Pur200.sav", SavedBytes);
  std::filesystem::create_symlink("nowhere", "Pur200.sav.old");
  WriteFileBytes("PUR200.SAV.OLD2", "set aside before, in capitals");
  ASSERT_EQ(::mkfifo("Pur200.sav.old3", 0644), 0);
  std::filesystem::create_directory("a folder");
  std::filesystem::create_directory_symlink("a folder", "Pur200.sav.old4");
  std::filesystem::create_directory("Pur200.sav.old5");

  EXPECT_EQ(setSavedGameAside(TestCatalogue[Row200]), SetAside::Done);
  EXPECT_EQ(ReadFileBytes("Pur200.sav.old6"), SavedBytes);
  EXPECT_EQ(std::filesystem::read_symlink("Pur200.sav.old"), "nowhere");
  EXPECT_EQ(ReadFileBytes("PUR200.SAV.OLD2"), "set aside before, in capitals");
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status("Pur200.sav.old3")));
  EXPECT_TRUE(std::filesystem::is_symlink("Pur200.sav.old4"));
  EXPECT_TRUE(std::filesystem::is_empty("a folder"));
  EXPECT_TRUE(std::filesystem::is_empty("Pur200.sav.old5"));
  EXPECT_FALSE(std::filesystem::exists("Pur200.sav"));
}

// What the upgrade leaves as it is, and what it goes on with: a link is the
// player's, a shipped file that is not this program's own replaces nothing,
// and a name taken where the saved game would go is passed over. No case
// stops the game.
TEST(QuestionUpdateFiles, TheUpgradeLeavesTheLinksAndFoldersItFindsAsTheyAre) {
  enum class Scene { LinkToEarlierCopy, FolderAtSetAsideName, LinkAtSetAsideName, ShippedIsAFolder,
                     ShippedOfOtherSize };
  struct Case {
    const char* what;
    Scene scene;
    bool replaced;
    const char* setAsideTo;  // where the saved game goes; "" for nowhere
  };
  const Case cases[] = {
      {"the question file a link to an earlier copy", Scene::LinkToEarlierCopy, false, ""},
      {"a folder at Pur200.sav.old", Scene::FolderAtSetAsideName, true, "Pur200.sav.old2"},
      {"a link that leads nowhere at Pur200.sav.old", Scene::LinkAtSetAsideName, true, "Pur200.sav.old2"},
      {"the shipped file a folder", Scene::ShippedIsAFolder, false, ""},
      {"the shipped file of another size", Scene::ShippedOfOtherSize, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir shipped;
    if (c.scene == Scene::ShippedIsAFolder)
      std::filesystem::create_directory("Pur200.tes");
    else if (c.scene == Scene::ShippedOfOtherSize)
      WriteFileBytes("Pur200.tes", shippedFile("Pur200.tes") + "\r\n");
    else
      WriteFileBytes("Pur200.tes", shippedFile("Pur200.tes"));
    ScopedTempDir dir;
    MemoryDisplay display;
    std::filesystem::create_directory("elsewhere");
    if (c.scene == Scene::LinkToEarlierCopy) {
      WriteFileBytes("elsewhere/Pur200.tes", earlierFile("Pur200.tes"));
      std::filesystem::create_symlink("elsewhere/Pur200.tes", "Pur200.tes");
    } else {
      WriteFileBytes("Pur200.tes", earlierFile("Pur200.tes"));
    }
    WriteFileBytes("Pur200.sav", SavedBytes);
    if (c.scene == Scene::FolderAtSetAsideName) std::filesystem::create_directory("Pur200.sav.old");
    if (c.scene == Scene::LinkAtSetAsideName) std::filesystem::create_symlink("nowhere", "Pur200.sav.old");

    const ProgramExit stop = testing::StopOf([&] {
      EXPECT_EQ(replaceEarlierQuestionFiles(shipped.path()),
                c.replaced ? std::vector<int>{Row200} : std::vector<int>{});
    });
    EXPECT_EQ(stop.code, 0) << stop.message;
    EXPECT_EQ(ReadFileBytes("Pur200.tes"), c.replaced ? shippedFile("Pur200.tes") : earlierFile("Pur200.tes"));
    EXPECT_EQ(std::filesystem::is_symlink("Pur200.tes"), c.scene == Scene::LinkToEarlierCopy);
    EXPECT_EQ(ReadFileBytes("elsewhere/Pur200.tes"),
              c.scene == Scene::LinkToEarlierCopy ? earlierFile("Pur200.tes") : "");
    if (*c.setAsideTo) {
      EXPECT_FALSE(std::filesystem::exists("Pur200.sav"));
      EXPECT_EQ(ReadFileBytes(c.setAsideTo), SavedBytes);
    } else {
      EXPECT_EQ(ReadFileBytes("Pur200.sav"), SavedBytes) << "the saved game stays";
    }
    if (c.scene == Scene::FolderAtSetAsideName) {
      EXPECT_TRUE(std::filesystem::is_directory("Pur200.sav.old"));
    }
    if (c.scene == Scene::LinkAtSetAsideName) {
      EXPECT_EQ(std::filesystem::read_symlink("Pur200.sav.old"), "nowhere");
    }
    for (const std::string& name : FolderNames())
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left behind";
  }
}

// A display whose storage hears of the saved game set aside and, at that
// moment, plays another game: the lock file goes, the other game locks the
// new one and saves test 3 against the old questions still in place.
class LockTakenAwayDisplay : public MemoryDisplay {
 public:
  bool fileChanged(const std::string& name, FileChange change) override {
    if (!played_ && change == FileChange::Deleted && name == "Pur200.sav") {
      played_ = true;
      std::filesystem::remove(FolderLockName);
      other_ = std::make_unique<OtherGamesLock>(FolderLockName);
      WriteFileBytes("Pur200.sav", OthersSave);
    }
    return MemoryDisplay::fileChanged(name, change);
  }
  void releaseOther() { other_.reset(); }
  bool otherHolds() const { return other_ && other_->held(); }
  const std::string OthersSave = std::string(11009, '\x2A');

 private:
  bool played_ = false;
  std::unique_ptr<OtherGamesLock> other_;
};

TEST(QuestionUpdateFiles, ALockFileTakenAwayMidwayIsTakenAgainAndTheFolderReadAgain) {
  ScopedTempDir dir;
  LockTakenAwayDisplay display;
  WriteFileBytes("Pur200.tes", earlierFile("Pur200.tes"));
  WriteFileBytes("Pur200.sav", SavedBytes);
  int waits = 0;
  display.whileWaiting = [&](int ms) {
    if (display.otherHolds()) {
      EXPECT_EQ(ReadFileBytes("Pur200.tes"), earlierFile("Pur200.tes")) << "nothing replaced meanwhile";
      ++waits;
      display.releaseOther();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };

  EXPECT_EQ(replaceEarlierQuestionFiles(SNM_QUESTIONS_DIR), std::vector<int>{Row200});
  EXPECT_EQ(waits, 1) << "the lock on the new lock file is waited for";
  EXPECT_EQ(ReadFileBytes("Pur200.tes"), shippedFile("Pur200.tes"));
  EXPECT_FALSE(std::filesystem::exists("Pur200.sav")) << "no saved game stays against the new questions";
  EXPECT_EQ(ReadFileBytes("Pur200.sav.old"), SavedBytes);
  EXPECT_EQ(ReadFileBytes("Pur200.sav.old2"), display.OthersSave);
}

// The browser's folder: the shipped files are there at every start, the
// saved games from the last visit, and the list of what the game found then.
// The list a folder of these files would get.
std::string listOf(const std::string& bytes200, const std::string& bytes400) {
  ScopedTempDir elsewhere;
  MemoryDisplay quiet;
  WriteFileBytes("Pur200.tes", bytes200);
  WriteFileBytes("Pur400.tes", bytes400);
  setAsideSavesOfChangedQuestions();
  return ReadFileBytes(QuestionListName);
}

TEST(QuestionUpdateList, ASavedGameIsSetAsideWhenItsFileIsNotTheOneListed) {
  const std::string shipped200 = shippedFile("Pur200.tes");
  const std::string shipped400 = shippedFile("Pur400.tes");
  const std::string listNow = listOf(shipped200, shipped400);
  const std::string listBefore = listOf(earlierFile("Pur200.tes"), shipped400);
  struct Case {
    const char* what;
    std::string list;  // none when empty
    std::vector<int> setAside;
  };
  const Case cases[] = {
      {"no list: a folder of an edition that kept none", "", {3, 4}},
      {"the list names the files as they are", listNow, {}},
      {"the list names an earlier 200", listBefore, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    MemoryDisplay display;
    WriteFileBytes("Pur200.tes", shipped200);
    WriteFileBytes("Pur400.tes", shipped400);
    WriteFileBytes("Pur200.sav", SavedBytes);
    WriteFileBytes("Pur400.sav", SavedBytes);
    if (!c.list.empty()) WriteFileBytes(QuestionListName, c.list);

    EXPECT_EQ(setAsideSavesOfChangedQuestions(), c.setAside);
    for (const char* name : {"Pur200.sav", "Pur400.sav"}) {
      const bool aside = std::find(c.setAside.begin(), c.setAside.end(), name[3] == '2' ? 3 : 4) !=
                         c.setAside.end();
      EXPECT_EQ(std::filesystem::exists(name), !aside) << name;
      EXPECT_EQ(std::filesystem::exists(std::string(name) + ".old"), aside) << name;
    }
    EXPECT_EQ(ReadFileBytes(QuestionListName), listNow);
    // An unchanged list is not written again.
    const bool listWritten = std::find(display.fileChanges.begin(), display.fileChanges.end(),
                                       std::string("wrote ") + QuestionListName) != display.fileChanges.end();
    EXPECT_EQ(listWritten, c.list != listNow);
    // The next start finds the list as it left it and sets nothing aside.
    WriteFileBytes("Pur200.sav", SavedBytes);
    EXPECT_EQ(setAsideSavesOfChangedQuestions(), std::vector<int>{});
  }
  EXPECT_EQ(listNow.find("Pur200.tes " + std::to_string(shipped200.size()) + " "), 0u) << listNow;
}

TEST(QuestionUpdateNotice, OneLineNamesTheTestsAndFitsTheRow) {
  EXPECT_EQ(setAsideNotice({}), "");
  EXPECT_EQ(setAsideNotice({3}), "New questions in test 3: its saved game was set aside.");
  EXPECT_EQ(setAsideNotice({3, 7}), "New questions in tests 3 and 7: their saved games were set aside.");
  const std::string all = setAsideNotice({3, 4, 5, 6, 7});
  EXPECT_EQ(all, "New questions in tests 3, 4, 5, 6 and 7: their saved games were set aside.");
  EXPECT_LE(all.size(), 79u);
}

// The first menu shows the notice in yellow on the row between the tests
// and "Selection: "; the next menu of the same program shows none.
TEST(QuestionUpdateNotice, TheFirstMenuSaysItOnce) {
  ScopedTempDir dir;
  for (int k = 1; k <= TestCount; ++k)
    WriteFileBytes(TestCatalogue[k].questionFileName, shippedFile(TestCatalogue[k].questionFileName));
  MemoryDisplay display;
  const std::string notice = setAsideNotice({3});
  RunState rs;
  resetRunState(rs);
  display.type("2");
  ASSERT_TRUE(selectTest(rs, notice));
  CloseTextFile(rs.questionFile);
  EXPECT_EQ(RowTrimmed(12), notice);
  for (int c = 1; c <= static_cast<int>(notice.size()); ++c)
    if (notice[c - 1] != ' ') {
      EXPECT_EQ(ForegroundAt(c, 12), Yellow) << "column " << c;
    }
  EXPECT_EQ(RowTrimmed(13), "Selection: 2");
}

}  // namespace
}  // namespace snm
