/*
 * Derives a saved game's file name from the test size alone, so equal sizes share one name.
 */
#include "savegame.h"
namespace snm {
// No padding is added: 50 gives Pur50.sav and 100 gives Pur100.sav.
std::string savedGameName(int testSize) { return "Pur" + std::to_string(testSize) + ".sav"; }
void saveGame(int16_t, int16_t, int16_t, int16_t, const YesCountTable&, uint8_t, const SectionTitleTable&, const SectionSizeTable&) {}
void loadGame(int16_t&, int16_t&, int16_t&, int16_t&, YesCountTable&, uint8_t&, SectionTitleTable&, SectionSizeTable&) {}
}
