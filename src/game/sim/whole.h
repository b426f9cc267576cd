#pragma once
// A real from the catalogue turned into a whole number the way a plain cast does (towards zero), but one that
// is not finite or out of range becomes the nearest bound instead of undefined behaviour.
#include <cmath>

namespace pw {

inline int whole(double v, int lo = -1000000, int hi = 1000000) {
  if (!(v == v)) return lo;  // NaN
  v = std::trunc(v);
  return v < lo ? lo : v > hi ? hi : (int)v;
}

}  // namespace pw
