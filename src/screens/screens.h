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
// The intro's steps: the 50-row screen with the fire palette and the field
// filled and fuelled; then one frame on the model (the fire and the two
// lines over it), not yet presented.
void startIntro();
void drawIntroFrame();
void playIntro();

}  // namespace snm
