// Entering a qualified result into the FameList or the ShameList.
#include <cstring>
#include <utility>

#include "colors.h"
#include "console.h"
#include "halloffame.h"
#include "test_catalogue.h"

namespace snm {

namespace {

constexpr const char* FameCongratulation =
    "Congratulations (?).  You are one of the ten purist people!";
constexpr const char* ShameCongratulation =
    "Congratulations (?).  You are one of the ten least pure people!";
constexpr const char* NamePrompt = "Please enter your name for all prosperity (15 char max): ";
// Shown on the row below the name when other games' entries, written while
// the name was typed, have left no place for this one.
constexpr const char* LostPlaceNotice =
    "Another game's results came first: this one no longer makes the list.";
static_assert(std::char_traits<char>::length(LostPlaceNotice) < 80, "one row");
// Typing starts right after the prompt.
constexpr int NameColumn = 58;
static_assert(std::char_traits<char>::length(NamePrompt) + 1 == NameColumn);

struct ListSlots {
  int first;
  int last;  // where a new entry is put before the sort
};
constexpr ListSlots FameSlots{1, LastFameSlot};
constexpr ListSlots ShameSlots{LastFameSlot + 1, LastShameSlot};

ListSlots SlotsOf(HofList list) { return list == HofList::Fame ? FameSlots : ShameSlots; }

// Whole entries move: the name and date fields with the bytes after their
// last character, and the score as stored.
void exchangeSlots(HofTable& table, int q, int r) {
  std::swap(table.names[q], table.names[r]);
  std::swap(table.scores[q], table.scores[r]);
  std::swap(table.dates[q], table.dates[r]);
}

// The hall of fame as it now stands on disk. A file that has gone since it
// was loaded leaves hof as it was, so the write-back makes it whole again
// with every entry this game has seen.
void reloadHallOfFame(HofFile& hof) {
  if (FindFile(HofFileName).found) readHallOfFame(hof);
}

void enterList(HofList list, double purity, int16_t testSize, HofFile& hof) {
  const int table = hofTableOf(testSize);
  // The list was judged on the hall of fame as it stood when the results
  // began; other games in the folder may have pushed this result out since.
  // A player whose result no longer ranks is not asked for a name.
  if (table >= 1) {
    reloadHallOfFame(hof);
    if (!hofEntryQualifies(hof.tables[table], list, purity)) return;
  }
  ShowCursor();
  SetTextColor(LightGray);
  WriteText(list == HofList::Fame ? FameCongratulation : ShameCongratulation);
  NewLine();
  WriteText(NamePrompt);
  std::string name;
  for (;;) {
    SetTextColor(Green);
    name = ReadLine(MaxNameLength);
    if (!name.empty()) break;
    // Enter alone: back after the prompt on its row, which is the row above
    // even when the Enter scrolled the screen.
    GotoXY(NameColumn, WhereY() - 1);
  }
  HideCursor();
  Date today = GetDate();
  HofEntry entry{name, purity, hofDateText(today.year, today.month, today.day)};
  if (!recordHofEntry(hof, table, list, entry) && table >= 1) {
    // Pushed out while the name was typed.
    SetTextColor(LightGray);
    WriteText(LostPlaceNotice);
    NewLine();
    SetTextColor(Green);
  }
}

}  // namespace

std::string hofDateText(int year, int month, int day) {
  int shortYear = (year % 100 + 100) % 100;
  return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(shortYear);
}

void placeHofEntry(HofTable& table, HofList list, const HofEntry& entry) {
  const ListSlots slots = SlotsOf(list);
  setHofName(table, slots.last, entry.name);
  setHofScore(table, slots.last, entry.score);
  setHofDate(table, slots.last, entry.date);
  // After the pass for q, slot q holds the best score of q..last. Equal
  // scores are never exchanged, yet an exchange with a later slot can carry
  // an entry past its equals: that order is kept as it falls.
  for (int q = slots.first; q < slots.last; ++q) {
    for (int r = q + 1; r <= slots.last; ++r) {
      double atQ = hofScore(table, q);
      double atR = hofScore(table, r);
      bool exchange = list == HofList::Fame ? atR > atQ : atR < atQ;
      if (exchange) exchangeSlots(table, q, r);
    }
  }
}

bool hofEntryQualifies(const HofTable& table, HofList list, double score) {
  const ListSlots slots = SlotsOf(list);
  const double bar = hofScore(table, slots.last);
  return list == HofList::Fame ? score > bar : score < bar;
}

bool recordHofEntry(HofFile& hof, int table, HofList list, const HofEntry& entry) {
  if (table < 1 || table > HofTableCount) return false;
  // Another game in the same folder may have written entries while this
  // player typed a name: the file is read again under the lock, so those
  // entries stay and this one is compared with them.
  // The folder is searched for leftovers before the lock is taken, so that
  // the lock is held for a few look-ups, one read and one write.
  RemoveLeftoverTempFiles(HofFileName);
  FileLock lock;
  takeFolderLock(lock, HofLockNotice);
  bool entered;
  do {
    reloadHallOfFame(hof);
    entered = hofEntryQualifies(hof.tables[table], list, entry.score);
  } while (entered && !confirmFolderLock(lock, HofLockNotice));
  if (entered) {
    placeHofEntry(hof.tables[table], list, entry);
    writeHallOfFame(hof, Leftovers::RemovedBefore);
  }
  UnlockFile(lock);
  return entered;
}

void enterFameList(double purity, int16_t testSize, HofFile& hof) {
  enterList(HofList::Fame, purity, testSize, hof);
}

void enterShameList(double purity, int16_t testSize, HofFile& hof) {
  enterList(HofList::Shame, purity, testSize, hof);
}

}  // namespace snm
