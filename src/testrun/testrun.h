// The question loop's three steps: reading a question entry, showing the
// question, collecting every player's answer.
#pragma once

#include <cstdint>
#include <string>

#include "linereader.h"
#include "runstate.h"

namespace snm {

constexpr int WrapColumn = 70;

// Reads the next question entry of runState().questionFile into currentLine,
// taking a section line and a note block before it in passing.
void readQuestion();

// True when the question file holds no further question for this test: at
// its end, or at a limit of the run state that the game does not go past.
// The question loop asks it after each answered question.
bool questionFileAtEnd();

// Numbers the question and writes currentLine word-wrapped at 70 columns.
void showQuestion();

// The character at position i (from 1) of s.
uint8_t charAt(const std::string& s, int i);

void collectAnswers(YesCountTable& yesCounts, bool hideAnswers,
                    int16_t playerCount, uint8_t section, int16_t testSize,
                    KeyTable yesKeys, KeyTable noKeys, uint8_t saveKey);

}  // namespace snm
