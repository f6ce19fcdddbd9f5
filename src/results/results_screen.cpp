// The results of a finished test: one screen per player, the breakdown for
// the long tests, and the way into the hall of fame.
#include <algorithm>

#include "colors.h"
#include "console.h"
#include "halloffame.h"
#include "results.h"
#include "test_catalogue.h"

namespace snm {

namespace {

// Only the long tests have sections worth a breakdown.
constexpr int BreakdownAbove = 100;

void writeResultsScreen(int player, int16_t yesTotal, int16_t noTotal, double purity) {
  ClearScreen();
  SetTextColor(Magenta);
  WriteText("Purity Test Results for Player ");
  WriteNumber(player, 1);
  WriteText("!");
  NewLine();
  NewLine();

  // Both labels are 29 characters long, so both totals start in column 30.
  SetTextColor(LightRed);
  WriteText("Total Number of ");
  SetTextColor(Red + Blink);
  WriteText("YES");
  SetTextColor(LightRed);
  WriteText(" answers: ");
  SetTextColor(LightMagenta);
  WriteNumber(yesTotal, 0);
  NewLine();

  SetTextColor(LightRed);
  WriteText("Total number of ");
  SetTextColor(Red + Blink);
  WriteText("NO");
  SetTextColor(LightRed);
  WriteText("  answers: ");
  SetTextColor(LightMagenta);
  WriteNumber(noTotal, 0);
  NewLine();
  NewLine();

  SetTextColor(Brown);
  WriteText("Your total purity is: ");
  SetTextColor(Yellow);
  WriteReal(purity, 3, 2);
  WriteChar('%');
  NewLine();
  NewLine();

  const Rating& rating = ratingOf(purity);
  SetTextColor(Cyan);
  WriteText("This gives you a rating of: ");
  SetTextColor(rating.color);
  WriteText(rating.text);
  NewLine();

  SetTextColor(Green);
  NewLine();
}

}  // namespace

void showResults(const RunState& rs) {
  const int sectionCount = std::clamp<int>(rs.sectionCount, 0, MaxSections);
  const int16_t testSize = rs.testSize;

  // Read once and kept through every player's turn: each entry writes the
  // whole file back and leaves hof as the file then stands, so each later
  // player is compared with the lists as the earlier players left them.
  HofFile hof;
  readHallOfFame(hof);

  NewLine();
  SetTextColor(LightRed);
  HideCursor();
  WriteText("You have finished the purity test...  Press any key for results...");
  ReadKey();

  for (int p = 1; p <= rs.playerCount; ++p) {
    int16_t yesTotal = 0;
    for (int s = 1; s <= sectionCount; ++s)
      yesTotal = static_cast<int16_t>(yesTotal + rs.yesCounts[p][s]);
    // Questions the file did not hold count as NO answers.
    const int16_t noTotal = static_cast<int16_t>(testSize - yesTotal);
    const double purity = purityOf(noTotal, testSize);

    writeResultsScreen(p, yesTotal, noTotal, purity);
    if (testSize > BreakdownAbove)
      showBreakdown(p, rs.yesCounts, rs.sectionSizes, rs.sectionTitles, sectionCount);

    // Both decided before either entry is made.
    const HofTable& table = hof.tables[hofTableOf(testSize)];
    const bool fame = hofEntryQualifies(table, HofList::Fame, purity);
    const bool shame = hofEntryQualifies(table, HofList::Shame, purity);
    if (fame) enterFameList(purity, testSize, hof);
    NewLine();
    if (shame) enterShameList(purity, testSize, hof);
    NewLine();

    // The closing prompt keeps the colour last set.
    if (p < rs.playerCount) {
      WriteText("Press any key to view player ");
      WriteNumber(p + 1, 1);
      WriteText("'s purity.");
      NewLine();
      ReadKey();
    } else {
      // Its key is read by the caller.
      WriteText("                  Press any key to view Hall of Fame/Shame.");
      NewLine();
    }
  }

  ShowCursor();
}

}  // namespace snm
