/*
 * Turns linear progress into eased progress, without keeping state. ease() pins both ends, then
 * derives each direction from the single curve in ease_in(): OUT is that curve turned half round,
 * and the mixed forms fit one of each into the two halves.
 */
#include "engine/core/easing.h"

#include <cmath>

namespace pw {

namespace {
constexpr double PI = 3.14159265358979323846;

// Each curve as its "in" form; the others are derived.
double ease_in(double t, Trans tr) {
  switch (tr) {
    case Trans::LINEAR:
      return t;
    case Trans::SINE:
      return 1.0 - std::cos(t * PI / 2.0);
    case Trans::QUAD:
      return t * t;
    case Trans::CUBIC:
      return t * t * t;
    case Trans::QUART:
      return t * t * t * t;
    case Trans::QUINT:
      return t * t * t * t * t;
    case Trans::EXPO:
      // OUT_IN at t = 0.5 passes exactly 0, where the power alone would give 2^-10 and a small
      // jump.
      return t <= 0.0 ? 0.0 : std::pow(2.0, 10.0 * (t - 1.0));
    case Trans::CIRC:
      return 1.0 - std::sqrt(std::fmax(0.0, 1.0 - t * t));
    case Trans::BACK: {
      const double s = 1.70158;
      // Dips below zero first: t = 0.5 gives about -0.088, so callers must accept values outside 0
      // to 1.
      return t * t * ((s + 1.0) * t - s);
    }
    case Trans::ELASTIC: {
      if (t <= 0.0 || t >= 1.0) return t;
      double p = 0.3, s = p / 4.0;
      double u = t - 1.0;
      return -(std::pow(2.0, 10.0 * u) * std::sin((u - s) * (2.0 * PI) / p));
    }
    case Trans::BOUNCE: {
      // Works out the bounce from the far end, then mirrors it. The pieces meet at 1, as 7.5625 is
      // 2.75 squared.
      double u = 1.0 - t, r;
      if (u < 1.0 / 2.75)
        r = 7.5625 * u * u;
      else if (u < 2.0 / 2.75) {
        u -= 1.5 / 2.75;
        r = 7.5625 * u * u + 0.75;
      } else if (u < 2.5 / 2.75) {
        u -= 2.25 / 2.75;
        r = 7.5625 * u * u + 0.9375;
      } else {
        u -= 2.625 / 2.75;
        r = 7.5625 * u * u + 0.984375;
      }
      return 1.0 - r;
    }
    case Trans::SPRING: {
      double u = 1.0 - t;
      double out =
          1.0 - (std::sin(u * PI * (0.2 + 2.5 * u * u * u)) * std::pow(1.0 - u, 2.2) + u) * (1.0 + 1.2 * (1.0 - u));
      return 1.0 - out;
    }
  }
  return t;
}
}  // namespace

double ease(double t, Trans tr, Ease e) {
  if (t <= 0.0) return 0.0;
  if (t >= 1.0) return 1.0;
  switch (e) {
    case Ease::IN:
      return ease_in(t, tr);
    case Ease::OUT:
      return 1.0 - ease_in(1.0 - t, tr);
    case Ease::IN_OUT:
      // With QUAD, t = 0.75 gives 0.5 + (1 - 0.25) * 0.5 = 0.875.
      return t < 0.5 ? ease_in(t * 2.0, tr) * 0.5 : 0.5 + (1.0 - ease_in((1.0 - t) * 2.0, tr)) * 0.5;
    case Ease::OUT_IN:
      return t < 0.5 ? (1.0 - ease_in(1.0 - t * 2.0, tr)) * 0.5 : 0.5 + ease_in(t * 2.0 - 1.0, tr) * 0.5;
  }
  return t;
}

}  // namespace pw
