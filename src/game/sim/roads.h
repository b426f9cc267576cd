#pragma once
// How far a map point is from a painted road: the roads' centre lanes sampled every 12 map pixels into a grid.
// The battle (is a tap on the road?), the autopilot and the ground's look all ask it.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"

namespace pw {

using json = nlohmann::ordered_json;

class RoadMap {
 public:
  static constexpr double ROAD_W = 78.0;
  static constexpr double HASH_CELL = 64.0;
  static constexpr double DIST_MAX = 200.0;

  void build(const json& level);
  // Distance in map pixels from p to the nearest road sample, at most DIST_MAX.
  double dist(Vec2 p) const;

  // A path's painted lane: its second sub-lane when it has two or more, else its only one.
  static const json& centre_lane(const json& path);
  static int64_t cell_key(int cx, int cy) { return ((int64_t)cx << 32) ^ (int64_t)(uint32_t)cy; }
  static std::pair<int, int> cell_of(double x, double y);

  std::unordered_map<int64_t, std::vector<Vec2>> cells;
};

}  // namespace pw
