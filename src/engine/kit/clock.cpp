#include "engine/kit/clock.h"

#include <cmath>
#include <cstdio>

namespace pw {

std::string Clock::format(double seconds) {
  if (!(seconds > 0.0)) return "0:00";
  // Caps absurd values so the text stays short (a hundred days and more).
  double s = std::min(std::ceil(seconds), 8640000.0);
  long long t = (long long)s;
  long long h = t / 3600, m = (t / 60) % 60, sec = t % 60;
  char buf[48];
  if (h > 0)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, sec);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", m, sec);
  return buf;
}

}  // namespace pw
