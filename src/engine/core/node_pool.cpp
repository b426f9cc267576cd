/*
 * Sends requests up to SMALL_MAX to shared pools by size class, larger ones to the heap. A release
 * must pass the requested size, which alone selects the pool.
 */
#include "engine/core/node_pool.h"

namespace pw {

namespace {
constexpr std::size_t GRAIN = 16;
constexpr std::size_t CLASSES = SMALL_MAX / GRAIN;

BlockPool& pool_for(std::size_t n) {
  // Never destroyed, like BlockPool::of.
  static BlockPool** pools = [] {
    auto** p = new BlockPool*[CLASSES];
    for (std::size_t i = 0; i < CLASSES; i++) p[i] = new BlockPool((i + 1) * GRAIN);
    return p;
  }();
  // 16 bytes give index 0; 17 give index 1, the 32-byte pool.
  return *pools[(n - 1) / GRAIN];
}
}  // namespace

void* small_take(std::size_t n) {
  if (n == 0) n = 1;
  return n <= SMALL_MAX ? pool_for(n).take() : ::operator new(n);
}

void small_give(void* p, std::size_t n) {
  if (!p) return;
  if (n == 0) n = 1;
  if (n <= SMALL_MAX)
    pool_for(n).give(p);
  else
    ::operator delete(p);
}

}  // namespace pw
