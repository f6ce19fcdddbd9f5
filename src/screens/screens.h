// The title screen, the fire intro and the exit screen.
#pragma once

#include <cstdint>

namespace snm {

void showTitleScreen();
void showExitScreen();

// The fire: 82 columns by 51 rows of heat, stored column by column, cell
// (x, y) at index 51 * x + y. It belongs to the intro, which paints it into
// the screen's attribute bytes through the console.
constexpr int HeatColumns = 82;
constexpr int HeatRows = 51;
struct Fire {
  uint8_t heat[HeatColumns * HeatRows];
};
inline uint8_t& heatAt(Fire& fire, int x, int y) { return fire.heat[HeatRows * x + y]; }

void setFirePalette();
void fireStep(Fire& fire);
// The intro's steps: the 50-row screen with the fire palette and the field
// filled and fuelled; then one frame on the model (the fire and the two
// lines over it), not yet presented.
void startIntro(Fire& fire);
void drawIntroFrame(Fire& fire);
// Plays until a key is pressed, on a fire of its own or on one that the
// caller lends and looks at afterwards (the tests).
void playIntro();
void playIntro(Fire& fire);

}  // namespace snm
