// The question loop's three steps: reading a question entry, showing the
// question, collecting every player's answer.
#pragma once

#include <cstdint>
#include <string>

#include "linereader.h"
#include "runstate.h"

namespace snm {

constexpr int WrapColumn = 70;

// Limits of what one question file may hold, so that no count leaves its
// table or its field, and a saved game (8-bit section sizes, 16-bit question
// and line counts) always reads back:
// - at most 255 questions in one section: sectionSizes holds 8 bits, so a
//   256th stops the program with ErrInvalidQuestionFile;
// - at most 40 sections: a section line met when 40 sections are open is
//   taken in passing and its questions count in section 40;
// - at most 9997 questions: question 9998 would read as the aborted mark, so
//   the test ends after question 9997;
// - at most 32767 lines: the file is read as if it ended after line 32767.
constexpr int MaxSectionSize = 255;
constexpr int16_t MaxQuestionNo = 9997;
constexpr int16_t MaxLinesRead = 32767;

// What charAt returns for a position outside the string: no character.
constexpr uint8_t NoCharacter = 0;

// Reads the next question entry of rs.questionFile into currentLine,
// taking a section line and a note block before it in passing. On return
// sectionCount is 1..MaxSections (questions before the first section line
// open an untitled section 1) and the current section holds fewer than
// MaxSectionSize questions, so the question can be counted in it.
void readQuestion(RunState& rs);

// True when the question file holds no further question for this test: at
// its end, or at a limit of the run state that the game does not go past.
// The question loop asks it after each answered question.
bool questionFileAtEnd(RunState& rs);

// Numbers the question and writes currentLine word-wrapped at 70 columns.
void showQuestion(RunState& rs);

// The character at position i (from 1) of s; outside 1..length it writes
// "Error in peek, index out of range" and returns NoCharacter.
uint8_t charAt(const std::string& s, int i);

// The question loop: reads, shows, counts and answers one question after
// another until the question file has no further question or a player's
// ESC or save has put its mark in questionNo. The end of the file is asked
// only after a question has been answered, so every test shows at least one.
void askQuestions(RunState& rs);

// Takes one answer from each player in turn, tallies the YES answers in the
// section, and sets questionNo to AbortedMark on ESC or, after player 1 has
// saved a test of more than 100 questions, to SavedMark.
void collectAnswers(RunState& rs);

}  // namespace snm
