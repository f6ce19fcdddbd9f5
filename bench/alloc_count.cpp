// Counts the heap allocations of the benchmark process, so that a benchmark
// can report how many its loop makes (a frame of the intro should make
// none).
#include <cstdlib>
#include <new>

#include "bench_support.h"

namespace snm::bench {
std::atomic<long long> heapAllocations{0};
}  // namespace snm::bench

void* operator new(std::size_t size) {
  snm::bench::heapAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
