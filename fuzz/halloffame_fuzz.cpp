// The hall-of-fame loader on any file: loadHallOfFame, the Real6 scores of
// every slot, the viewer drawing every table from scripted keys, and the
// entry's insert-and-sort on whatever order the file holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console.h"
#include "files.h"
#include "fuzz_support.h"
#include "halloffame.h"
#include "keys.h"
#include "memory_console.h"

namespace {

using namespace snm;

constexpr int ListLength = 10;

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
    s += ' ';
  }
  return s;
}

// Every stored score decodes to a finite value held exactly at Real6
// precision and encodes back to bytes that decode to the same value.
void CheckScore(const uint8_t bytes[6]) {
  const double value = decodeReal6(bytes);
  FUZZ_CHECK(std::isfinite(value), "score " + Hex(bytes, 6) + "is not finite");
  if (bytes[0] == 0) FUZZ_CHECK(value == 0, "exponent 0 is not the value 0");
  FUZZ_CHECK(roundToReal6(value) == value, "a decoded score needs more than 40 bits");
  uint8_t again[6];
  encodeReal6(value, again);
  FUZZ_CHECK(decodeReal6(again) == value, "score " + Hex(bytes, 6) + "does not survive encoding");
  uint8_t third[6];
  encodeReal6(decodeReal6(again), third);
  FUZZ_CHECK(std::memcmp(again, third, 6) == 0, "encoding is not stable");
}

// Any double the input spells: stored as the nearest Real6 value (or the
// largest magnitude, or zero) without fault.
void CheckEncoding(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 8 <= size && at < 64; at += 8) {
    double value;
    std::memcpy(&value, data + at, 8);
    uint8_t bytes[6];
    encodeReal6(value, bytes);
    const double back = decodeReal6(bytes);
    FUZZ_CHECK(std::isfinite(back), "an encoded value decodes to no finite value");
    if (std::isfinite(value) && back != 0 && std::fabs(back) < 1e38)
      FUZZ_CHECK(back == roundToReal6(value), "encoding is not the Real6 rounding");
  }
}

// Whether any name or date holds a line feed, which moves the viewer's
// writing a row down as it moves any text written on the console: the
// rows below then stand lower than the layout has them.
bool AnyLineFeed(const HofFile& hof) {
  for (int t = 1; t <= HofTableCount; ++t)
    for (int s = 1; s <= HofSlots; ++s)
      if (hofName(hof.tables[t], s).find('\n') != std::string::npos ||
          hofDate(hof.tables[t], s).find('\n') != std::string::npos)
        return true;
  return false;
}

void CheckViewerScreen(const char* heading, bool afterTest, bool layoutHolds) {
  const ScreenModel& s = Screen();
  FUZZ_CHECK(s.cursorX >= 1 && s.cursorX <= ScreenColumns && s.cursorY >= 1 &&
                 s.cursorY <= NormalRows,
             "cursor off the screen");
  if (!layoutHolds) return;
  FUZZ_CHECK(RowText(1).find("HALL OF FAME / HALL OF SHAME") == 22, "title row moved");
  FUZZ_CHECK(RowText(3).find(heading) == 27, std::string("heading row moved: ") + heading);
  FUZZ_CHECK(RowText(24).find(afterTest ? "Press Q to quit the SNM" : "Press Q to start the SNM!") == 0,
             "the last row moved");
}

// Draws all six tables once from the title screen's viewer and once from the
// viewer after a test, with keys it must ignore on the way.
void ViewEveryTable(bool layoutHolds) {
  {
    MemoryDisplay display;
    display.extendedKey(ScanUp);  // 0 and 72: both ignored
    display.type("0792");
    display.type("p");  // no "P" from the title screen
    display.type("3456");
    display.type("6");
    display.type("q");
    uint8_t menuKey = '1';
    viewHallOfFame(false, menuKey);
    FUZZ_CHECK(menuKey == 'Q', "the viewer from the title screen ended without Q");
    FUZZ_CHECK(display.keysLeft() == 0, "the viewer stopped before Q");
    CheckViewerScreen("1500 Question Test", false, layoutHolds);
    FUZZ_CHECK(Screen().cursorVisible, "the cursor stays hidden after the viewer");
  }
  {
    MemoryDisplay display;
    display.type("x5P");  // 5 is the table shown: ignored
    uint8_t menuKey = '5';
    viewHallOfFame(true, menuKey);
    FUZZ_CHECK(menuKey == 'P', "the viewer after a test ended without P");
    CheckViewerScreen("1000 Question Test", true, layoutHolds);
  }
}

// placeHofEntry on the file's lists, sorted or not: the list ends fully in
// order, the new entry is in it, and the other list is untouched.
void CheckPlace(const HofFile& loaded, int table, HofList list, double score) {
  HofFile hof = loaded;
  HofEntry entry{"FUZZ", roundToReal6(score), "1/2/3"};
  placeHofEntry(hof.tables[table], list, entry);
  const HofTable& t = hof.tables[table];
  const int first = list == HofList::Fame ? 1 : ListLength + 1;
  const int other = list == HofList::Fame ? ListLength + 1 : 1;
  bool found = false;
  for (int s = first; s < first + ListLength; ++s) {
    if (s + 1 < first + ListLength) {
      const double a = hofScore(t, s), b = hofScore(t, s + 1);
      FUZZ_CHECK(list == HofList::Fame ? a >= b : a <= b, "the list is out of order after an entry");
    }
    found = found || (hofName(t, s) == "FUZZ" && hofScore(t, s) == entry.score);
  }
  FUZZ_CHECK(found, "the new entry is not in its list");
  for (int s = other; s < other + ListLength; ++s) {
    FUZZ_CHECK(std::memcmp(t.names[s], loaded.tables[table].names[s], 16) == 0 &&
                   std::memcmp(t.scores[s], loaded.tables[table].scores[s], 6) == 0 &&
                   std::memcmp(t.dates[s], loaded.tables[table].dates[s], 9) == 0,
               "an entry changed the other list");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkFolder();
  fuzz::WriteWholeFile(HofFileName, data, size);
  CheckEncoding(data, size);

  HofFile hof;
  {
    MemoryDisplay display;
    RecordFile file;
    try {
      loadHallOfFame(file, hof);
    } catch (const ProgramExit& e) {
      // A file that ends inside a record is the one fault of its content.
      FUZZ_CHECK(size % HofRecordSize != 0, "a whole-record file was refused: " + e.message);
      FUZZ_CHECK(e.code == ErrDiskRead, "a partial record gave code " + std::to_string(e.code));
      CloseRecordFile(file);
      return 0;
    }
    CloseRecordFile(file);
    FUZZ_CHECK(size % HofRecordSize == 0, "a partial record was accepted");
  }
  // The record read is the file's last one.
  if (size > 0) {
    uint8_t bytes[HofRecordSize];
    hofToBytes(hof, bytes);
    FUZZ_CHECK(std::memcmp(bytes, data + size - HofRecordSize, HofRecordSize) == 0,
               "the tables are not the file's last record byte for byte");
  }
  for (int t = 1; t <= HofTableCount; ++t)
    for (int s = 1; s <= HofSlots; ++s) {
      CheckScore(hof.tables[t].scores[s]);
      FUZZ_CHECK(hofName(hof.tables[t], s).size() <= MaxNameLength, "a name longer than 15");
      FUZZ_CHECK(hofDate(hof.tables[t], s).size() <= MaxDateLength, "a date longer than 8");
    }

  ViewEveryTable(!AnyLineFeed(hof));

  const int table = 1 + static_cast<int>(size / HofRecordSize + (size > 0 ? data[0] : 0)) % HofTableCount;
  CheckPlace(hof, table, HofList::Fame, size > 1 ? data[1] * 100.0 / 255.0 : 50.0);
  CheckPlace(hof, table, HofList::Shame, size > 2 ? data[2] * 100.0 / 255.0 : 50.0);
  return 0;
}
