// The write-back shared by games in one folder: under the lock the file is
// read again, so entries another game wrote while this player typed a name
// stay, and this entry goes in only if it still beats the list as it now
// stands. It is read again before the congratulation too, so a result
// already pushed out is not asked for a name. "Another game" is a second
// HofFile loaded from the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "files.h"
#include "halloffame.h"
#include "hof_test_support.h"
#include "memory_console.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::LoadedHof;
using testing::ReadFileBytes;
using testing::RecordBytes;
using testing::ScopedTempDir;

constexpr int Table = 2;  // the 200-question test's

std::vector<std::string> Names(const HofFile& hof, HofList list) {
  std::vector<std::string> names;
  const int first = list == HofList::Fame ? 1 : 11;
  for (int slot = first; slot < first + 10; ++slot)
    names.push_back(hofName(hof.tables[Table], slot));
  return names;
}

// This game's player, entered through the prompt.
void EnterMine(MemoryDisplay& display, HofList list, double score, HofFile& hof) {
  RecordFile file;
  HideCursor();
  display.type("Mine\r");
  if (list == HofList::Fame)
    enterFameList(score, 200, hof);
  else
    enterShameList(score, 200, hof);
}

TEST(HofLock, EntriesAnotherGameWroteMeanwhileAreKept) {
  struct Case {
    HofList list;
    std::vector<std::string> names;  // the list's first three slots afterwards
  };
  const Case cases[] = {
      {HofList::Fame, {"Other", "Mine", "<BLANK>"}},
      {HofList::Shame, {"Mine", "Other", "<BLANK>"}},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    createHallOfFame();
    MemoryDisplay display;
    HofFile mine = LoadedHof();
    // While this player types, the other game enters a result.
    HofFile other = LoadedHof();
    recordHofEntry(other, Table, c.list, HofEntry{"Other", 60.0, "3/6/24"});

    EnterMine(display, c.list, 55.0, mine);
    const HofFile stored = LoadedHof();
    const std::vector<std::string> names = Names(stored, c.list);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), c.names)
        << (c.list == HofList::Fame ? "FameList" : "ShameList");
    EXPECT_EQ(RecordBytes(mine), ReadFileBytes(HofFileName))
        << "the game goes on with the table as written";
  }
}

TEST(HofLock, AnEntryThatNoLongerRanksIsNotWritten) {
  struct Case {
    const char* title;
    HofList list;
    double firstOther;  // the other game's ten scores: this one and up (or down)
    double step;
    double mine;
    bool entered;
  };
  const Case cases[] = {
      {"FameList filled with better scores", HofList::Fame, 60, 1, 55, false},
      {"FameList whose last slot equals the score", HofList::Fame, 55, 1, 55, false},
      {"FameList whose last slot is just below", HofList::Fame, 54.5, 1, 55, true},
      {"ShameList filled with worse scores", HofList::Shame, 50, -1, 55, false},
      {"ShameList whose last slot equals the score", HofList::Shame, 55, -1, 55, false},
      {"ShameList whose last slot is just above", HofList::Shame, 55.5, -1, 55, true},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    createHallOfFame();
    MemoryDisplay display;
    HofFile mine = LoadedHof();  // blank: the score qualified when it was decided
    HofFile other = LoadedHof();
    for (int i = 0; i < 10; ++i)
      recordHofEntry(other, Table, c.list,
                     HofEntry{"O" + std::to_string(i), c.firstOther + c.step * i, "3/6/24"});
    const std::string before = ReadFileBytes(HofFileName);

    EnterMine(display, c.list, c.mine, mine);
    const HofFile stored = LoadedHof();
    const std::vector<std::string> names = Names(stored, c.list);
    const bool present = std::find(names.begin(), names.end(), "Mine") != names.end();
    EXPECT_EQ(present, c.entered) << c.title;
    if (!c.entered) {
      EXPECT_EQ(ReadFileBytes(HofFileName), before) << c.title << ": not rewritten";
      // The file is read again before the congratulation: no name is asked.
      EXPECT_EQ(RowTrimmed(1), "") << c.title;
      EXPECT_EQ(display.keysLeft(), 5u) << c.title;
    } else {
      EXPECT_EQ(RowTrimmed(1).rfind("Congratulations (?).  You are one of the ten ", 0), 0u)
          << c.title;
    }
    EXPECT_EQ(RecordBytes(mine), ReadFileBytes(HofFileName))
        << c.title << ": later players are compared with the table as it stands";
  }
}

TEST(HofLock, AFileGoneSinceTheLoadIsWrittenWholeFromTheGamesTable) {
  ScopedTempDir dir;
  createHallOfFame();
  HofFile earlier = LoadedHof();
  recordHofEntry(earlier, Table, HofList::Fame, HofEntry{"Old", 70.0, "3/6/24"});
  MemoryDisplay display;
  HofFile mine = LoadedHof();
  std::filesystem::remove(HofFileName);

  EnterMine(display, HofList::Fame, 55.0, mine);
  EXPECT_EQ(ReadFileBytes(HofFileName).size(), HofRecordSize);
  const std::vector<std::string> names = Names(LoadedHof(), HofList::Fame);
  EXPECT_EQ(names[0], "Old");
  EXPECT_EQ(names[1], "Mine");
}

TEST(HofLock, TheLockFileLiesBesideTheHallOfFame) {
  ScopedTempDir dir;
  createHallOfFame();
  HofFile hof = LoadedHof();
  recordHofEntry(hof, Table, HofList::Fame, HofEntry{"Ann", 70.0, "3/6/24"});
  EXPECT_TRUE(std::filesystem::is_regular_file(HofLockName));
  EXPECT_EQ(std::string(HofLockName), std::string(HofFileName) + ".lock");
  EXPECT_EQ(ReadFileBytes(HofLockName), "");
}

}  // namespace
}  // namespace snm
