// The hall of fame: the file "purity.hof", its 6-byte scores, entering a
// result and the viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files.h"
#include "folder_lock.h"

namespace snm {

constexpr size_t HofRecordSize = 3720;
constexpr size_t HofTableSize = 620;
constexpr int HofTableCount = 6;
// Each table holds two lists of ten entries: the FameList in slots 1..10,
// the ShameList in slots 11..20.
constexpr int HofListEntries = 10;
constexpr int HofSlots = 2 * HofListEntries;
constexpr int LastFameSlot = HofListEntries;
constexpr int LastShameSlot = HofSlots;
constexpr int MaxNameLength = 15;
constexpr int MaxDateLength = 8;
inline const char* const HofFileName = "purity.hof";
// Games that share the folder take turns at each write of the hall of fame
// (its creation and every entry) through the folder's one lock, on this
// file beside it; a game waits for its turn as long as it takes.
inline const char* const HofLockName = FolderLockName;

// --- Real6: the 6-byte floating point of the stored scores -----------------
using Real6 = uint8_t[6];
double decodeReal6(const uint8_t bytes[6]);
void encodeReal6(double value, uint8_t bytes[6]);
// The nearest value with a 40-bit significand, halfway away from zero.
double roundToReal6(double value);

// --- The file's layout ------------------------------------------------------
// Kept as the bytes of the file, so that what a reader ignores (the bytes
// after a string's last character) is written back as it was. Slots 1..10
// are the FameList, 11..20 the ShameList; index 0 is unused.
struct HofTable {
  uint8_t names[HofSlots + 1][16];   // length byte, then 15 characters
  uint8_t scores[HofSlots + 1][6];   // Real6
  uint8_t dates[HofSlots + 1][9];    // length byte, then 8 characters
};
struct HofFile {
  HofTable tables[HofTableCount + 1];  // tables 1..6
};

// Table 0 and slot 0 of every table, which the file does not hold, read as
// zero bytes.
void hofFromBytes(const uint8_t bytes[HofRecordSize], HofFile& hof);
void hofToBytes(const HofFile& hof, uint8_t bytes[HofRecordSize]);

// A length byte above the field's maximum reads as the maximum.
std::string hofName(const HofTable& table, int slot);
std::string hofDate(const HofTable& table, int slot);
double hofScore(const HofTable& table, int slot);
void setHofName(HofTable& table, int slot, const std::string& name);
void setHofDate(HofTable& table, int slot, const std::string& date);
void setHofScore(HofTable& table, int slot, double score);

// --- File operations ----------------------------------------------------------
// Creates "purity.hof" with the blank content, under the folder's lock and
// only if it is still missing once the lock is held: a game that created it,
// or entered a result, meanwhile keeps what it wrote.
void createHallOfFame();
// Writes "purity.hof" anew with the blank content, whatever it held; the
// caller holds the folder's lock (the browser's reset of its folder).
void writeBlankHallOfFame();
// Opens "purity.hof" for reading and writing and reads the last whole record
// into hof, reached from the file's length; the file stays open. An empty
// file reads as the blank content.
void loadHallOfFame(RecordFile& file, HofFile& hof);
// The same, closing the file again: every reader works from its copy, and
// every write replaces the file whole.
void readHallOfFame(HofFile& hof);

// Enter a qualified result: congratulate, take the name, date it, put it in
// slot 10 (or 20), sort, and write the whole file back; hof is left holding
// the file as it now stands. The file is read again first: a result that
// other games have pushed out of the list since it was loaded is not
// congratulated, and nothing is shown. One pushed out while the name was
// typed gets a line saying that another game's results came first.
void enterFameList(double purity, int16_t testSize, HofFile& hof);
void enterShameList(double purity, int16_t testSize, HofFile& hof);

// --- The steps of an entry --------------------------------------------------
enum class HofList { Fame, Shame };
struct HofEntry {
  std::string name;  // 1..15 characters
  double score = 0;  // a purity at Real6 precision
  std::string date;  // "m/d/yy" without leading zeros
};
// Month, day and the year's last two digits, each without leading zeros:
// the 7th of March 2024 is "3/7/24", the 1st of January 2000 "1/1/0".
std::string hofDateText(int year, int month, int day);
// Puts the entry into the list's last slot (10 or 20), dropping what was
// there, and puts the list back in order with the exchange sort: the
// FameList descending, the ShameList ascending, whole entries moving.
void placeHofEntry(HofTable& table, HofList list, const HofEntry& entry);
// Writes the whole HofFile as the file's only record, atomically: the file is
// either the old or the new content, never a part.
// A caller that holds the folder's lock has removed the leftovers of
// earlier writes before it took the lock.
void writeHallOfFame(const HofFile& hof, Leftovers leftovers = Leftovers::RemovedFirst);
// The place and the write of one entry in table `table` (1..6), as one step
// that games sharing the folder take in turn: under the lock the file is
// read again, the entry goes in only if it still beats the list's last slot
// as the table now stands (FameList strictly above slot 10, ShameList
// strictly below slot 20), and the whole file is written back. hof is left
// holding the table as it now stands on disk, with the entry when it went
// in. Returns whether it went in. A table number outside 1..6 changes and
// writes nothing.
bool recordHofEntry(HofFile& hof, int table, HofList list, const HofEntry& entry);
// Whether a score would enter the list of the table as it stands.
bool hofEntryQualifies(const HofTable& table, HofList list, double score);

// Shows one table at a time; menuKey holds the table's digit on entry and
// "Q" or "P" on return.
void viewHallOfFame(bool afterTest, uint8_t& menuKey);

}  // namespace snm
