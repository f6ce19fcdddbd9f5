// Shared set-up for the in-process benchmarks.
#pragma once

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>

#include "console.h"
#include "screens.h"

namespace snm::bench {

// Heap allocations made so far by the process (alloc_count.cpp).
extern std::atomic<long long> heapAllocations;

// The screen and heat field as playIntro has them before its first frame:
// 50 rows, the fire palette, bright backgrounds, the field filled with 63
// and the first fuel in row 49.
inline void StartIntroScreen() {
  ResetConsole();
  SetVideoMode(3);
  SetVideoMode(64);
  setFirePalette();
  SetBlinking(false);
  std::fill(std::begin(heatField), std::end(heatField), uint8_t{63});
  for (int x = 0; x <= 80; ++x) heatAt(x, 49) = static_cast<uint8_t>(Random(255) + 1);
}

// The two lines the intro writes over the fire at every frame, with their
// leading blanks.
inline const std::string& IntroTopLine() {
  static const std::string line = std::string(22, ' ') + "Sinometer v2.69B - Will YOU burn in Hell?";
  return line;
}
inline const std::string& IntroSecondLine() {
  static const std::string line = std::string(22, ' ') + "A purity test by the Sinometer developers";
  return line;
}

// One intro frame on the model, as playIntro draws it.
inline void DrawIntroFrame() {
  fireStep();
  GotoXY(1, 1);
  WriteText(IntroTopLine());
  NewLine();
  WriteText(IntroSecondLine());
  NewLine();
}

// The fire settles into its steady look after a few dozen frames; the
// benchmarks measure that, not the even start.
constexpr int WarmUpFrames = 200;

}  // namespace snm::bench
