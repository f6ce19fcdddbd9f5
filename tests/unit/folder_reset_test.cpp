// The browser's reset of its folder: a blank hall of fame, the question
// list as the folder's question files are, no saved game, set aside or not,
// under the folder's lock; the next start sets nothing aside.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "folder_lock.h"
#include "halloffame.h"
#include "mainloop.h"
#include "memory_console.h"
#include "setup.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(FolderReset, LeavesABlankHallOfFameTheListAndNoSavedGame) {
  const std::string questions200 = ReadFileBytes(std::string(SNM_QUESTIONS_DIR) + "/Pur200.tes");
  // What the folder holds beside its question file and a hall of fame.
  const std::vector<std::vector<std::string>> folders = {
      {},
      {"Pur200.sav", "Pur1000.sav"},
      {"pur200.SAV", "Pur200.sav.old", "Pur200.sav.old2", "Pur200.sav.old3", QuestionListName},
  };
  for (const auto& names : folders) {
    SCOPED_TRACE(names.size());
    ScopedTempDir dir;
    MemoryDisplay display;
    WriteFileBytes("Pur200.tes", questions200);
    WriteFileBytes(HofFileName, std::string(3720, 'x'));
    for (const std::string& name : names) WriteFileBytes(name, "stale");

    resetGameFolder();

    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Pur200.tes", "purity.hof", "purity.hof.lock",
                                                       QuestionListName}));
    HofFile hof;
    readHallOfFame(hof);
    EXPECT_EQ(hofName(hof.tables[1], 1), "<BLANK>");
    EXPECT_EQ(ReadFileBytes(HofFileName).size(), 3720u);
    // A game saved after the reset is not set aside at the next start.
    WriteFileBytes("Pur200.sav", std::string(11009, '\0'));
    EXPECT_EQ(setAsideSavesOfChangedQuestions(), std::vector<int>{});
    EXPECT_TRUE(FindFile("Pur200.sav").found);
  }
}

TEST(FolderReset, WaitsItsTurnUnderTheFoldersLock) {
  ScopedTempDir dir;
  MemoryDisplay display;
  WriteFileBytes("Pur200.sav", "saved");
  testing::OtherGamesLock other(FolderLockName);
  ASSERT_TRUE(other.held());
  int waits = 0;
  display.whileWaiting = [&](int ms) {
    EXPECT_TRUE(FindFile("Pur200.sav").found) << "nothing is deleted while the other holds the lock";
    if (++waits == 3) other.release();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  resetGameFolder();
  EXPECT_EQ(waits, 3);
  EXPECT_FALSE(FindFile("Pur200.sav").found);
  EXPECT_TRUE(FindFile(HofFileName).found);
}

}  // namespace
}  // namespace snm
