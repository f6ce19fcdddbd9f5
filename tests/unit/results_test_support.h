// Shared by the results tests: a display that keeps the screen as it stood
// at every key wait, and the hall-of-fame file prepared and read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "files.h"
#include "halloffame.h"
#include "memory_console.h"
#include "results.h"

namespace snm::testing {

// The screen history at every wait for a key (`screens`).
class SnapshotDisplay : public MemoryDisplay {
 public:
  SnapshotDisplay() {
    keepScreens({ShownScreen::At::KeyWait});
    atScreen = [this](size_t n) {
      if (duringWait) duringWait(n);
    };
  }
  // Puts the screen of the n-th key wait (from 0) back, to be read with
  // CellAt and RowText.
  void showWait(size_t n) { Screen() = screens.at(n).screen; }

  // Runs at the n-th key wait (from 0), before the key is taken: what
  // another game in the folder does meanwhile.
  std::function<void(size_t n)> duringWait;
};

// The hall of fame as the file holds it now.
inline HofFile ReadHallOfFame() {
  HofFile hof;
  readHallOfFame(hof);
  return hof;
}

inline void WriteHallOfFame(const HofFile& hof) {
  static uint8_t bytes[HofRecordSize];
  hofToBytes(hof, bytes);
  ReplaceFile(HofFileName, bytes, HofRecordSize);
}

// The text and attribute of a run of cells.
struct Piece {
  int row, column;
  std::string text;
  int color;  // with 128 for blinking
};

inline ::testing::AssertionResult PieceShown(const Piece& p) {
  std::string shown = RowText(p.row, p.column, static_cast<int>(p.text.size()));
  if (shown != p.text)
    return ::testing::AssertionFailure() << "row " << p.row << " column " << p.column
                                         << " reads \"" << shown << "\", not \"" << p.text << "\"";
  for (size_t i = 0; i < p.text.size(); ++i) {
    int column = p.column + static_cast<int>(i);
    int color = ForegroundAt(column, p.row) + (BlinkAt(column, p.row) ? 128 : 0);
    if (color != p.color)
      return ::testing::AssertionFailure() << "row " << p.row << " column " << column
                                           << " has colour " << color << ", not " << p.color;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace snm::testing
