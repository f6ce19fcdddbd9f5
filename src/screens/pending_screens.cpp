/*
 * Title writes one word, exit takes one key, the fire draws nothing.
 */
#include "screens.h"
#include "console.h"
namespace snm {
uint8_t heatField[HeatColumns * HeatRows];
void showTitleScreen() { WriteText("Title"); }
void showExitScreen() { ReadKey(); }
void setFirePalette() {}
void fireStep() {}
void playIntro() {}
}
