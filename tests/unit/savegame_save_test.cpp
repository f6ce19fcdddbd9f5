// The saved-game record as saveGame writes it: every field at its offset,
// little-endian, and the replacement of an earlier saved game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "memory_console.h"
#include "runstate.h"
#include "savegame.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::StopOf;
using testing::WriteFileBytes;

// Goes through uint8_t so that a byte such as 0xFE reads as 254 even where char is signed. at()
// throws past the end, so a short record fails the test instead of reading stray memory.
int byteAt(const std::string& bytes, size_t offset) {
  return static_cast<uint8_t>(bytes.at(offset));
}

// Joins the low byte at offset with the high byte after it, then casts to int16_t to bring the
// sign back: 0xFE, 0xFF gives 0xFFFE, which is -2.
int int16At(const std::string& bytes, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(byteAt(bytes, offset) |
                                                    (byteAt(bytes, offset + 1) << 8)));
}


// Two players of the 200-question test at question 57, the 60th line of the
// question file, in section 3 after sections of 20 and 30 questions.
struct Question57 {
  RunState rs;
  // These references alias the tables inside rs, so a test that changes q.yes changes what the
  // next save writes.
  YesCountTable& yes = rs.yesCounts;
  SectionTitleTable& titles = rs.sectionTitles;
  SectionSizeTable& sizes = rs.sectionSizes;
  Question57() {
    rs.questionNo = 57;
    rs.playerCount = 2;
    rs.linesRead = 60;
    rs.sectionCount = 3;
    // Every entry gets a value of its own, at most 9040 for player 9 and section 40, so swapped
    // indexes or a wrong stride show up as a mismatch.
    for (int p = 1; p <= MaxPlayers; ++p)
      for (int s = 1; s <= MaxSections; ++s) yes[p][s] = static_cast<int16_t>(1000 * p + s);
    yes[1][1] = 12;
    yes[2][3] = 5;
    yes[9][40] = -2;  // whatever the table holds is stored
    for (int s = 1; s <= MaxSections; ++s) titles[s] = "Section " + std::to_string(s);
    titles[3] = "Third \xE9";
    // Longer than a one-byte length can tell, so the record must hold just the first 255
    // characters.
    titles[40] = std::string(300, 'w');
    sizes[1] = 20;
    sizes[2] = 30;
    sizes[3] = 7;  // questions 51 to 57, the one on screen counted
    sizes[4] = 9;  // left from an earlier run
  }
  // Saved as the given test (a run state owns its question file, so it is
  // not copied).
  void save(int16_t testSize = 200) {
    rs.testSize = testSize;
    saveGame(rs);
  }
};

TEST(SavegameFile, AtQuestion57EveryByteStandsWhereTheRecordPutsIt) {
  ScopedTempDir dir;
  Question57 q;
  q.save();
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Pur200.sav", "purity.hof.lock"}))
      << "written under the folder's lock";
  const std::string bytes = ReadFileBytes("Pur200.sav");
  ASSERT_EQ(bytes.size(), 11009u);

  // Test size 200, then 56, 2 players and 59: the question number 57 and the line count 60 are
  // each stored one lower, because the question on screen is asked again after loading.
  const int head[] = {0xC8, 0x00, 0x38, 0x00, 0x02, 0x00, 0x3B, 0x00};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(byteAt(bytes, i), head[i]) << "byte " << i;
  EXPECT_EQ(int16At(bytes, 92), 5) << "player 2's YES count of section 3";
  for (int p = 1; p <= MaxPlayers; ++p)
    for (int s = 1; s <= MaxSections; ++s)
      EXPECT_EQ(int16At(bytes, 8 + 80 * (p - 1) + 2 * (s - 1)), q.yes[p][s])
          << "player " << p << " section " << s;
  // -2 in the table's last entry, bytes 726 and 727, right before the section count at 728.
  EXPECT_EQ(byteAt(bytes, 8 + 80 * 8 + 2 * 39), 0xFE);
  EXPECT_EQ(byteAt(bytes, 8 + 80 * 8 + 2 * 39 + 1), 0xFF);
  EXPECT_EQ(byteAt(bytes, 728), 3);

  EXPECT_EQ(byteAt(bytes, 1241), 7) << "the title of section 3 starts with its length";
  EXPECT_EQ(bytes.substr(1242, 7), "Third \xE9");
  for (int s = 1; s <= MaxSections; ++s) {
    // Each title takes 256 bytes, a length and room for 255 characters. Section 3 starts at 729 +
    // 512 = 1241, and the 40 titles end at 10969, where the sizes begin.
    const size_t at = 729 + 256 * static_cast<size_t>(s - 1);
    const std::string expected = q.titles[s].substr(0, 255);
    EXPECT_EQ(byteAt(bytes, at), static_cast<int>(expected.size())) << "section " << s;
    EXPECT_EQ(bytes.substr(at + 1, expected.size()), expected) << "section " << s;
  }

  EXPECT_EQ(byteAt(bytes, 10969), 20);
  EXPECT_EQ(byteAt(bytes, 10970), 30);
  EXPECT_EQ(byteAt(bytes, 10971), 6) << "section 3 without the question on screen";
  // Left from an earlier run and beyond the section count, yet stored unchanged; just the current
  // section's size is lowered.
  EXPECT_EQ(byteAt(bytes, 10972), 9);
  for (int s = 5; s <= MaxSections; ++s) EXPECT_EQ(byteAt(bytes, 10968 + s), 0) << "section " << s;
}

TEST(SavegameFile, ASecondSaveReplacesTheFirstUnderItsNameOnDisk) {
  ScopedTempDir dir;
  Question57 q;
  q.save(1000);
  // The second save has to find the earlier file despite its letter case; otherwise two saved
  // games would stand in the folder.
  std::filesystem::rename("Pur1000.sav", "PUR1000.SAV");
  q.yes[1][1] = 13;
  q.save(1000);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"PUR1000.SAV", "purity.hof.lock"}))
      << "one saved game per test, and no temporary file left";
  const std::string bytes = ReadFileBytes("PUR1000.SAV");
  ASSERT_EQ(bytes.size(), 11009u);
  EXPECT_EQ(int16At(bytes, 0), 1000);
  EXPECT_EQ(int16At(bytes, 8), 13);
}

TEST(SavegameFile, ASavedGameThatCannotBeReplacedStopsWithCode5AndStays) {
  ScopedTempDir dir;
  // A directory under the saved game's name cannot be replaced by a file, and the file inside it
  // shows that nothing was cleared away in the attempt.
  std::filesystem::create_directory("Pur400.sav");
  WriteFileBytes("Pur400.sav/keep", "x");
  const ProgramExit stop = StopOf([] { Question57().save(400); });
  EXPECT_EQ(stop.code, 5);
  EXPECT_EQ(stop.message.rfind("Runtime error 5", 0), 0u) << stop.message;
  EXPECT_NE(stop.message.find("Pur400.sav"), std::string::npos) << stop.message;
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Pur400.sav", "purity.hof.lock"}));
  EXPECT_EQ(ReadFileBytes("Pur400.sav/keep"), "x");
}

}  // namespace
}  // namespace snm
