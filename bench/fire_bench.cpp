// fireStep alone: the heat sweep and the attribute writes into the model.
#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace snm::bench {
namespace {

void BM_FireStep(benchmark::State& state) {
  StartIntroScreen();
  Fire& fire = BenchFire();
  for (int i = 0; i < WarmUpFrames; ++i) fireStep(fire);
  for (auto _ : state) {
    fireStep(fire);
    benchmark::DoNotOptimize(fire.heat);
    benchmark::ClobberMemory();
  }
  // Cells swept per second: 79 x 48 each frame.
  state.SetItemsProcessed(state.iterations() * 79 * 48);
}
BENCHMARK(BM_FireStep);

}  // namespace
}  // namespace snm::bench
