/*
 * Advances a 64-bit state and scrambles its old value into 32 bits. The other draws are built on
 * randi(), so an extra call anywhere shifts all later results for a seed.
 */
#include "engine/core/rng.h"

#include <chrono>

namespace pw {

void Rng::set_seed(uint64_t seed) {
  _state = 0;
  // The increment must be odd for the state to run through its full period.
  _inc = (seed << 1u) | 1u;
  randi();
  _state += seed ^ 0x9e3779b97f4a7c15ULL;
  randi();
}

uint32_t Rng::randi() {
  uint64_t old = _state;
  _state = old * 6364136223846793005ULL + _inc;
  uint32_t xorshifted = (uint32_t)(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = (uint32_t)(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

double Rng::randf() {
  // 53 random bits from two draws.
  uint64_t hi = randi() >> 5, lo = randi() >> 6;
  // hi has 27 bits and lo 26, so the sum stays below 2^53 and the result below 1.
  return (double)(hi * 67108864.0 + lo) / 9007199254740992.0;
}

double Rng::randf_range(double a, double b) { return a + (b - a) * randf(); }

int64_t Rng::randi_range(int64_t a, int64_t b) {
  if (a > b) {
    int64_t t = a;
    a = b;
    b = t;
  }
  uint64_t span = (uint64_t)(b - a) + 1;
  // The span wraps to 0 only for the full 64-bit range, where a modulo would divide by zero.
  if (span == 0) return a + (int64_t)(((uint64_t)randi() << 32) | randi());
  uint64_t r = (((uint64_t)randi() << 32) | randi()) % span;
  return a + (int64_t)r;
}

static Rng& seeder() {
  static Rng s((uint64_t)std::chrono::high_resolution_clock::now().time_since_epoch().count());
  return s;
}

uint64_t Rng::random_seed() {
  Rng& s = seeder();
  return ((uint64_t)s.randi() << 32) | s.randi();
}

void Rng::seed_process(uint64_t seed) { seeder().set_seed(seed); }

}  // namespace pw
