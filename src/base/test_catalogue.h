// The seven tests, each fact about a test in one place: its menu digit and
// line, its files, its size, its hall-of-fame table and whether it can be
// saved. Everyone else looks a test up here by its size.
#pragma once

#include <cstdint>
#include <string>

namespace snm {

struct TestEntry {
  char digit;
  const char* label;  // the menu line, 38 characters
  // Looked up and opened under these names; the file services match them
  // without regard to letter case. A test that cannot be saved has no
  // saved-game name ("").
  const char* questionFileName;
  const char* savedGameName;
  int16_t testSize;
  int hofTable;  // 1..6
  uint32_t expectedSize;  // bytes of the shipped question file

  // Only a test with a saved-game name can be saved: the name is the fact.
  bool savable() const { return savedGameName && savedGameName[0] != '\0'; }
};

constexpr int TestCount = 7;
// Rows 1..7; entry 0 is unused.
extern const TestEntry TestCatalogue[TestCount + 1];

// The first row of that size: the two 100-question tests share everything
// that the size decides. nullptr for a size that no test has.
const TestEntry* testOfSize(int testSize);

// Table 1 for 100 questions, 2 for 200, 3 for 400, 4 for 500, 5 for 1000,
// 6 for 1500; 0 (no table) for any other size.
int hofTableOf(int testSize);

// The save key works only in tests of more than 100 questions.
bool isSavableTest(int testSize);

// "Pur", the test size in decimal, ".sav"; "" for a test that cannot be
// saved.
std::string savedGameName(int testSize);

}  // namespace snm
