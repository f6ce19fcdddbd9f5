// The per-section breakdown of one player's answers.
#include <algorithm>

#include "colors.h"
#include "console.h"
#include "results.h"

namespace snm {

namespace {

constexpr const char* BreakdownHeader =
    "Sec  #   Section Title                             Yes/No   %  Pure";
// Columns of the table, under "Section Title", "Yes/No" and "%  Pure".
constexpr int TitleColumn = 10;
constexpr int CountsColumn = 52;
constexpr int PercentColumn = 62;
// Page 1 holds sections 1..20; the rest (at most 40 in all) go on page 2.
constexpr int SectionsPerPage = 20;

void writeHeader() {
  WriteText(BreakdownHeader);
  NewLine();
}

}  // namespace

void showBreakdown(int player, const YesCountTable& yesCounts,
                   const SectionSizeTable& sectionSizes,
                   const SectionTitleTable& sectionTitles, int sectionCount) {
  const int sections = std::clamp(sectionCount, 0, MaxSections);

  // The offer: any key shows the breakdown.
  WriteText("Press any key for SNM breakdown of player ");
  WriteNumber(player, 1);
  WriteText("...");
  NewLine();
  ReadKey();

  ClearScreen();
  SetTextColor(Magenta);
  writeHeader();
  // The columns are placed by this row counter, not by the cursor's row, so
  // a title that runs on to the next row is written over by the next section.
  int row = 1;
  for (int k = 1; k <= sections; ++k) {
    const int yes = yesCounts[player][k];
    const int16_t no = static_cast<int16_t>(sectionSizes[k] - yes);

    SetTextColor(LightGreen);
    WriteText("  ");
    WriteNumber(k, 1);

    GotoXY(TitleColumn, row + 1);
    SetTextColor(Brown);
    WriteText(sectionTitles[k]);

    GotoXY(CountsColumn, row + 1);
    SetTextColor(Cyan);
    WriteNumber(yes, 3);
    WriteChar('/');
    WriteNumber(no, 0);

    GotoXY(PercentColumn, row + 1);
    SetTextColor(Red);
    WriteReal(purityOf(no, sectionSizes[k]), 2, 2);
    NewLine();
    ++row;

    // One page change only, after section 20, even when nothing follows.
    if (k == SectionsPerPage) {
      NewLine();
      SetTextColor(Magenta);
      WriteText("Press any key for Next Page.");
      NewLine();
      ReadKey();
      ClearScreen();
      row = 1;
      writeHeader();
    }
  }
  NewLine();
}

}  // namespace snm
