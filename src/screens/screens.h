// The title screen, the fire intro and the exit screen.
#pragma once

#include <cstdint>

namespace snm {

void showTitleScreen();
void showExitScreen();

// The fire: 82 columns by 51 rows of heat, stored column by column, cell
// (x, y) at index 51 * x + y.
constexpr int HeatColumns = 82;
constexpr int HeatRows = 51;
extern uint8_t heatField[HeatColumns * HeatRows];
inline uint8_t& heatAt(int x, int y) { return heatField[HeatRows * x + y]; }

void setFirePalette();
void fireStep();
void playIntro();

}  // namespace snm
