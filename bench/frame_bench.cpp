// Whole frames as the terminal gets them: the model drawn and the terminal
// writer bringing an 80 x 25 terminal up to date into a buffer, with the
// bytes it would send counted.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "terminal_writer.h"

namespace snm::bench {
namespace {

TerminalCaps Terminal80x25(ColorDepth depth) {
  TerminalCaps caps;
  caps.depth = depth;
  caps.rows = NormalRows;
  caps.columns = ScreenColumns;
  return caps;
}

// fireStep, the two top lines and the update of the terminal, per frame.
void BM_IntroFrame(benchmark::State& state, ColorDepth depth) {
  StartIntroScreen();
  TerminalWriter writer;
  ResetTerminalWriter(writer, Terminal80x25(depth));
  std::string out;
  out.reserve(1 << 16);
  for (int i = 0; i < WarmUpFrames; ++i) {
    DrawIntroFrame();
    UpdateTerminal(writer, BenchScreen(), out);
  }
  int64_t bytes = 0;
  const long long allocations = heapAllocations.load();
  for (auto _ : state) {
    DrawIntroFrame();
    UpdateTerminal(writer, BenchScreen(), out);
    bytes += static_cast<int64_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["allocs_per_frame"] = benchmark::Counter(
      static_cast<double>(heapAllocations.load() - allocations), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(BM_IntroFrame, 24bit, ColorDepth::TrueColor)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_IntroFrame, 256colors, ColorDepth::Indexed256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_IntroFrame, 16colors, ColorDepth::Ansi16)->Unit(benchmark::kMicrosecond);

// The first intro frame: every cell of the terminal is new.
void BM_IntroFirstFrame(benchmark::State& state, ColorDepth depth) {
  TerminalWriter writer;
  std::string out;
  out.reserve(1 << 16);
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StartIntroScreen();
    ResetTerminalWriter(writer, Terminal80x25(depth));
    state.ResumeTiming();
    DrawIntroFrame();
    UpdateTerminal(writer, BenchScreen(), out);
    bytes += static_cast<int64_t>(out.size());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_IntroFirstFrame, 24bit, ColorDepth::TrueColor)->Unit(benchmark::kMicrosecond);

// One question shown and answered by one player on a full screen, so that
// it scrolls, and the update of the terminal.
void BM_QuestionFrame(benchmark::State& state) {
  StartConsole();
  TerminalWriter writer;
  ResetTerminalWriter(writer, Terminal80x25(ColorDepth::TrueColor));
  std::string out;
  out.reserve(1 << 16);
  ClearScreen();
  SetTextColor(15);
  UpdateTerminal(writer, BenchScreen(), out);
  GotoXY(1, NormalRows);
  int number = 1;
  int64_t bytes = 0;
  const long long allocations = heapAllocations.load();
  for (auto _ : state) {
    AnswerAndShowQuestion(number++);
    UpdateTerminal(writer, BenchScreen(), out);
    bytes += static_cast<int64_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_question"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["allocs_per_question"] = benchmark::Counter(
      static_cast<double>(heapAllocations.load() - allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_QuestionFrame);

// A row of text written on the bottom row of a full screen, each in another
// colour, then a line end that scrolls the whole screen; without a scroll
// in the terminal every row would have to be redrawn.
void BM_ScrollFrame(benchmark::State& state) {
  StartConsole();
  TerminalWriter writer;
  ResetTerminalWriter(writer, Terminal80x25(ColorDepth::TrueColor));
  std::string out;
  out.reserve(1 << 16);
  for (int r = 1; r <= NormalRows; ++r) {
    GotoXY(1, r);
    SetTextColor(r % 15 + 1);
    WriteText(QuestionText);
  }
  UpdateTerminal(writer, BenchScreen(), out);
  GotoXY(1, NormalRows);
  int color = 1;
  int64_t bytes = 0;
  for (auto _ : state) {
    SetTextColor(color);
    color = color % 15 + 1;
    WriteText(QuestionText);
    NewLine();
    UpdateTerminal(writer, BenchScreen(), out);
    bytes += static_cast<int64_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_scroll"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollFrame);

}  // namespace
}  // namespace snm::bench
