// Odd files in place of the hall of fame, a saved game or a question file:
// the game answers each with a run-time error number or an ordinary state of
// its menu, within a time limit, never with a crash or a hang; and a file it
// stops on is left as it was.
//
// What the game gives, as exit codes (steps as the driver names them, see
// file_driver.cpp; "rec" is one whole record, or for a question file its
// expected size):
//
// | In place of | Steps                  | 0 B   | 1 B | rec-1 | rec+1 | 1 MB | directory | FIFO  |
// |-------------|------------------------|-------|-----|-------|-------|------|-----------|-------|
// | purity.hof  | title, enter, view     | 0 (a) | 100 | 100   | 100   | 100  | 5         | 5     |
// | Pur200.sav  | menu 3 and resume, ... | 100   | 100 | 100   | 100   | 100  | 0 (b)     | 0 (b) |
// | Pur200.sav  | save                   | 0     | 0   | 0     | 0     | 0    | 5         | 5     |
// | Pur200.tes  | menu 3, questions      | 0 (c) | 0 (c) | 0 (c) | 0 (c) | 0 (c) | 0 (d)  | 0 (d) |
//
// (a) read as the blank hall of fame; the entry writes a whole file.
// (b) the menu sees no saved game ("None"), so the test starts anew.
// (c) "   File Was Modified": the menu does not offer the test.
// (d) "    Not On Disk": the menu does not offer the test.
// A hall of fame of whole records past 1 MB loads its last record (0). A
// question file of the expected size with odd content is offered and read:
// no line end gives one long question (0), Ctrl-Z first one empty question
// (0), only line ends more than 255 questions in one section (13).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "halloffame.h"
#include "savegame.h"
#include "setup.h"
#include "support.h"

namespace snm::reliability {
namespace {

constexpr int OddTimeLimitMs = 10000;
constexpr size_t MegabyteBytes = 1 << 20;

enum class Odd {
  Empty,
  OneByte,
  RecordLessOne,
  RecordAndOne,
  OneMegabyte,
  WholeRecordsPastOneMegabyte,
  Directory,
  Fifo,
  NoLineEnd,
  CtrlZFirst,
  OnlyLineEnds,
};

const char* NameOf(Odd odd) {
  switch (odd) {
    case Odd::Empty:
      return "0 bytes";
    case Odd::OneByte:
      return "1 byte";
    case Odd::RecordLessOne:
      return "one record less one byte";
    case Odd::RecordAndOne:
      return "one record and one byte";
    case Odd::OneMegabyte:
      return "1 MB";
    case Odd::WholeRecordsPastOneMegabyte:
      return "whole records past 1 MB";
    case Odd::Directory:
      return "a directory";
    case Odd::Fifo:
      return "a FIFO";
    case Odd::NoLineEnd:
      return "expected size, no line end";
    case Odd::CtrlZFirst:
      return "expected size, Ctrl-Z first";
    case Odd::OnlyLineEnds:
      return "expected size, only line ends";
  }
  return "?";
}

struct OddCase {
  const char* target;
  Odd odd;
  std::vector<std::string> steps;
  int code;
  // The start of the report line on standard error when code is not 0, or a
  // text standard output holds when it is.
  std::string shown;
};

const std::vector<std::string> GameRun{"title", "enter:55:Ivy", "view"};
const std::vector<std::string> Resume{"menu:3:Y", "questions"};
const std::vector<std::string> Save{"save:1"};
const std::vector<std::string> Choose{"menu:3", "questions"};

// A record of each kind as the game writes it, made by the driver.
struct Records {
  std::string hof;
  std::string save;
  std::string questions;
};

Records MakeRecords() {
  Folder folder;
  Records r;
  RunDriver({"title", "enter:70:Rec", "save:3"}, folder.path());
  r.hof = ReadBytes(folder.at("purity.hof"));
  r.save = ReadBytes(folder.at("Pur200.sav"));
  r.questions = QuestionFileOfSize(TestCatalogue[3].expectedSize);
  return r;
}

// Repeats the record up to the size, cutting the last copy.
std::string Filled(const std::string& record, size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += record;
  return bytes.substr(0, size);
}

// Puts the odd file in place; false when this odd file has no meaning here.
bool Place(const std::string& path, Odd odd, const std::string& record) {
  switch (odd) {
    case Odd::Empty:
      WriteBytes(path, "");
      return true;
    case Odd::OneByte:
      WriteBytes(path, record.substr(0, 1));
      return true;
    case Odd::RecordLessOne:
      if (record.empty()) return false;
      WriteBytes(path, record.substr(0, record.size() - 1));
      return true;
    case Odd::RecordAndOne:
      WriteBytes(path, record + "x");
      return true;
    case Odd::OneMegabyte:
      WriteBytes(path, Filled(record, MegabyteBytes));
      return true;
    case Odd::WholeRecordsPastOneMegabyte:
      WriteBytes(path, Filled(record, (MegabyteBytes / record.size() + 1) * record.size()));
      return true;
    case Odd::Directory:
      return std::filesystem::create_directory(path);
    case Odd::Fifo:
      return ::mkfifo(path.c_str(), 0644) == 0;
    case Odd::NoLineEnd:
      WriteBytes(path, std::string(record.size(), 'q'));
      return true;
    case Odd::CtrlZFirst:
      WriteBytes(path, "\x1A" + record.substr(1));
      return true;
    case Odd::OnlyLineEnds:
      WriteBytes(path, Filled("\r\n", record.size()));
      return true;
  }
  return false;
}

TEST(ReliabilityOddFiles, EachOddFileGivesItsCodeWithoutCrashOrHang) {
  const std::string modified = "not offered:   File Was Modified";
  const std::string notOnDisk = "not offered:    Not On Disk";
  const OddCase cases[] = {
      {"purity.hof", Odd::Empty, GameRun, 0, "enter: 2 entries"},
      {"purity.hof", Odd::OneByte, GameRun, 100, "Runtime error 100: "},
      {"purity.hof", Odd::RecordLessOne, GameRun, 100, "Runtime error 100: "},
      {"purity.hof", Odd::RecordAndOne, GameRun, 100, "Runtime error 100: "},
      {"purity.hof", Odd::OneMegabyte, GameRun, 100, "Runtime error 100: "},
      {"purity.hof", Odd::WholeRecordsPastOneMegabyte, GameRun, 0, "enter: 2 entries"},
      {"purity.hof", Odd::Directory, GameRun, 5, "Runtime error 5: "},
      {"purity.hof", Odd::Fifo, GameRun, 5, "Runtime error 5: "},

      {"Pur200.sav", Odd::Empty, Resume, 100, "Runtime error 100: "},
      {"Pur200.sav", Odd::OneByte, Resume, 100, "Runtime error 100: "},
      {"Pur200.sav", Odd::RecordLessOne, Resume, 100, "Runtime error 100: "},
      {"Pur200.sav", Odd::RecordAndOne, Resume, 100, "Runtime error 100: "},
      {"Pur200.sav", Odd::OneMegabyte, Resume, 100, "Runtime error 100: "},
      {"Pur200.sav", Odd::Directory, Resume, 0, "menu: test 3 opened at question 1:"},
      {"Pur200.sav", Odd::Fifo, Resume, 0, "menu: test 3 opened at question 1:"},

      {"Pur200.sav", Odd::Empty, Save, 0, "save: Pur200.sav at question 51"},
      {"Pur200.sav", Odd::OneByte, Save, 0, "save: Pur200.sav at question 51"},
      {"Pur200.sav", Odd::RecordLessOne, Save, 0, "save: Pur200.sav at question 51"},
      {"Pur200.sav", Odd::RecordAndOne, Save, 0, "save: Pur200.sav at question 51"},
      {"Pur200.sav", Odd::OneMegabyte, Save, 0, "save: Pur200.sav at question 51"},
      {"Pur200.sav", Odd::Directory, Save, 5, "Runtime error 5: "},
      {"Pur200.sav", Odd::Fifo, Save, 5, "Runtime error 5: "},

      {"Pur200.tes", Odd::Empty, Choose, 0, modified},
      {"Pur200.tes", Odd::OneByte, Choose, 0, modified},
      {"Pur200.tes", Odd::RecordLessOne, Choose, 0, modified},
      {"Pur200.tes", Odd::RecordAndOne, Choose, 0, modified},
      {"Pur200.tes", Odd::OneMegabyte, Choose, 0, modified},
      {"Pur200.tes", Odd::Directory, Choose, 0, notOnDisk},
      {"Pur200.tes", Odd::Fifo, Choose, 0, notOnDisk},
      {"Pur200.tes", Odd::NoLineEnd, Choose, 0, "questions: 1 asked"},
      {"Pur200.tes", Odd::CtrlZFirst, Choose, 0, "questions: 1 asked"},
      {"Pur200.tes", Odd::OnlyLineEnds, Choose, 13, "Runtime error 13: "},
  };
  const Records records = MakeRecords();
  ASSERT_EQ(records.hof.size(), HofRecordSize);
  ASSERT_EQ(records.save.size(), SavedGameSize);
  for (const OddCase& c : cases) {
    const std::string target = c.target;
    const std::string what = target + ", " + NameOf(c.odd) + ", steps " + c.steps[0];
    Folder folder;
    // The other files are as the game left them.
    WriteBytes(folder.at("Pur200.tes"), records.questions);
    WriteBytes(folder.at("purity.hof"), records.hof);
    std::filesystem::remove(folder.at(target));
    const std::string& record = target == "purity.hof"   ? records.hof
                                : target == "Pur200.sav" ? records.save
                                                         : records.questions;
    if (!Place(folder.at(target), c.odd, record)) {
      ADD_FAILURE() << what << ": cannot be made";
      continue;
    }
    const std::string before = ReadBytes(folder.at(target));

    const Outcome o = RunDriver(c.steps, folder.path(), OddTimeLimitMs);
    std::string said = o.err;
    if (c.code == 0) {
      const size_t at = o.out.find(c.shown);
      said = at == std::string::npos ? o.out : o.out.substr(o.out.rfind('\n', at) + 1);
    }
    std::cout << "[figure] odd file " << what << ": " << o.describe() << ", "
              << said.substr(0, said.find('\n')) << std::endl;
    EXPECT_FALSE(o.timedOut) << what;
    EXPECT_EQ(o.signal, 0) << what;
    EXPECT_EQ(o.exitCode, c.code) << what << ": " << o.describe() << ", " << o.err;
    if (c.code != 0) {
      EXPECT_EQ(o.err.rfind(c.shown, 0), 0u) << what << ": " << o.err;
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << what << ": one line, " << o.err;
      // Stopped on, the file is left as it was.
      EXPECT_EQ(ReadBytes(folder.at(target)), before) << what;
    } else {
      EXPECT_NE(o.out.find(c.shown), std::string::npos) << what << ": " << o.out;
      EXPECT_EQ(o.err, "") << what;
      // Written over, the file is one whole record.
      const size_t size = ReadBytes(folder.at(target)).size();
      if (c.steps == GameRun) {
        EXPECT_EQ(size, HofRecordSize) << what;
      } else if (c.steps == Save) {
        EXPECT_EQ(size, SavedGameSize) << what;
      }
    }
    if (c.odd == Odd::Directory) {
      EXPECT_TRUE(std::filesystem::is_directory(folder.at(target))) << what;
    }
    if (c.odd == Odd::Fifo) {
      struct stat st {};
      EXPECT_TRUE(::stat(folder.at(target).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << what;
    }
  }
}

// A hall of fame of a great many whole records, nearly all of them holes
// (a sparse file of more than a terabyte): its last record is reached from
// the file's length, so the viewer and every reader have it at once, as they
// have a file of one record, instead of reading every record before it.
TEST(ReliabilityOddFiles, AHugeSparseHallOfFameLoadsItsLastRecordWithoutReadingTheRest) {
  constexpr unsigned long long RecordCount = 300000000ull;  // 1.1 TB
  const std::string record = MakeRecords().hof;
  HofFile last;
  hofFromBytes(reinterpret_cast<const uint8_t*>(record.data()), last);
  for (int t = 1; t <= HofTableCount; ++t) setHofName(last.tables[t], 1, "Last" + std::to_string(t));
  std::string lastBytes(HofRecordSize, '\0');
  hofToBytes(last, reinterpret_cast<uint8_t*>(lastBytes.data()));
  Folder folder;
  {
    const std::string path = folder.at("purity.hof");
    WriteBytes(path, "");
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const bool placed = ::fseeko(f, static_cast<off_t>((RecordCount - 1) * HofRecordSize), SEEK_SET) == 0 &&
                        std::fwrite(lastBytes.data(), 1, lastBytes.size(), f) == lastBytes.size();
    std::fclose(f);
    if (!placed) GTEST_SKIP() << "the file system takes no file that large";
  }
  const Outcome o = RunDriver({"view", "names"}, folder.path(), OddTimeLimitMs);
  std::cout << "[figure] sparse hall of fame of " << RecordCount << " records: " << o.describe() << std::endl;
  EXPECT_FALSE(o.timedOut) << "every record before the last was read";
  EXPECT_EQ(o.exitCode, 0) << o.describe() << " " << o.err;
  EXPECT_EQ(o.out, "view: table 1 shown\nnames: Last1 Last2 Last3 Last4 Last5 Last6\n");
}

}  // namespace
}  // namespace snm::reliability
