#pragma once
// The ground of one level: its theme, the painted roads, the props, and how far a map point is from a road.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/node3d.h"

namespace pw {

using json = nlohmann::ordered_json;

// Colours and prop lists of one look of the ground. Colours are sRGB, kept with their hex text.
struct Theme {
  std::string name;
  Color g0, g1, g2, road, road_in, edge, pad;
  std::string g0_hex, g1_hex, g2_hex, road_hex, road_in_hex, edge_hex, pad_hex;
  bool has_pad = true;
  // [model name, height in world units]; the order matters, props are picked by index.
  std::vector<std::pair<std::string, float>> big, small, far;
  std::string preset = "day";
};

class Terrain : public Node3D {
 public:
  static constexpr double PX_X0 = -520.0;
  static constexpr double PX_X1 = 1544.0;
  static constexpr double PX_Y0 = -360.0;
  static constexpr double PX_Y1 = 1130.0;
  static constexpr double ROAD_W = 78.0;
  static constexpr double EDGE_W = 10.0;
  static constexpr double HASH_CELL = 64.0;
  static constexpr double ROAD_DIST_MAX = 200.0;

  Terrain() : Node3D("Terrain") {}

  // "grass", "snow" and "ash", in that order.
  static const std::vector<Theme>& THEMES();
  // The theme of that name, or "grass".
  static const Theme& theme_named(const std::string& name);
  static Color hex_color(const std::string& hex);

  const Theme* theme = nullptr;
  const json* lv = nullptr;
  std::unordered_map<int64_t, std::vector<Vec2>> _road_hash;

  // Dresses the level: theme, road hash, ground, then props (skipped when minimal).
  void build(const json& level, bool minimal = false);
  // A path's painted lane: its second sub-lane when it has two or more, else its only one.
  static const json& centre_lane(const json& path);
  // Distance in map pixels from p to the nearest road sample, at most 200.
  double road_dist(Vec2 p) const;

  static int64_t cell_key(int cx, int cy) { return ((int64_t)cx << 32) ^ (int64_t)(uint32_t)cy; }
  static std::pair<int, int> cell_of(double x, double y);

  void _hash_roads();
  // Ground painting and prop scattering belong to the world's look; they hang off these two steps.
  void _paint_ground();
  void _scatter_props();
};

}  // namespace pw
