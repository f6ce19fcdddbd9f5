// The test catalogue with its menu, and the player options.
#pragma once

#include <cstdint>
#include <string>

#include "runstate.h"
#include "test_catalogue.h"

namespace snm {

void showTestStatus(int k, bool available[TestCount + 1],
                    bool hasSavedGame[TestCount + 1]);

// Draws the menu and lets the player choose a test; returns true with
// rs.testSize set and rs.questionFile open (at its start, or at the saved
// question after a resume, which restores the rest of the saved fields).
// When no test can be chosen the menu shows where the question files are
// missing and returns false once ESC is pressed: the program then ends as
// after the last test run.
bool selectTest(RunState& rs);

// The line the menu shows when no test can be chosen, at most 79 columns:
// a long folder keeps its end.
std::string noTestHint(const std::string& folder);

// Keys the player options accept as customised keys, after upper-casing.
constexpr uint8_t FirstCustomKey = 32;  // the blank
constexpr uint8_t LastCustomKey = 96;   // the grave accent

void askHideAnswers(bool& hideAnswers);
void askPlayerCount(int16_t& playerCount);
void setupAnswerKeys(KeyTable& yesKeys, KeyTable& noKeys, uint8_t& saveKey,
                     int16_t playerCount);

}  // namespace snm
