// The test catalogue with its menu, and the player options.
#pragma once

#include <cstdint>
#include <string>

#include "runstate.h"

namespace snm {

struct TestEntry {
  char digit;
  const char* label;  // 38 characters
  const char* baseName;
  const char* questionFileName;
  int16_t testSize;
  int hofTable;
  bool savable;
  uint32_t expectedSize;  // bytes of the shipped question file
};

constexpr int TestCount = 7;
// Rows 1..7; entry 0 is unused.
extern const TestEntry TestCatalogue[TestCount + 1];

void showTestStatus(int k, bool available[TestCount + 1],
                    bool hasSavedGame[TestCount + 1]);
void selectTest(int16_t& testSize);

void askHideAnswers(bool& hideAnswers);
void askPlayerCount(int16_t& playerCount);
void setupAnswerKeys(KeyTable& yesKeys, KeyTable& noKeys, uint8_t& saveKey,
                     int16_t playerCount);

}  // namespace snm
