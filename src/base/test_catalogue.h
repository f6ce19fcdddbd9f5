// The seven tests, each fact about a test in one place: its menu digit and
// line, its files, its size, its hall-of-fame table and whether it can be
// saved. Everyone else looks a test up here by its size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  uint32_t expectedSize;    // bytes of the shipped question file
  uint64_t expectedDigest;  // and its digest (questionFileDigest)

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

// The digest that tools/make_questions.py gives each question file it
// ships: FNV-1a, 64 bits, over the whole file. It tells a file shipped by
// this program or an earlier one, byte for byte, from any other.
uint64_t questionFileDigest(const std::vector<unsigned char>& bytes);

// The test's question file as this program ships it.
bool isShippedQuestionFile(const TestEntry& test, const std::vector<unsigned char>& bytes);
// A version of the test's question file that an earlier edition shipped,
// untouched.
bool isEarlierQuestionFile(const TestEntry& test, const std::vector<unsigned char>& bytes);
// The sizes of the versions of the test's question file that earlier
// editions shipped: a file of any other size is none of them, unread.
std::vector<unsigned long long> earlierQuestionFileSizes(const TestEntry& test);

// "Pur", the test size in decimal, ".sav"; "" for a test that cannot be
// saved.
std::string savedGameName(int testSize);

}  // namespace snm
