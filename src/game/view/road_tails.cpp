#include "game/view/road_tails.h"

#include <algorithm>
#include <cmath>

#include "game/view/terrain.h"

namespace pw {

namespace {

bool point_at(const json& p, Vec2& out) {
  if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) return false;
  double x = p[0].get<double>(), y = p[1].get<double>();
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  out = Vec2((float)std::clamp(x, -1.0e6, 1.0e6), (float)std::clamp(y, -1.0e6, 1.0e6));
  return true;
}

bool outside_field(Vec2 p) { return p.x < 0.0f || p.x > 1024.0f || p.y < 0.0f || p.y > 768.0f; }

// From `end`, away from `before`, to a little past the ground rectangle (the road's rounded cap included).
bool tail(Vec2 end, Vec2 before, RoadTail& out) {
  Vec2 d = end - before;
  float len = glm::length(d);
  if (!(len > 1e-3f) || !outside_field(end)) return false;
  d /= len;
  const double M = Terrain::ROAD_W * 0.5 + 2.0 * Terrain::EDGE_W + 20.0;
  double x0 = Terrain::PX_X0 - M, x1 = Terrain::PX_X1 + M, y0 = Terrain::PX_Y0 - M, y1 = Terrain::PX_Y1 + M;
  // The distance along d at which the ray leaves the box; an end already beyond it needs no tail.
  double t = 1e9;
  if (d.x > 1e-6f) t = std::min(t, (x1 - end.x) / d.x);
  if (d.x < -1e-6f) t = std::min(t, (x0 - end.x) / d.x);
  if (d.y > 1e-6f) t = std::min(t, (y1 - end.y) / d.y);
  if (d.y < -1e-6f) t = std::min(t, (y0 - end.y) / d.y);
  if (!(t > 0.0) || t > 1e8) return false;
  out = {end, end + d * (float)t};
  return true;
}

}  // namespace

LaneTails lane_tails(const json& path) {
  LaneTails out;
  const json& lane = Terrain::centre_lane(path);
  if (!lane.is_array()) return out;
  std::vector<Vec2> pts;
  for (const json& p : lane) {
    Vec2 q;
    // Repeated points give no direction.
    if (point_at(p, q) && (pts.empty() || glm::length(q - pts.back()) > 1e-3f)) pts.push_back(q);
  }
  if (pts.size() < 2) return out;
  out.has_start = tail(pts.front(), pts[1], out.start);
  out.has_end = tail(pts.back(), pts[pts.size() - 2], out.end);
  return out;
}

std::vector<RoadTail> road_tails(const json& paths) {
  std::vector<RoadTail> out;
  if (!paths.is_array()) return out;
  for (const json& path : paths) {
    LaneTails t = lane_tails(path);
    if (t.has_start) out.push_back(t.start);
    if (t.has_end) out.push_back(t.end);
  }
  return out;
}

}  // namespace pw
