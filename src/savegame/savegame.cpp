#include "savegame.h"

#include "files.h"
#include "folder_lock.h"
#include "linereader.h"

namespace snm {

namespace {

// The shown question number stays below AbortedMark, and reading the saved
// question again must not carry linesRead past its 16-bit range.
constexpr int MaxQuestionsDone = AbortedMark - 2;
constexpr int MaxLinesBefore = INT16_MAX - 1;
// The main loop counts the saved question into its section again on resume,
// so the stored size of that section must leave room for one more.
constexpr int MaxCurrentSectionSize = UINT8_MAX - 1;

void putInt16(SavedGameRecord& bytes, size_t offset, int value) {
  const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
  bytes[offset] = static_cast<uint8_t>(v & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
}

int16_t getInt16(const SavedGameRecord& bytes, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

size_t yesCountOffset(int player, int section) {
  return OffsetYesCounts + YesCountBytesPerPlayer * static_cast<size_t>(player - 1) +
         2 * static_cast<size_t>(section - 1);
}

size_t titleOffset(int section) {
  return OffsetSectionTitles + SectionTitleBytes * static_cast<size_t>(section - 1);
}

// The record as read, before it is trusted.
struct SavedGame {
  int16_t testSize = 0;
  int16_t questionsDone = 0;  // questionNo - 1
  int16_t playerCount = 0;
  int16_t linesBefore = 0;  // linesRead - 1
  YesCountTable yesCounts = {};
  uint8_t sectionCount = 0;
  SectionTitleTable sectionTitles;
  SectionSizeTable sectionSizes = {};
};

SavedGame decode(const SavedGameRecord& bytes) {
  SavedGame g;
  g.testSize = getInt16(bytes, OffsetTestSize);
  g.questionsDone = getInt16(bytes, OffsetQuestionsDone);
  g.playerCount = getInt16(bytes, OffsetPlayerCount);
  g.linesBefore = getInt16(bytes, OffsetLinesBefore);
  for (int p = 1; p <= MaxPlayers; ++p)
    for (int s = 1; s <= MaxSections; ++s) g.yesCounts[p][s] = getInt16(bytes, yesCountOffset(p, s));
  g.sectionCount = bytes[OffsetSectionCount];
  for (int s = 1; s <= MaxSections; ++s) {
    const size_t at = titleOffset(s);
    // A length byte cannot exceed the 255 characters its field holds.
    const size_t length = bytes[at];
    g.sectionTitles[s].assign(reinterpret_cast<const char*>(&bytes[at + 1]), length);
    g.sectionSizes[s] = bytes[OffsetSectionSizes + static_cast<size_t>(s - 1)];
  }
  return g;
}

// What makes the record unfit to go on with, or "" when it is sound. Every
// value that is later used as a table index or counted on is checked here.
std::string problemOf(const SavedGame& g, int16_t testSize) {
  if (g.testSize != testSize)
    return "it holds a test of " + std::to_string(g.testSize) + " questions";
  if (g.playerCount < 1 || g.playerCount > MaxPlayers)
    return "its player count " + std::to_string(g.playerCount) + " is outside 1.." +
           std::to_string(MaxPlayers);
  if (g.sectionCount < 1 || g.sectionCount > MaxSections)
    return "its section number " + std::to_string(g.sectionCount) + " is outside 1.." +
           std::to_string(MaxSections);
  if (g.questionsDone < 0 || g.questionsDone > MaxQuestionsDone)
    return "its question count " + std::to_string(g.questionsDone) + " is outside 0.." +
           std::to_string(MaxQuestionsDone);
  if (g.linesBefore < 0 || g.linesBefore > MaxLinesBefore)
    return "its line count " + std::to_string(g.linesBefore) + " is outside 0.." +
           std::to_string(MaxLinesBefore);
  // Every question completed took at least one line of the question file.
  if (g.questionsDone > g.linesBefore)
    return "it counts " + std::to_string(g.questionsDone) + " questions in " +
           std::to_string(g.linesBefore) + " lines";
  if (g.sectionSizes[g.sectionCount] > MaxCurrentSectionSize)
    return "its section " + std::to_string(g.sectionCount) + " is full";
  // Each question completed was counted in one section, so the sections
  // cannot hold more questions than were completed; otherwise the YES
  // answers they allow could outnumber the questions and the purity fall
  // below 0.
  int counted = 0;
  for (int s = 1; s <= g.sectionCount; ++s) counted += g.sectionSizes[s];
  if (counted > g.questionsDone)
    return "its sections hold " + std::to_string(counted) + " questions of " +
           std::to_string(g.questionsDone) + " completed";
  for (int p = 1; p <= g.playerCount; ++p)
    for (int s = 1; s <= g.sectionCount; ++s) {
      const int yes = g.yesCounts[p][s];
      if (yes < 0 || yes > g.sectionSizes[s])
        return "player " + std::to_string(p) + " has " + std::to_string(yes) +
               " YES answers in section " + std::to_string(s) + " of " +
               std::to_string(g.sectionSizes[s]) + " questions";
    }
  return "";
}

// Deletes the saved game that was loaded, and only that one: under the
// folder's lock, which every save and every resume takes, the file is read
// again and deleted while it is still the one that was read (the same file,
// unchanged, with the same record). A save that another game has made since
// is kept for that game. Another game that read the same save and was first
// to take the lock has resumed and deleted it: the open then meets a missing
// file, which stops this game as any missing file does, so that no two games
// go on with one save.
void removeResumedGame(const std::string& name, const FileStamp& loaded,
                       const SavedGameRecord& record) {
  FileLock lock;
  takeFolderLock(lock, SavedGameLockNotice);
  bool same;
  do {
    RecordFile file;
    OpenRecordFile(file, name, SavedGameSize);
    SavedGameRecord now{};
    same = StampOf(file) == loaded && ReadLastRecord(file, now.data()) && now == record;
    CloseRecordFile(file);
  } while (same && !confirmFolderLock(lock, SavedGameLockNotice));
  if (same) DeleteFile(name);
}

[[noreturn]] void refuseResume(const std::string& name, const std::string& problem) {
  RunError(ErrDiskRead, "cannot resume " + name + ": " + problem);
}

}  // namespace

SavedGameRecord encodeSavedGame(const RunState& rs) {
  SavedGameRecord bytes{};
  putInt16(bytes, OffsetTestSize, rs.testSize);
  putInt16(bytes, OffsetQuestionsDone, rs.questionNo - 1);
  putInt16(bytes, OffsetPlayerCount, rs.playerCount);
  putInt16(bytes, OffsetLinesBefore, rs.linesRead - 1);
  for (int p = 1; p <= MaxPlayers; ++p)
    for (int s = 1; s <= MaxSections; ++s) putInt16(bytes, yesCountOffset(p, s), rs.yesCounts[p][s]);
  const uint8_t section = rs.sectionCount;
  bytes[OffsetSectionCount] = section;
  for (int s = 1; s <= MaxSections; ++s) {
    const std::string& title = rs.sectionTitles[s];
    const size_t length = title.size() < MaxStringLength ? title.size() : MaxStringLength;
    const size_t at = titleOffset(s);
    bytes[at] = static_cast<uint8_t>(length);
    for (size_t i = 0; i < length; ++i) bytes[at + 1 + i] = static_cast<uint8_t>(title[i]);
    uint8_t size = rs.sectionSizes[s];
    // The question on screen has been counted in its section already and is
    // counted again when it is asked after the resume. A section that shows
    // no count for it is stored as it stands rather than wrapped to 255.
    if (s == section && size > 0) --size;
    bytes[OffsetSectionSizes + static_cast<size_t>(s - 1)] = size;
  }
  return bytes;
}

namespace {

// The trusted record into the run state.
void applySavedGame(const SavedGame& g, RunState& rs) {
  rs.testSize = g.testSize;
  rs.questionNo = g.questionsDone;
  rs.playerCount = g.playerCount;
  rs.linesRead = g.linesBefore;
  rs.sectionCount = g.sectionCount;
  // Counts of players who do not take part and of sections not yet begun
  // mean nothing in the file; they start from zero as in a test that was
  // never interrupted, since later sections add to them.
  for (int p = 1; p <= MaxPlayers; ++p)
    for (int s = 1; s <= MaxSections; ++s)
      rs.yesCounts[p][s] = (p <= g.playerCount && s <= g.sectionCount) ? g.yesCounts[p][s] : 0;
  for (int s = 1; s <= MaxSections; ++s) {
    rs.sectionSizes[s] = s <= g.sectionCount ? g.sectionSizes[s] : 0;
    rs.sectionTitles[s] = g.sectionTitles[s];
  }
}

}  // namespace

std::string decodeSavedGame(const SavedGameRecord& record, RunState& rs) {
  const SavedGame g = decode(record);
  const std::string problem = problemOf(g, rs.testSize);
  if (!problem.empty()) return problem;
  applySavedGame(g, rs);
  return "";
}

bool saveGame(const RunState& rs) {
  const SavedGameRecord bytes = encodeSavedGame(rs);
  const std::string name = savedGameName(rs.testSize);
  // In turn with the other games of the folder, so that a game resuming
  // this test removes the saved game it loaded and never this one. The
  // folder is searched for leftovers before the lock is taken.
  RemoveLeftoverTempFiles(name);
  FileLock lock;
  // Nothing is read under it: the lock, which TryLockFile takes only while it
  // still holds, is written under at once.
  takeFolderLock(lock, SavedGameLockNotice);
  // The old saved game of this test is replaced only once the new one is
  // complete on disk.
  return ReplaceFile(name, bytes.data(), bytes.size(), Leftovers::RemovedBefore);
}

void loadGame(RunState& rs) {
  const std::string name = savedGameName(rs.testSize);
  RecordFile file;
  OpenRecordFile(file, name, SavedGameSize);
  SavedGameRecord record{};
  const FileStamp loaded = StampOf(file);
  // A file of several records leaves the last one.
  const bool haveRecord = ReadLastRecord(file, record.data());
  CloseRecordFile(file);

  // A saved game that cannot be resumed stops the program and stays on disk:
  // the player learns what is wrong with it and nothing of it is lost.
  // Nothing of the run changes before the question file is in place.
  if (!haveRecord) refuseResume(name, "the file is empty");
  const SavedGame g = decode(record);
  const std::string problem = problemOf(g, rs.testSize);
  if (!problem.empty()) refuseResume(name, problem);

  // The question file is positioned before the saved game is deleted, so
  // that a question file that is missing or shorter than the saved position
  // leaves the saved game on disk.
  const TestEntry* test = testOfSize(g.testSize);
  const std::string questionFileName = test ? test->questionFileName : "";
  TextFile questionFile;
  OpenTextFile(questionFile, questionFileName);
  std::string skipped;
  for (int line = 0; line < g.linesBefore; ++line) {
    if (TextAtEnd(questionFile)) {
      CloseTextFile(questionFile);
      refuseResume(name, "it goes on after line " + std::to_string(g.linesBefore) + " but " +
                             questionFileName + " has " + std::to_string(line) + " lines");
    }
    readTextLine(questionFile, skipped);
  }
  removeResumedGame(name, loaded, record);
  applySavedGame(g, rs);
  rs.questionFile = std::move(questionFile);
}

}  // namespace snm
