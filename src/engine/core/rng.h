#pragma once
// Small seeded generator (PCG32) and the process-wide seeder for generators seeded "at random".
#include <cstdint>

namespace pw {

class Rng {
 public:
  explicit Rng(uint64_t seed = 0x853c49e6748fea9bULL) { set_seed(seed); }
  void set_seed(uint64_t seed);
  uint32_t randi();
  // Uniform real in [0, 1).
  double randf();
  // Uniform real in [a, b].
  double randf_range(double a, double b);
  // Uniform whole number in [a, b], both included (a > b swaps them).
  int64_t randi_range(int64_t a, int64_t b);

  // The generator's whole state (for state hashes).
  uint64_t state() const { return _state; }
  uint64_t stream() const { return _inc; }

  // A fresh seed from the process-wide seeder (clock-seeded, or fixed by --seed=N).
  static uint64_t random_seed();
  static void seed_process(uint64_t seed);

 private:
  uint64_t _state = 0;
  uint64_t _inc = 0;
};

}  // namespace pw
