// The farewell screen, shown once when the player leaves the game.
#include <string_view>

#include "colors.h"
#include "console.h"
#include "screen_text.h"
#include "screens.h"

namespace snm {

namespace {

struct FarewellLine {
  int color;
  std::string_view text;  // empty: an empty row between two groups
};

// Rows 2 to 16: running text in green, where to reach us in light magenta,
// the two lines about letters by post in light red. Rows 7, 10 and 13 part
// the groups. Every line stays short of column 80, so none of them wraps.
constexpr FarewellLine FarewellLines[] = {
    {Green, "   Thank you for playing the Sinometer, the purity test for the whole party!"},
    {Green, "   We hope you laughed a lot, blushed a little and kept some of your purity."},
    {Green, "   The Sinometer and its tests are written and looked after by"},
    {LightMagenta, "        the Sinometer developers"},
    {Green, "   who wish you many more evenings of honest answers."},
    {Green, ""},
    {Green, "   Do you know a question that no purity test should be without? Send it to"},
    {LightMagenta, "        the project's repository (its issue tracker)"},
    {Green, ""},
    {LightRed, "   There is no need to write to us by post: no letters, no stamps."},
    {LightRed, "   Send your questions through the project's repository instead."},
    {Green, ""},
    {Green, "   Found a problem, a wrong score or a question that makes no sense?"},
    {Green, "   Report it on the issue tracker of"},
    {LightMagenta, "        the Sinometer's source repository"},
};

constexpr std::string_view ThanksLine = "Thanks for using the SNM!";
constexpr int ThanksColumn = 23;
constexpr std::string_view LeaveLine = "Press any key for DOS";
constexpr int LeaveColumn = 25;

}  // namespace

void showExitScreen() {
  ClearScreen();
  SetTextColor(Green);
  NewLine();  // row 1

  for (const FarewellLine& line : FarewellLines) {
    SetTextColor(line.color);
    WriteText(std::string(line.text));
    NewLine();
  }
  NewLine();  // rows 17 and 18
  NewLine();

  SetTextColor(Red);
  NewLine();  // rows 19 and 20
  NewLine();
  WriteAtColumn(ThanksLine, ThanksColumn);
  NewLine();
  SetTextColor(Yellow + Blink);
  WriteAtColumn(LeaveLine, LeaveColumn);
  NewLine();  // the cursor rests on row 23

  // Any key will do; of an extended key only the first character is taken,
  // since the program ends right after.
  HideCursor();
  ReadKey();
  SetTextColor(White);
  ShowCursor();
}

}  // namespace snm
