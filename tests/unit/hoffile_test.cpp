// The file "purity.hof": its layout, the blank content, loading and its stops.
#include <gtest/gtest.h>

#include <cstring>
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

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::RecordBytes;
using testing::ScopedTempDir;
using testing::StopOf;
using testing::WriteFileBytes;


// One blank table as the bytes a new file holds.
std::string BlankTableBytes() {
  // A name slot has 16 bytes: the length 7, the seven characters and eight zeros. The explicit
  // length keeps those zeros in the string.
  const std::string name("\x07<BLANK>\0\0\0\0\0\0\0\0", 16);
  const std::string zero(6, '\0');
  // A score is a six-byte real with the exponent, biased by 129, in the first byte. Here 0x87
  // gives 2 to the 6th, 64, and the top fraction byte 0x48 adds 72/128, so 64 * 1.5625 = 100.
  const std::string hundred("\x87\0\0\0\0\x48", 6);
  const std::string date("\x08..None..", 9);
  std::string table;
  for (int s = 1; s <= 20; ++s) table += name;
  // The fields lie in columns: all names, then all scores, then all dates. That is 320 + 120 + 180
  // = 620 bytes, with scores starting at 320 and dates at 440. Slots 1 to 10 start at 0 and slots
  // 11 to 20 at 100.
  for (int s = 1; s <= 20; ++s) table += s <= 10 ? zero : hundred;
  for (int s = 1; s <= 20; ++s) table += date;
  return table;
}

HofFile FromRecordBytes(const std::string& record) {
  HofFile hof;
  // Only a pointer is passed, without a length, so the record must hold at least HofRecordSize
  // bytes.
  hofFromBytes(reinterpret_cast<const uint8_t*>(record.data()), hof);
  return hof;
}

// A record whose every table is told apart by the name in slot 1.
std::string MarkedRecord(const std::string& mark) {
  HofFile hof = FromRecordBytes(BlankTableBytes() + BlankTableBytes() + BlankTableBytes() +
                                BlankTableBytes() + BlankTableBytes() + BlankTableBytes());
  // Tables and slots count from 1. The table number is appended to the mark, so a table loaded
  // into the wrong place shows up by its name.
  for (int t = 1; t <= HofTableCount; ++t) setHofName(hof.tables[t], 1, mark + std::to_string(t));
  return RecordBytes(hof);
}

TEST(HofFileLayout, ANewFileIsSixBlankTablesByteForByte) {
  ScopedTempDir dir;
  createHallOfFame();
  const std::string blank = BlankTableBytes();
  // Checked first, so that a mistake in the expected bytes is not taken for one in the file.
  ASSERT_EQ(blank.size(), HofTableSize);
  std::string expected;
  for (int t = 1; t <= 6; ++t) expected += blank;
  EXPECT_EQ(ReadFileBytes("purity.hof"), expected);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"purity.hof", HofLockName}))
      << "made under the folder's lock";
}

// The title looks for the file and creates it when it finds none; another
// game may create it, and enter a result, in between. The creation is made
// under the folder's lock and only while the file is still missing, so what
// the other game wrote stays.
TEST(HofFileLayout, ACreationKeepsAHallOfFameAnotherGameMadeMeanwhile) {
  struct Case {
    const char* when;
    bool whileWaiting;  // the other game writes while holding the lock
  };
  const Case cases[] = {{"before the creation", false}, {"while the creation waits for the lock", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    ScopedTempDir dir;
    MemoryDisplay display;
    const std::string others = MarkedRecord("Other");
    testing::OtherGamesLock other(HofLockName);
    ASSERT_TRUE(other.held());
    // In this case the lock is free again and the file is in place before the creation starts, so
    // the creation has to look for the file itself.
    if (!c.whileWaiting) {
      WriteFileBytes(HofFileName, others);
      other.release();
    }
    // Runs from within the wait for the lock. The first call writes the file while the lock is
    // still held, then gives the lock up; further calls do nothing.
    display.whileWaiting = [&](int) {
      if (!other.held()) return;
      WriteFileBytes(HofFileName, others);
      other.release();
    };
    createHallOfFame();
    EXPECT_EQ(ReadFileBytes(HofFileName), others);
    // In the waiting case only the callback releases the lock, so this also proves that the
    // creation really waited.
    EXPECT_FALSE(other.held()) << "the other game had its turn first";
  }
}

TEST(HofFileLayout, FieldsLieAtTheirOffsets) {
  // Starting from zeros lets the count at the end find any byte written outside the four fields.
  HofFile hof = FromRecordBytes(std::string(HofRecordSize, '\0'));
  setHofScore(hof.tables[1], 11, 57.0);
  setHofDate(hof.tables[6], 20, "12/31/99");
  setHofName(hof.tables[2], 1, "Ann");
  setHofName(hof.tables[3], 20, "Zed");
  const std::string bytes = RecordBytes(hof);
  // Scores start at 320 and slot 11 lies ten scores of 6 bytes further, at 380. The bytes are 57 =
  // 32 * 1.78125: exponent 0x86, and 0x64 for the fraction 100/128.
  EXPECT_EQ(bytes.substr(380, 6), std::string("\x86\0\0\0\0\x64", 6));
  // Five tables of 620 bytes, 440 to the dates and 19 dates of 9 bytes make 3711; these nine bytes
  // are the last of the record.
  EXPECT_EQ(bytes.substr(3711, 9), "\x08" "12/31/99");
  EXPECT_EQ(bytes.substr(620, 4), "\x03" "Ann");
  EXPECT_EQ(bytes.substr(1240 + 16 * 19, 4), "\x03" "Zed");
  // Nothing else was touched.
  size_t nonZero = 0;
  for (char c : bytes) nonZero += c != '\0';
  EXPECT_EQ(nonZero, 2u + 9u + 4u + 4u) << "two score bytes, date, two names";
}

TEST(HofFileLayout, EveryByteOfARecordSurvivesReadingAndWriting) {
  std::string record(HofRecordSize, '\0');
  // The pattern puts values into length bytes and scores that no game would write, such as 115 as
  // the length of the second name. They come back unchanged only if the fields are kept as raw
  // bytes.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>((i * 7 + 3) % 251);
  EXPECT_EQ(RecordBytes(FromRecordBytes(record)), record);
}

TEST(HofFileLayout, StringsKeepTheBytesAfterTheirEndAndAreCutToTheirField) {
  HofFile hof = FromRecordBytes(std::string(HofRecordSize, '\0'));
  HofTable& table = hof.tables[1];
  setHofName(table, 1, "Alexander");
  setHofName(table, 1, "Bo");
  EXPECT_EQ(hofName(table, 1), "Bo");
  // Only the length and two characters are overwritten: Bo replaces Al, and exander stays behind
  // it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(table.names[1]), 10), "\x02" "Boexander");
  setHofName(table, 2, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(hofName(table, 2), "ABCDEFGHIJKLMNO") << "15 characters fill the slot";
  EXPECT_EQ(table.names[2][0], 15);
  EXPECT_EQ(table.names[3][0], 0) << "the next slot is untouched";
  // A date holds 8 characters, so the last two digits of the year are cut off.
  setHofDate(table, 1, "12/31/1999");
  EXPECT_EQ(hofDate(table, 1), "12/31/19");
}

struct Clamp {
  bool name;  // else a date
  int slot;
  uint8_t length;
  std::string expected;
};

TEST(HofFileLayout, ALengthByteAboveItsFieldReadsAsTheField) {
  // Neighbouring fields hold other characters, which must never be read.
  std::string record(HofRecordSize, '#');
  for (int s = 0; s < 20; ++s) {
    // Each slot gets a letter of its own, a to t for names and A to T for dates, so a read past
    // the field would bring in a foreign character. The length byte before the text is skipped and
    // set for each case.
    record.replace(16 * s + 1, 15, std::string(15, static_cast<char>('a' + s)));
    record.replace(440 + 9 * s + 1, 8, std::string(8, static_cast<char>('A' + s)));
  }
  // Lengths 15 and 16 lie on either side of a name's limit, and 9 is the first too long for a
  // date. The length 3 shows that a length within the field is used as it is.
  const Clamp cases[] = {
      {true, 1, 200, std::string(15, 'a')},
      {true, 20, 255, std::string(15, 't')},
      {true, 5, 16, std::string(15, 'e')},
      {true, 5, 15, std::string(15, 'e')},
      {false, 1, 9, std::string(8, 'A')},
      {false, 20, 255, std::string(8, 'T')},
      {false, 4, 3, "DDD"},
  };
  for (const Clamp& c : cases) {
    std::string damaged = record;
    // The damaged slot is in table 1, which starts the record, so no table offset is added.
    const size_t offset = c.name ? 16 * (c.slot - 1) : 440 + 9 * (c.slot - 1);
    damaged[offset] = static_cast<char>(c.length);
    HofFile hof = FromRecordBytes(damaged);
    std::string text = c.name ? hofName(hof.tables[1], c.slot) : hofDate(hof.tables[1], c.slot);
    EXPECT_EQ(text, c.expected) << (c.name ? "name" : "date") << " of slot " << c.slot
                                << ", length " << int(c.length);
  }
}

TEST(HofFileLoad, AFileOfTwoRecordsLoadsTheSecondAndStaysOpen) {
  ScopedTempDir dir;
  // Records are read one after another to the end of the file, each over the one before, so the
  // last one counts.
  WriteFileBytes("purity.hof", MarkedRecord("first") + MarkedRecord("second"));
  RecordFile file;
  HofFile hof;
  loadHallOfFame(file, hof);
  EXPECT_GE(file.fd, 0) << "the file stays open";
  for (int t = 1; t <= HofTableCount; ++t)
    EXPECT_EQ(hofName(hof.tables[t], 1), "second" + std::to_string(t));
  // The marked records change only the names in slot 1, so the blank table's 100 is still in slot
  // 20.
  EXPECT_EQ(hofScore(hof.tables[1], 20), 100.0);
  CloseRecordFile(file);
}

TEST(HofFileLoad, TheNameIsFoundWhateverItsLetterCase) {
  ScopedTempDir dir;
  WriteFileBytes("PURITY.HOF", MarkedRecord("upper"));
  RecordFile file;
  HofFile hof;
  loadHallOfFame(file, hof);
  CloseRecordFile(file);
  EXPECT_EQ(hofName(hof.tables[4], 1), "upper4");
}

TEST(HofFileLoad, AnEmptyFileReadsAsTheBlankContent) {
  ScopedTempDir dir;
  WriteFileBytes("purity.hof", "");
  RecordFile file;
  HofFile hof;
  loadHallOfFame(file, hof);
  CloseRecordFile(file);
  std::string expected;
  for (int t = 1; t <= 6; ++t) expected += BlankTableBytes();
  EXPECT_EQ(RecordBytes(hof), expected);
  // The next write gives a whole file.
  recordHofEntry(hof, 3, HofList::Fame, HofEntry{"Ann", 75.0, "3/7/24"});
  // The entry is for table 3 alone, but the file was empty, so all six tables have to be written.
  EXPECT_EQ(ReadFileBytes("purity.hof").size(), HofRecordSize);
}

struct Stop {
  const char* name;
  std::string content;  // of purity.hof; "dir" puts a directory there
  // When false nothing is created and content is not used.
  bool present;
  int code;
};

TEST(HofFileLoad, AMissingUnwritableOrPartialFileStopsTheProgram) {
  // A length that is not a multiple of the record size stops with 100, even when whole records
  // come first: 3721 bytes fail on the one left over, 5580 on the half record.
  const Stop cases[] = {
      {"missing", "", false, 2},
      {"a directory in its place", "dir", true, 5},
      {"one byte too long", MarkedRecord("a") + "x", true, 100},
      {"shorter than a record", MarkedRecord("a").substr(0, 3719), true, 100},
      {"a record and a half", MarkedRecord("a") + MarkedRecord("b").substr(0, 1860), true, 100},
  };
  for (const Stop& c : cases) {
    ScopedTempDir dir;
    if (c.content == "dir")
      std::filesystem::create_directory("purity.hof");
    else if (c.present)
      WriteFileBytes("purity.hof", c.content);
    RecordFile file;
    HofFile hof;
    ProgramExit stop = StopOf([&] { loadHallOfFame(file, hof); });
    EXPECT_EQ(stop.code, c.code) << c.name << ": " << stop.message;
    EXPECT_EQ(stop.message.rfind("Runtime error " + std::to_string(c.code), 0), 0u)
        << c.name << ": " << stop.message;
    // A stop while opening leaves no descriptor, while one during reading can leave the file open.
    if (file.fd >= 0) CloseRecordFile(file);
  }
}

}  // namespace
}  // namespace snm
