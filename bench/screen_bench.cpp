// The screen model's own cost: text writes, a scroll, a question as the
// question loop writes it. No terminal is involved here.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"

namespace snm::bench {
namespace {

// One full row of text written at a fixed place: no wrap, no scroll.
void BM_WriteRow(benchmark::State& state) {
  StartConsole();
  const std::string row(ScreenColumns - 1, 'x');
  for (auto _ : state) {
    GotoXY(1, 10);
    WriteText(row);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(row.size()));
}
BENCHMARK(BM_WriteRow);

// Single characters, as the word wrap and the answer echo write them.
void BM_WriteChar(benchmark::State& state) {
  StartConsole();
  for (auto _ : state) {
    GotoXY(1, 10);
    for (int i = 0; i < 79; ++i) WriteChar('y');
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 79);
}
BENCHMARK(BM_WriteChar);

// A line end on the bottom row: the whole 25-row screen moves up one row.
void BM_Scroll(benchmark::State& state) {
  StartConsole();
  for (int r = 1; r <= NormalRows; ++r) {
    GotoXY(1, r);
    WriteText(QuestionText);
  }
  GotoXY(1, NormalRows);
  for (auto _ : state) {
    NewLine();
    TakeScreenChanges(BenchScreen());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scroll);

// One question shown and answered by one player, with the screen full so
// that every question scrolls.
void BM_QuestionOnModel(benchmark::State& state) {
  StartConsole();
  GotoXY(1, NormalRows);
  int number = 1;
  for (auto _ : state) {
    AnswerAndShowQuestion(number++);
    TakeScreenChanges(BenchScreen());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_QuestionOnModel);

}  // namespace
}  // namespace snm::bench
