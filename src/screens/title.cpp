// The title screen that opens every test run. It is also the one place that
// creates "purity.hof", so every later reader of the hall of fame finds it.
#include <string_view>

#include "colors.h"
#include "console.h"
#include "files.h"
#include "halloffame.h"
#include "screen_text.h"
#include "screens.h"

namespace snm {

namespace {

// The title lines are centred on this column.
constexpr int TitleCentreColumn = 36;

// Our two credit lines on rows 6 and 7.
constexpr std::string_view TitleCreditLines[2] = {
    "Written by the Sinometer developers",
    "Play it at your own risk - and tell the truth!",
};

struct TitleLine {
  int color;
  int column;  // where the text starts
  std::string_view text;
};

// Rows 2 to 7, one below the other.
constexpr TitleLine TitleHead[] = {
    {Green, 29, "WELCOME TO THE"},
    {Yellow, 31, "SINOMETER!"},
    {Yellow, 34, "(SNM)"},
    {LightRed, 30, "Version 2.69B!"},
    {LightMagenta, CentredColumn(TitleCreditLines[0], TitleCentreColumn), TitleCreditLines[0]},
    {LightMagenta, CentredColumn(TitleCreditLines[1], TitleCentreColumn), TitleCreditLines[1]},
};

// Rows 8 to 14 stay empty (in the credit lines' colour).
constexpr int TitleGapRows = 7;

// Rows 15 to 18: the invitation the main loop's key read answers.
constexpr TitleLine TitleFoot[] = {
    {Brown, 26, "Press \"H\" to view the"},
    {Brown, 27, "Hall of  Fame/Shame"},
    {Brown, 37, "or"},
    {Magenta + Blink, 24, "Press any key to continue"},
};

void writeTitleLine(const TitleLine& line) {
  SetTextColor(line.color);
  WriteAtColumn(line.text, line.column);
  NewLine();
}

}  // namespace

void showTitleScreen() {
  // Found means present: the file is neither read nor checked here, so an
  // empty or damaged hall of fame stays as it is. The folder is looked at
  // with what other games sharing its storage have stored since.
  RefreshFolder();
  if (!FindFile(HofFileName).found) createHallOfFame();

  NewLine();  // row 1, in whatever colour is in effect
  for (const TitleLine& line : TitleHead) writeTitleLine(line);
  for (int i = 0; i < TitleGapRows; ++i) NewLine();
  for (const TitleLine& line : TitleFoot) writeTitleLine(line);
  // The cursor stands at (1, 19), in red, for whatever the caller writes next.
  SetTextColor(Red);
}

}  // namespace snm
