#pragma once
// Counts heap allocations so a benchmark can report allocations per step. Include it in exactly one source
// file of a benchmark program: it replaces the global operator new and delete.
#include <atomic>
#include <cstdlib>
#include <new>

// malloc/free behind new/delete is the point here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

static std::atomic<long> g_allocs{0};
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
