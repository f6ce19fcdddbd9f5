// The file "purity.hof": one record of six tables, each the 20 names, then
// the 20 scores, then the 20 dates, with no gaps.
#include <algorithm>
#include <cstring>

#include "halloffame.h"

namespace snm {

namespace {

constexpr size_t NameSize = sizeof(HofTable{}.names[0]);
constexpr size_t ScoreSize = sizeof(HofTable{}.scores[0]);
constexpr size_t DateSize = sizeof(HofTable{}.dates[0]);
constexpr size_t NamesOffset = 0;
constexpr size_t ScoresOffset = NamesOffset + HofSlots * NameSize;
constexpr size_t DatesOffset = ScoresOffset + HofSlots * ScoreSize;
static_assert(ScoresOffset == 320 && DatesOffset == 440);
static_assert(DatesOffset + HofSlots * DateSize == HofTableSize);
static_assert(HofTableCount * HofTableSize == HofRecordSize);

constexpr const char* BlankName = "<BLANK>";
constexpr const char* BlankDate = "..None..";
constexpr double BlankFameScore = 0.0;
constexpr double BlankShameScore = 100.0;

size_t TableOffset(int table) { return HofTableSize * static_cast<size_t>(table - 1); }

// A length-counted string of a field of `size` bytes; a length byte above
// the field's room reads as the room, so no byte outside the field is taken.
std::string fieldText(const uint8_t* field, size_t size) {
  size_t length = std::min<size_t>(field[0], size - 1);
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

// Stores the first characters that fit; the bytes after them keep what they
// held.
void setFieldText(uint8_t* field, size_t size, const std::string& text) {
  size_t length = std::min(text.size(), size - 1);
  field[0] = static_cast<uint8_t>(length);
  std::memcpy(field + 1, text.data(), length);
}

// The blank content, as createHallOfFame writes it: into zero bytes, so the
// name fields hold zeros after "<BLANK>".
void fillBlank(HofFile& hof) {
  std::memset(&hof, 0, sizeof hof);
  for (int t = 1; t <= HofTableCount; ++t) {
    HofTable& table = hof.tables[t];
    for (int s = 1; s <= HofSlots; ++s) {
      setHofName(table, s, BlankName);
      setHofDate(table, s, BlankDate);
      setHofScore(table, s, s <= LastFameSlot ? BlankFameScore : BlankShameScore);
    }
  }
}

}  // namespace

void hofFromBytes(const uint8_t bytes[HofRecordSize], HofFile& hof) {
  std::memset(&hof, 0, sizeof hof);
  for (int t = 1; t <= HofTableCount; ++t) {
    const uint8_t* base = bytes + TableOffset(t);
    HofTable& table = hof.tables[t];
    for (int s = 1; s <= HofSlots; ++s) {
      size_t i = static_cast<size_t>(s - 1);
      std::memcpy(table.names[s], base + NamesOffset + NameSize * i, NameSize);
      std::memcpy(table.scores[s], base + ScoresOffset + ScoreSize * i, ScoreSize);
      std::memcpy(table.dates[s], base + DatesOffset + DateSize * i, DateSize);
    }
  }
}

void hofToBytes(const HofFile& hof, uint8_t bytes[HofRecordSize]) {
  for (int t = 1; t <= HofTableCount; ++t) {
    uint8_t* base = bytes + TableOffset(t);
    const HofTable& table = hof.tables[t];
    for (int s = 1; s <= HofSlots; ++s) {
      size_t i = static_cast<size_t>(s - 1);
      std::memcpy(base + NamesOffset + NameSize * i, table.names[s], NameSize);
      std::memcpy(base + ScoresOffset + ScoreSize * i, table.scores[s], ScoreSize);
      std::memcpy(base + DatesOffset + DateSize * i, table.dates[s], DateSize);
    }
  }
}

std::string hofName(const HofTable& table, int slot) { return fieldText(table.names[slot], NameSize); }
std::string hofDate(const HofTable& table, int slot) { return fieldText(table.dates[slot], DateSize); }
double hofScore(const HofTable& table, int slot) { return decodeReal6(table.scores[slot]); }

void setHofName(HofTable& table, int slot, const std::string& name) {
  setFieldText(table.names[slot], NameSize, name);
}
void setHofDate(HofTable& table, int slot, const std::string& date) {
  setFieldText(table.dates[slot], DateSize, date);
}
void setHofScore(HofTable& table, int slot, double score) { encodeReal6(score, table.scores[slot]); }

void createHallOfFame() {
  // The folder is searched before the lock is taken, so that the lock is
  // held for one look-up and one write.
  RemoveLeftoverTempFiles(HofFileName);
  FileLock lock;
  takeFolderLock(lock, HofLockNotice);
  do {
    if (FindFile(HofFileName).found) return;
  } while (!confirmFolderLock(lock, HofLockNotice));
  HofFile hof;
  fillBlank(hof);
  writeHallOfFame(hof, Leftovers::RemovedBefore);
}

void writeBlankHallOfFame() {
  HofFile hof;
  fillBlank(hof);
  writeHallOfFame(hof, Leftovers::RemovedFirst);
}

void loadHallOfFame(RecordFile& file, HofFile& hof) {
  // Opened for writing too, so that a file that could not be written back
  // stops the program here rather than after a player has typed a name.
  OpenRecordFile(file, HofFileName, HofRecordSize);
  uint8_t bytes[HofRecordSize];
  // A file of several records leaves the last, however many come before it.
  const bool anyRecord = ReadLastRecord(file, bytes);
  // A file of zero bytes holds no record: it reads as the blank content, and
  // the next entry writes a whole file.
  if (anyRecord)
    hofFromBytes(bytes, hof);
  else
    fillBlank(hof);
}

void readHallOfFame(HofFile& hof) {
  RecordFile file;
  loadHallOfFame(file, hof);
  CloseRecordFile(file);
}

void writeHallOfFame(const HofFile& hof, Leftovers leftovers) {
  uint8_t bytes[HofRecordSize];
  hofToBytes(hof, bytes);
  // Through a temporary file renamed over the old one: a failed write leaves
  // the previous hall of fame whole and stops the program.
  ReplaceFile(HofFileName, bytes, HofRecordSize, leftovers);
}

}  // namespace snm
