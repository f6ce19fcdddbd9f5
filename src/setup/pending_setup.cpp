/*
 * Setup without prompts: one player, 100 questions, answers not hidden.
 */
#include "setup.h"
namespace snm {
const TestEntry TestCatalogue[TestCount + 1] = {};
void showTestStatus(int, bool*, bool*) {}
void selectTest(int16_t& testSize) { testSize = 100; OpenTextFile(runState().questionFile, "Pur100M.tes"); }
void askHideAnswers(bool& h) { h = false; }
void askPlayerCount(int16_t& p) { p = 1; }
// Key tables and save key keep the caller's values.
void setupAnswerKeys(KeyTable&, KeyTable&, uint8_t&, int16_t) {}
}
