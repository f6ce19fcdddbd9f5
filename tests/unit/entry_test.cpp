// Entering a result: the exchange sort, the name prompt, the date and the
// write-back of the whole file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "files.h"
#include "halloffame.h"
#include "hof_test_support.h"
#include "test_catalogue.h"
#include "memory_console.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::FolderNames;
using testing::LoadedHof;
using testing::ReadFileBytes;
using testing::RecordBytes;
using testing::ScopedTempDir;
using testing::StopOf;
using testing::WriteFileBytes;


// The screen history of every screen presented: what the screen showed at
// each key wait.
class RecordingDisplay : public MemoryDisplay {
 public:
  // Set in the constructor, so the first screen presented is kept too: the tests take screens[0]
  // as the first wait at the name prompt.
  RecordingDisplay() { keepScreens({ShownScreen::At::Present}); }
};

// The folder lasts only for this call. The return value is built before dir goes out of scope, so
// the table is already in memory when the file goes.
HofFile BlankHof() {
  ScopedTempDir dir;
  createHallOfFame();
  return LoadedHof();
}

// --- The exchange sort --------------------------------------------------------

struct Named {
  const char* name;
  double score;
};

// The entries before may be fewer than ten, or none, but the names after must be all ten of the
// list, blanks included, since the whole vector is compared.
struct SortCase {
  const char* title;
  HofList list;
  std::vector<Named> before;  // from the list's first slot on; the rest blank
  Named entry;
  std::vector<const char*> after;  // names from the list's first slot
};

// The expected orders are those of N put in the tenth slot, then each slot from the first
// exchanged with any later one that strictly beats it. In the first case N 95 takes J's place and
// changes places with A 90, which lands tenth. B 90 is not beaten by an equal score and stays
// second; A then changes places with C 80 and comes third. So equal scores may change their order,
// and a stable sort would fail here.
TEST(HofEntrySort, TheExchangeSortOrdersAsWrittenEqualScoresIncluded) {
  const SortCase cases[] = {
      {"a new best above two equal scores",
       HofList::Fame,
       {{"A", 90}, {"B", 90}, {"C", 80}, {"D", 70}, {"E", 60},
        {"F", 50}, {"G", 40}, {"H", 30}, {"I", 20}, {"J", 10}},
       {"N", 95},
       {"N", "B", "A", "C", "D", "E", "F", "G", "H", "I"}},
      {"a new entry equal to the two best",
       HofList::Fame,
       {{"A", 90}, {"B", 90}, {"C", 80}, {"D", 70}, {"E", 60},
        {"F", 50}, {"G", 40}, {"H", 30}, {"I", 20}, {"J", 10}},
       {"N", 90},
       {"A", "B", "N", "C", "D", "E", "F", "G", "H", "I"}},
      {"three equal scores behind a new best",
       HofList::Fame,
       {{"A", 90}, {"B", 80}, {"C", 70}, {"D", 70}, {"E", 70},
        {"F", 60}, {"G", 50}, {"H", 40}, {"I", 30}, {"J", 20}},
       {"N", 95},
       {"N", "A", "B", "D", "E", "C", "F", "G", "H", "I"}},
      {"a new worst below two equal scores",
       HofList::Shame,
       {{"K", 5}, {"L", 5}, {"M", 10}, {"O", 20}, {"P", 30},
        {"Q", 40}, {"R", 50}, {"S", 60}, {"T", 70}, {"U", 80}},
       {"N", 1},
       {"N", "L", "K", "M", "O", "P", "Q", "R", "S", "T"}},
      {"the first entry of a blank FameList",
       HofList::Fame,
       {},
       {"N", 57.5},
       {"N", "<BLANK>", "<BLANK>", "<BLANK>", "<BLANK>", "<BLANK>", "<BLANK>", "<BLANK>",
        "<BLANK>", "<BLANK>"}},
      {"the first entry of a blank ShameList",
       HofList::Shame,
       {},
       {"N", 57.5},
       {"N", "<BLANK>", "<BLANK>", "<BLANK>", "<BLANK>", "<BLANK>", "<BLANK>", "<BLANK>",
        "<BLANK>", "<BLANK>"}},
      {"a list out of order ends in order",
       HofList::Fame,
       {{"A", 10}, {"B", 30}, {"C", 20}, {"D", 50}, {"E", 40},
        {"F", 70}, {"G", 60}, {"H", 90}, {"I", 80}, {"J", 5}},
       {"N", 25},
       {"H", "I", "F", "G", "D", "E", "B", "N", "C", "A"}},
      {"damaged scores far outside 0..100",
       HofList::Fame,
       {{"A", 90}, {"B", 80}, {"Huge", std::ldexp(1.0, 100)}, {"D", 70}, {"Minus", -5}},
       {"N", 85},
       {"Huge", "A", "N", "B", "D", "<BLANK>", "<BLANK>", "<BLANK>", "<BLANK>", "Minus"}},
  };
  const HofFile blank = BlankHof();
  for (const SortCase& c : cases) {
    // A fresh copy for each case, so no entry of one case is still there in the next.
    HofTable table = blank.tables[2];
    // One table holds both lists: slots 1 to 10 are the FameList, 11 to 20 the ShameList.
    const int first = c.list == HofList::Fame ? 1 : 11;
    for (size_t i = 0; i < c.before.size(); ++i) {
      const int slot = first + static_cast<int>(i);
      setHofName(table, slot, c.before[i].name);
      setHofScore(table, slot, c.before[i].score);
      // The date carries the slot the entry started in, which lets the check below see whether
      // name, score and date moved together.
      setHofDate(table, slot, "1/" + std::to_string(slot) + "/99");
    }
    // Taken after the list is filled and before the entry is placed, to compare the other list
    // with.
    const HofTable untouched = table;
    placeHofEntry(table, c.list, HofEntry{c.entry.name, c.entry.score, "3/7/24"});

    std::vector<std::string> names;
    for (int slot = first; slot < first + 10; ++slot) names.push_back(hofName(table, slot));
    EXPECT_EQ(names, std::vector<std::string>(c.after.begin(), c.after.end())) << c.title;
    // Each entry keeps its own score and date.
    for (int slot = first; slot < first + 10; ++slot) {
      const std::string name = hofName(table, slot);
      if (name == c.entry.name) {
        EXPECT_EQ(hofScore(table, slot), c.entry.score) << c.title;
        EXPECT_EQ(hofDate(table, slot), "3/7/24") << c.title;
      }
      // The names within a case differ, so a name finds the one entry it came from. Blank slots
      // match none and are passed over.
      for (size_t i = 0; i < c.before.size(); ++i) {
        if (name != c.before[i].name) continue;
        EXPECT_EQ(hofScore(table, slot), c.before[i].score) << c.title << ", " << name;
        // first + i is the slot the entry started in, not the one it is in now: A of the first
        // case ends in slot 3 but must still have the date 1/1/99.
        EXPECT_EQ(hofDate(table, slot), "1/" + std::to_string(first + int(i)) + "/99")
            << c.title << ", " << name;
      }
    }
    // The other list is left as it was.
    const int other = c.list == HofList::Fame ? 11 : 1;
    // The raw bytes of ten slots are compared, not the values read from them, so a change that
    // still reads the same is caught as well.
    EXPECT_EQ(std::memcmp(table.names[other], untouched.names[other], 16 * 10), 0) << c.title;
    EXPECT_EQ(std::memcmp(table.scores[other], untouched.scores[other], 6 * 10), 0) << c.title;
    EXPECT_EQ(std::memcmp(table.dates[other], untouched.dates[other], 9 * 10), 0) << c.title;
  }
}

// --- The prompt -----------------------------------------------------------------

const char* const Prompt = "Please enter your name for all prosperity (15 char max): ";

TEST(HofEntryPrompt, CongratulatesAsksForANameAndWritesTheFile) {
  ScopedTempDir dir;
  createHallOfFame();
  RecordingDisplay display;
  RecordFile file;
  HofFile hof;
  loadHallOfFame(file, hof);
  // The start row sets all the rows checked below: the congratulation on 10, the prompt on 11 and
  // the cursor on 12 at the end.
  GotoXY(1, 10);
  HideCursor();
  display.type("Bob\r");
  enterFameList(57.5, 200, hof);

  EXPECT_EQ(RowTrimmed(10), "Congratulations (?).  You are one of the ten purist people!");
  // The prompt is 57 characters with its closing blank, which is why the name starts in column 58.
  // The row is read by width here because a trimmed row would lose that blank.
  EXPECT_EQ(RowText(11, 1, 57), Prompt);
  EXPECT_EQ(RowTrimmed(11), std::string(Prompt) + "Bob");
  for (int column = 1; column <= 59; ++column) EXPECT_EQ(ForegroundAt(column, 10), LightGray);
  for (int column = 1; column <= 57; ++column) EXPECT_EQ(ForegroundAt(column, 11), LightGray);
  for (int column = 58; column <= 60; ++column) {
    EXPECT_EQ(ForegroundAt(column, 11), Green) << column;
    EXPECT_FALSE(BlinkAt(column, 11)) << column;
  }
  EXPECT_EQ(RowTrimmed(12), "");
  // Afterwards: the row below the name, green, the cursor hidden.
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 12);
  // The low four bits of the attribute are the foreground colour; background and blink are left
  // out of the comparison.
  EXPECT_EQ(Screen().attr & 15, Green);
  EXPECT_FALSE(Screen().cursorVisible);
  // The cursor was shown for the name, typing from column 58.
  ASSERT_FALSE(display.screens.empty());
  EXPECT_TRUE(display.screens[0].screen.cursorVisible);
  EXPECT_EQ(display.screens[0].screen.cursorX, 58);
  EXPECT_EQ(display.screens[0].screen.cursorY, 11);

  const HofTable& table = hof.tables[2];
  EXPECT_EQ(hofName(table, 1), "Bob");
  EXPECT_EQ(hofScore(table, 1), 57.5);
  // No date is set in this test, so this is the date MemoryDisplay gives unless told otherwise.
  EXPECT_EQ(hofDate(table, 1), "3/7/24");
  EXPECT_EQ(ReadFileBytes("purity.hof"), RecordBytes(hof)) << "the whole file is written back";
  // The caller's file is still open under its own variable; the caller closes it.
  EXPECT_GE(file.fd, 0);
  // A number of 0 or more does not show that the descriptor is open. F_GETFD gives -1 for a closed
  // one.
  EXPECT_NE(::fcntl(file.fd, F_GETFD), -1);
  CloseRecordFile(file);
  // The lock file the write-back took its turn through stays for the next
  // game; it holds nothing.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"purity.hof", "purity.hof.lock"}));
  EXPECT_EQ(ReadFileBytes("purity.hof.lock"), "");
}

// Two empty lines are typed before the name, so the prompt waits at least three times. Starting on
// row 5, the prompt is on row 6 throughout.
TEST(HofEntryPrompt, AnEmptyNameGoesBackToColumn58OfThePromptRow) {
  // The second case starts at the bottom, where the empty line scrolls.
  const int startRows[] = {5, 24};
  for (int start : startRows) {
    ScopedTempDir dir;
    createHallOfFame();
    RecordingDisplay display;
    RecordFile file;
    HofFile hof = LoadedHof();
    GotoXY(1, start);
    HideCursor();
    display.type("\r\r");
    display.type("Eve\r");
    enterShameList(3.0, 100, hof);

    // At the bottom the first empty line scrolls the prompt up to row 24.
    const int firstPromptRow = start + 1;
    // Starting on row 24, the prompt is first on row 25. The first Enter scrolls it to 24; the
    // second only moves the cursor to 25 and back, so it stays there.
    const int promptRow = start == 24 ? 24 : start + 1;
    EXPECT_EQ(RowTrimmed(promptRow - 1),
              "Congratulations (?).  You are one of the ten least pure people!")
        << start;
    EXPECT_EQ(RowTrimmed(promptRow), std::string(Prompt) + "Eve") << "the prompt is not repeated";
    EXPECT_EQ(RowTrimmed(promptRow + 1), "") << start;
    // An assertion that ends the test, because the loop below would otherwise index past the end
    // of the screens.
    ASSERT_GE(display.screens.size(), 3u);
    for (int wait = 0; wait < 3; ++wait) {
      EXPECT_EQ(display.screens[wait].screen.cursorX, 58) << start << ", wait " << wait;
      EXPECT_EQ(display.screens[wait].screen.cursorY, wait == 0 ? firstPromptRow : promptRow)
          << start << ", wait " << wait;
    }
    EXPECT_EQ(hofName(hof.tables[1], 11), "Eve");
    EXPECT_EQ(WhereY(), promptRow + 1);
  }
}

// Only a line with nothing in it counts as empty: three blanks are a name. The cut at 15 applies
// to what is stored, while all 20 letters typed stay on the screen.
TEST(HofEntryPrompt, TheNameIsTheFirst15CharactersOfWhatWasTyped) {
  struct Typed {
    std::string keys;
    std::string shown;
    std::string stored;
  };
  const Typed cases[] = {
      {"ABCDEFGHIJKLMNOPQRST\r", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
      {"   \r", "   ", "   "},
      {"abc\b\r", "ab", "ab"},
      {"ABCDEFGHIJKLMNO\r", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
  };
  for (const Typed& c : cases) {
    ScopedTempDir dir;
    createHallOfFame();
    MemoryDisplay display;
    RecordFile file;
    HofFile hof = LoadedHof();
    HideCursor();
    display.type(c.keys);
    enterFameList(80.0, 1500, hof);
    // One column more than the text is read and must be blank. For "abc" and a backspace that is
    // column 60, where the erased c stood.
    EXPECT_EQ(RowText(2, 1, 57 + static_cast<int>(c.shown.size()) + 1),
              std::string(Prompt) + c.shown + " ")
        << c.keys;
    EXPECT_EQ(hofName(hof.tables[6], 1), c.stored) << c.keys;
    // Checked in the file as well as in the caller's table, since either could be right without
    // the other.
    EXPECT_EQ(hofName(LoadedHof().tables[6], 1), c.stored) << c.keys;
  }
}

// The year is taken modulo 100 and not padded: 2000 gives 0, 2005 gives 5 and 2110 gives 10.
TEST(HofEntryPrompt, TheDateIsMonthDayAndTwoDigitYearWithoutLeadingZeros) {
  struct DateCase {
    Date today;
    const char* text;
  };
  const DateCase cases[] = {
      {{2024, 3, 7, 4}, "3/7/24"},
      {{1999, 12, 31, 5}, "12/31/99"},
      {{2000, 1, 1, 6}, "1/1/0"},
      {{2005, 5, 5, 4}, "5/5/5"},
      {{2110, 10, 10, 5}, "10/10/10"},
  };
  for (const DateCase& c : cases) {
    ScopedTempDir dir;
    createHallOfFame();
    MemoryDisplay display;
    display.date = c.today;
    RecordFile file;
    HofFile hof = LoadedHof();
    HideCursor();
    display.type("Dee\r");
    enterShameList(42.0, 400, hof);
    EXPECT_EQ(hofDate(LoadedHof().tables[3], 11), c.text) << c.text;
  }
}

TEST(HofEntryPrompt, APlayerInBothListsIsEnteredTwiceAndTheFileHoldsBoth) {
  ScopedTempDir dir;
  createHallOfFame();
  MemoryDisplay display;
  RecordFile file;
  HofFile hof;
  loadHallOfFame(file, hof);
  HideCursor();
  // Both names are queued at once; each prompt must read only up to its own Enter, or the second
  // list would get the wrong name.
  display.type("Pure Pat\rShady Pat\r");
  enterFameList(33.25, 500, hof);
  NewLine();
  enterShameList(33.25, 500, hof);
  CloseRecordFile(file);

  const HofFile stored = LoadedHof();
  EXPECT_EQ(hofName(stored.tables[4], 1), "Pure Pat");
  EXPECT_EQ(hofName(stored.tables[4], 11), "Shady Pat");
  EXPECT_EQ(hofScore(stored.tables[4], 1), 33.25);
  EXPECT_EQ(hofScore(stored.tables[4], 11), 33.25);
  EXPECT_EQ(hofName(stored.tables[4], 2), "<BLANK>");
  EXPECT_EQ(hofName(stored.tables[4], 12), "<BLANK>");
  for (int t : {1, 2, 3, 5, 6}) EXPECT_EQ(hofName(stored.tables[t], 1), "<BLANK>") << t;
  EXPECT_EQ(ReadFileBytes("purity.hof"), RecordBytes(hof));
}

TEST(HofEntryPrompt, AFileOfTwoRecordsIsOneRecordAfterTheEntry) {
  ScopedTempDir dir;
  createHallOfFame();
  const std::string one = ReadFileBytes("purity.hof");
  // Both records are the same, so this does not show which of them is read, only that one is left
  // after the write.
  WriteFileBytes("purity.hof", one + one);
  MemoryDisplay display;
  RecordFile file;
  HofFile hof;
  loadHallOfFame(file, hof);
  HideCursor();
  display.type("Al\r");
  enterFameList(12.5, 100, hof);
  CloseRecordFile(file);
  EXPECT_EQ(ReadFileBytes("purity.hof").size(), HofRecordSize);
  EXPECT_EQ(hofName(LoadedHof().tables[1], 1), "Al");
}

// Lets a process write files of at most `bytes` bytes, with the signal that
// would end it ignored, until the end of the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error the program can report, so it is set before the limit is lowered.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Only the soft limit is lowered. A process without privileges could not raise the hard limit
    // again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order: the limit is lifted first, so the signal is never back in force while
  // the small limit still stands.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

TEST(HofEntryPrompt, AFailedWriteStopsTheProgramAndKeepsThePreviousFile) {
  ScopedTempDir dir;
  createHallOfFame();
  const std::string before = ReadFileBytes("purity.hof");
  MemoryDisplay display;
  RecordFile file;
  HofFile hof;
  loadHallOfFame(file, hof);
  HideCursor();
  display.type("Ivy\r");
  // Declared outside the block so that the stop can be examined after the limit is lifted. The
  // limit holds for any file the process writes, so it covers the entry alone.
  ProgramExit stop{0, ""};
  {
    // The limit must stay below the size of the record, or the write would succeed. One table has
    // 20 slots of 16 + 6 + 9 = 31 bytes, 620 in all, so two tables already exceed 1000.
    FileSizeLimit limit(1000);
    stop = StopOf([&] { enterFameList(50.0, 200, hof); });
  }
  EXPECT_EQ(stop.code, ErrDiskWrite) << stop.message;
  EXPECT_EQ(stop.message.rfind("Runtime error 101", 0), 0u) << stop.message;
  EXPECT_EQ(ReadFileBytes("purity.hof"), before);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"purity.hof", "purity.hof.lock"}))
      << "no temporary file left";
  CloseRecordFile(file);

  // A directory put in the file's place is refused and left as it is.
  loadHallOfFame(file, hof);
  // The table is loaded while the file is still an ordinary one and the directory is put there
  // afterwards, so the stop comes from the entry and not from the load.
  CloseRecordFile(file);
  std::filesystem::remove("purity.hof");
  std::filesystem::create_directory("purity.hof");
  display.type("Ivy\r");
  stop = StopOf([&] { enterShameList(50.0, 200, hof); });
  EXPECT_EQ(stop.code, ErrAccessDenied) << stop.message;
  EXPECT_TRUE(std::filesystem::is_directory("purity.hof"));
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"purity.hof", "purity.hof.lock"}));
}

TEST(HofEntryPrompt, OnlyTheTableOfTheTestSizeChanges) {
  const int sizes[] = {100, 200, 400, 500, 1000, 1500};
  for (int size : sizes) {
    ScopedTempDir dir;
    createHallOfFame();
    MemoryDisplay display;
    RecordFile file;
    HofFile hof = LoadedHof();
    HideCursor();
    display.type("Sam\r");
    enterFameList(66.5, static_cast<int16_t>(size), hof);
    const HofFile stored = LoadedHof();
    // The tables count from 1 to HofTableCount inclusive. The expected one comes from hofTableOf,
    // so this shows that the entry agrees with that function; the tests above fix table numbers
    // for single sizes, such as 1500 in table 6.
    for (int t = 1; t <= HofTableCount; ++t)
      EXPECT_EQ(hofName(stored.tables[t], 1), t == hofTableOf(size) ? "Sam" : "<BLANK>")
          << size << ", table " << t;
  }
}

}  // namespace
}  // namespace snm
