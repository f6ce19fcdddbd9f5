/*
 * Holds the table of tests and searches it row by row. The lookups by size go through testOfSize
 * and turn its nullptr into 0, false or an empty string. The question file checks instead take a
 * row and the file's whole contents, and compare size before digest so that most mismatches cost
 * no hashing.
 */
#include "test_catalogue.h"

#include <cstring>

#include "question_file_sizes.h"

namespace snm {

// Both 100-question tests share hall-of-fame table 1; the save key works
// only in tests of more than 100 questions.
const TestEntry TestCatalogue[TestCount + 1] = {
    {},
    {'1', "1.  100 Question Test (Male Version)  ", "Pur100M.tes", "", 100, 1, SizePur100M,
     DigestPur100M},
    {'2', "2.  100 Question Test (Female Version)", "Pur100F.tes", "", 100, 1, SizePur100F,
     DigestPur100F},
    {'3', "3.  200 Question Test                 ", "Pur200.tes", "Pur200.sav", 200, 2,
     SizePur200, DigestPur200},
    {'4', "4.  400 Question Test                 ", "Pur400.tes", "Pur400.sav", 400, 3,
     SizePur400, DigestPur400},
    {'5', "5.  500 Question Test                 ", "Pur500.tes", "Pur500.sav", 500, 4,
     SizePur500, DigestPur500},
    {'6', "6.  1000 Question Test                ", "Pur1000.tes", "Pur1000.sav", 1000, 5,
     SizePur1000, DigestPur1000},
    {'7', "7.  1500 Question Test                ", "Pur1500.tes", "Pur1500.sav", 1500, 6,
     SizePur1500, DigestPur1500},
};

const TestEntry* testOfSize(int testSize) {
  // Starting at 1 keeps size 0 from matching the blank entry 0. Size 100 stops at row 1, so row
  // 2's file name and digest can't be reached this way.
  for (int k = 1; k <= TestCount; ++k)
    if (TestCatalogue[k].testSize == testSize) return &TestCatalogue[k];
  return nullptr;
}

int hofTableOf(int testSize) {
  const TestEntry* test = testOfSize(testSize);
  return test ? test->hofTable : 0;
}

bool isSavableTest(int testSize) {
  const TestEntry* test = testOfSize(testSize);
  return test && test->savable();
}

std::string savedGameName(int testSize) {
  const TestEntry* test = testOfSize(testSize);
  return test ? test->savedGameName : "";
}

uint64_t questionFileDigest(const std::vector<unsigned char>& bytes) {
  uint64_t digest = 0xCBF29CE484222325u;
  // The unsigned product wraps modulo 2^64, as FNV-1a requires. Empty input returns the starting
  // value.
  for (unsigned char byte : bytes) digest = (digest ^ byte) * 0x100000001B3u;
  return digest;
}

bool isShippedQuestionFile(const TestEntry& test, const std::vector<unsigned char>& bytes) {
  return bytes.size() == test.expectedSize && questionFileDigest(bytes) == test.expectedDigest;
}

std::vector<unsigned long long> earlierQuestionFileSizes(const TestEntry& test) {
  std::vector<unsigned long long> sizes;
  // Sizes can repeat: Pur1500.tes yields 112185 twice.
  for (const ShippedQuestionFile& earlier : EarlierQuestionFiles)
    if (std::strcmp(earlier.name, test.questionFileName) == 0) sizes.push_back(earlier.size);
  return sizes;
}

bool isEarlierQuestionFile(const TestEntry& test, const std::vector<unsigned char>& bytes) {
  // A digest mismatch must not end the search, since two Pur1500.tes entries share 112185 bytes
  // and differ only in digest.
  for (const ShippedQuestionFile& earlier : EarlierQuestionFiles)
    if (std::strcmp(earlier.name, test.questionFileName) == 0 && bytes.size() == earlier.size &&
        questionFileDigest(bytes) == earlier.digest)
      return true;
  return false;
}

}  // namespace snm
