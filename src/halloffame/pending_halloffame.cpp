/*
 * Answers hall-of-fame calls with fixed values, touching no file or screen: scores read as 0,
 * names and dates as empty text, and a HofFile or HofTable passed in stays as the caller left it.
 */
#include "halloffame.h"
namespace snm {
double decodeReal6(const uint8_t*) { return 0; }
void encodeReal6(double, uint8_t*) {}
double roundToReal6(double v) { return v; }
int hofTableOf(int) { return 1; }
void hofFromBytes(const uint8_t*, HofFile&) {}
void hofToBytes(const HofFile&, uint8_t*) {}
std::string hofName(const HofTable&, int) { return ""; }
std::string hofDate(const HofTable&, int) { return ""; }
double hofScore(const HofTable&, int) { return 0; }
void setHofName(HofTable&, int, const std::string&) {}
void setHofDate(HofTable&, int, const std::string&) {}
void setHofScore(HofTable&, int, double) {}
void createHallOfFame() {}
void loadHallOfFame(RecordFile&, HofFile&) {}
void enterFameList(double, int16_t, HofFile&, RecordFile&) {}
void enterShameList(double, int16_t, HofFile&, RecordFile&) {}
// Sets k without waiting for a key, to one of the two values the header allows on return.
void viewHallOfFame(bool, uint8_t& k) { k = 'Q'; }
}
