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

// The console the benchmarks draw on, owned here and in use from the first
// call; it has no display, so nothing is shown and no key arrives.
inline Console& BenchConsole() {
  static Console console;
  static const bool inUse = (UseConsole(&console), true);
  (void)inUse;
  return console;
}
inline ScreenModel& BenchScreen() { return BenchConsole().screen; }

// The fire of the benchmarks' intro.
inline Fire& BenchFire() {
  static Fire fire;
  return fire;
}

// The console reset, as every benchmark starts.
inline void StartConsole() {
  BenchConsole();
  ResetConsole();
}

// The screen and heat field as playIntro has them before its first frame.
inline void StartIntroScreen() {
  StartConsole();
  startIntro(BenchFire());
}

// One intro frame on the model, as playIntro draws it.
inline void DrawIntroFrame() { drawIntroFrame(BenchFire()); }

// One question shown and answered by one player on a full screen, so that
// every question scrolls: the answer, the line end, the next question.
inline const std::string QuestionText =
    "Have you ever kissed someone whose name you did not know at the time?";
inline void AnswerAndShowQuestion(int number) {
  SetTextColor(2);
  WriteText("Y   ");
  SetTextColor(15);
  NewLine();
  SetTextColor(13);
  WriteNumber(number);
  WriteText(". ");
  SetTextColor(15);
  WriteText(QuestionText);
  WriteChar(' ');
}

// The fire settles into its steady look after a few dozen frames; the
// benchmarks measure that, not the even start.
constexpr int WarmUpFrames = 200;

}  // namespace snm::bench
