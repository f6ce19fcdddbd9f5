/*
 * Reads a question as one plain line; showing it and collecting answers do nothing.
 */
#include "testrun.h"
namespace snm {
// Only a section count of 0 becomes 1.
void readQuestion() { readTextLine(runState().questionFile, runState().currentLine); if (runState().sectionCount==0) runState().sectionCount=1; }
bool questionFileAtEnd() { return TextAtEnd(runState().questionFile); }
void showQuestion() {}
// Positions start at 1: i = 1 gives s[0].
uint8_t charAt(const std::string& s, int i) { return s[i-1]; }
void collectAnswers(YesCountTable&, bool, int16_t, uint8_t, int16_t, KeyTable, KeyTable, uint8_t) {}
}
