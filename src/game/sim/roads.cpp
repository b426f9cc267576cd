// Road distance: the centre lanes sampled into a grid of cells.
#include "game/sim/roads.h"

#include <algorithm>
#include <cmath>

#include "game/data/db.h"

namespace pw {

namespace {
// Elements past the second are ignored, and a point that fails here makes build skip both segments
// touching it.
bool read_point(const json& p, double& x, double& y) {
  if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) return false;
  x = p[0].get<double>();
  y = p[1].get<double>();
  return std::isfinite(x) && std::isfinite(y);
}
}  // namespace

// Rounds down instead of toward zero, so x = -10 falls in cell -1 and x = 10 in cell 0; truncation
// would merge the two.
std::pair<int, int> RoadMap::cell_of(double x, double y) {
  // Far-off coordinates are pinned so the cell stays a valid whole number.
  auto c = [](double v) { return (int)std::clamp(std::floor(v / HASH_CELL), -1.0e8, 1.0e8); };
  return {c(x), c(y)};
}

// The result refers into path or to a static empty array, so path must outlive it.
const json& RoadMap::centre_lane(const json& path) {
  static const json none = json::array();
  if (!path.is_array() || path.empty()) return none;
  size_t i = path.size() >= 2 ? 1 : 0;
  return path[i];
}

void RoadMap::build(const json& level) {
  cells.clear();
  const json& paths = jget(level, "paths");
  if (!paths.is_array()) return;
  for (const json& path : paths) {
    const json& lane = centre_lane(path);
    if (!lane.is_array()) continue;
    for (size_t i = 0; i + 1 < lane.size(); i++) {
      double ax, ay, bx, by;
      if (!read_point(lane[i], ax, ay) || !read_point(lane[i + 1], bx, by)) continue;
      double dx = bx - ax, dy = by - ay;
      double len = std::sqrt(dx * dx + dy * dy);
      // At least one sample per segment: 50 px gives floor(4.17) = 4 samples 12.5 px apart, 5 px
      // gives one. The loop stops short of the end point, which the next segment adds as its
      // start.
      int n = std::max((int)std::floor(len / 12.0), 1);
      for (int k = 0; k < n; k++) {
        double qx = ax + dx * k / n, qy = ay + dy * k / n;
        auto [cx, cy] = cell_of(qx, qy);
        cells[cell_key(cx, cy)].push_back(Vec2((float)qx, (float)qy));
      }
    }
  }
}

double RoadMap::dist(Vec2 p) const {
  double best = DIST_MAX;
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return best;
  auto [cx, cy] = cell_of(p.x, p.y);
  // Three 64 px cells on each side of p's own cell take in every sample within 192 px.
  for (int dx = -3; dx <= 3; dx++)
    for (int dy = -3; dy <= 3; dy++) {
      auto it = cells.find(cell_key(cx + dx, cy + dy));
      if (it == cells.end()) continue;
      for (const Vec2& q : it->second) {
        double ex = (double)p.x - q.x, ey = (double)p.y - q.y;
        double d = std::sqrt(ex * ex + ey * ey);
        if (d < best) best = d;
      }
    }
  return best;
}

}  // namespace pw
