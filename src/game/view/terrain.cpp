#include "game/view/terrain.h"

#include <algorithm>
#include <cmath>

#include "game/data/db.h"

namespace pw {

Color Terrain::hex_color(const std::string& hex) {
  std::string h = (!hex.empty() && hex[0] == '#') ? hex.substr(1) : hex;
  if (h.size() != 6) return Color(1, 1, 1, 1);
  auto byte = [&](int i) -> float {
    unsigned v = 0;
    for (int k = 0; k < 2; k++) {
      char c = h[i * 2 + k];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= (unsigned)(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= (unsigned)(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= (unsigned)(c - 'A' + 10);
    }
    return (float)v / 255.0f;
  };
  return Color(byte(0), byte(1), byte(2), 1.0f);
}

namespace {

Theme make_theme(const std::string& name, const char* g0, const char* g1, const char* g2, const char* road,
                 const char* road_in, const char* edge, const char* pad, std::vector<std::pair<std::string, float>> big,
                 std::vector<std::pair<std::string, float>> small, std::vector<std::pair<std::string, float>> far) {
  Theme t;
  t.name = name;
  t.g0_hex = g0, t.g1_hex = g1, t.g2_hex = g2, t.road_hex = road, t.road_in_hex = road_in, t.edge_hex = edge,
  t.pad_hex = pad;
  t.g0 = Terrain::hex_color(g0), t.g1 = Terrain::hex_color(g1), t.g2 = Terrain::hex_color(g2);
  t.road = Terrain::hex_color(road), t.road_in = Terrain::hex_color(road_in), t.edge = Terrain::hex_color(edge);
  t.pad = Terrain::hex_color(pad);
  t.big = std::move(big), t.small = std::move(small), t.far = std::move(far);
  return t;
}

}  // namespace

const std::vector<Theme>& Terrain::THEMES() {
  static const std::vector<Theme> themes = {
      make_theme("grass", "#5fa04a", "#7cba52", "#4f8f3e", "#d9b07a", "#e8c695", "#8c6a43", "#a8875d",
                 {{"un/CommonTree_1", 3.0f},
                  {"un/CommonTree_2", 3.3f},
                  {"un/CommonTree_3", 3.4f},
                  {"un/PineTree_1", 3.2f},
                  {"un/PineTree_2", 3.6f},
                  {"un/Willow_1", 3.0f},
                  {"un/BushBerries_1", 1.5f}},
                 {{"un/Bush_1", 1.2f},
                  {"un/Bush_2", 1.1f},
                  {"un/Rock_1", 0.9f},
                  {"un/Rock_Moss_2", 0.8f},
                  {"un/Flowers", 0.6f},
                  {"un/Grass_Short", 0.45f},
                  {"un/Plant_1", 0.5f},
                  {"nature/Flower_1_Clump", 0.55f},
                  {"nature/Flower_2_Clump", 0.5f},
                  {"nature/Flower_3_Clump", 0.5f},
                  {"un/TreeStump", 0.5f},
                  {"un/Grass", 0.6f}},
                 {{"rts/Mountain_Group_1", 4.5f},
                  {"rts/Mountain_Group_2", 4.0f},
                  {"rts/Houses_FirstAge_1_Level1", 1.8f},
                  {"rts/Houses_FirstAge_2_Level1", 1.9f},
                  {"rts/Windmill_FirstAge", 3.2f},
                  {"rts/Resource_Tree_Group", 2.2f}}),
      make_theme("snow", "#e6eef5", "#f7fbff", "#c9d8e6", "#b9a58d", "#cdbca5", "#7c6d5f", "#9a8b7b",
                 {{"snow/PineTree_Snow_1", 3.2f},
                  {"snow/PineTree_Snow_2", 3.6f},
                  {"snow/PineTree_Snow_3", 3.4f},
                  {"snow/CommonTree_Snow_1", 3.0f},
                  {"snow/CommonTree_Snow_2", 3.2f},
                  {"snow/BirchTree_Snow_1", 3.3f}},
                 {{"snow/Bush_Snow_1", 1.2f},
                  {"snow/Rock_Snow_1", 0.9f},
                  {"snow/Rock_Snow_2", 0.8f},
                  {"snow/BirchTree_Dead_Snow_1", 1.8f},
                  {"un/CommonTree_Dead_Snow_1", 2.0f},
                  {"un/CommonTree_Dead_Snow_3", 2.0f}},
                 {{"rts/Mountain_Group_1", 5.0f},
                  {"rts/Mountain_Group_2", 4.5f},
                  {"rts/MountainLarge_Single", 4.0f},
                  {"rts/Mountain_Single", 3.0f}}),
      make_theme("ash", "#6f6252", "#857462", "#5b4f44", "#b07a52", "#c48c60", "#4a3426", "#7d6450",
                 {{"nature/DeadTree_1", 3.0f},
                  {"nature/DeadTree_2", 3.2f},
                  {"nature/DeadTree_3", 2.8f},
                  {"un/CommonTree_Dead_1", 2.6f},
                  {"un/CommonTree_Dead_2", 2.8f},
                  {"un/CommonTree_Dead_4", 2.4f}},
                 {{"un/Rock_1", 1.0f},
                  {"un/Rock_2", 0.9f},
                  {"un/Rock_3", 0.8f},
                  {"un/Rock_4", 1.0f},
                  {"nature/DeadTree_5", 1.4f},
                  {"un/TreeStump", 0.5f},
                  {"un/WoodLog", 0.5f}},
                 {{"rts/Mountain_Group_1", 5.0f}, {"rts/Mountain_Group_2", 4.5f}, {"rts/MountainLarge_Single", 4.0f}}),
  };
  return themes;
}

const Theme& Terrain::theme_named(const std::string& name) {
  for (const Theme& t : THEMES())
    if (t.name == name) return t;
  return THEMES()[0];
}

std::pair<int, int> Terrain::cell_of(double x, double y) {
  // Far-off coordinates are pinned so the cell stays a valid whole number.
  auto c = [](double v) { return (int)std::clamp(std::floor(v / HASH_CELL), -1.0e8, 1.0e8); };
  return {c(x), c(y)};
}

void Terrain::build(const json& level, bool minimal) {
  lv = &level;
  // A theme key that is not a text counts as absent.
  const json& tk = jget(level, "theme");
  theme = &theme_named(tk.is_string() ? tk.get<std::string>() : std::string("grass"));
  // Props need the hash; the ground needs the theme.
  _hash_roads();
  _paint_ground();
  if (!minimal) _scatter_props();
}

const json& Terrain::centre_lane(const json& path) {
  static const json none = json::array();
  if (!path.is_array() || path.empty()) return none;
  size_t i = path.size() >= 2 ? 1 : 0;
  return path[i];
}

namespace {
bool read_point(const json& p, double& x, double& y) {
  if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) return false;
  x = p[0].get<double>();
  y = p[1].get<double>();
  return std::isfinite(x) && std::isfinite(y);
}
}  // namespace

void Terrain::_hash_roads() {
  _road_hash.clear();
  if (!lv) return;
  const json& paths = jget(*lv, "paths");
  if (!paths.is_array()) return;
  for (const json& path : paths) {
    const json& lane = centre_lane(path);
    if (!lane.is_array()) continue;
    for (size_t i = 0; i + 1 < lane.size(); i++) {
      double ax, ay, bx, by;
      if (!read_point(lane[i], ax, ay) || !read_point(lane[i + 1], bx, by)) continue;
      double dx = bx - ax, dy = by - ay;
      double len = std::sqrt(dx * dx + dy * dy);
      int n = std::max((int)std::floor(len / 12.0), 1);
      for (int k = 0; k < n; k++) {
        double qx = ax + dx * k / n, qy = ay + dy * k / n;
        auto [cx, cy] = cell_of(qx, qy);
        _road_hash[cell_key(cx, cy)].push_back(Vec2((float)qx, (float)qy));
      }
    }
  }
}

double Terrain::road_dist(Vec2 p) const {
  double best = ROAD_DIST_MAX;
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return best;
  auto [cx, cy] = cell_of(p.x, p.y);
  for (int dx = -3; dx <= 3; dx++)
    for (int dy = -3; dy <= 3; dy++) {
      auto it = _road_hash.find(cell_key(cx + dx, cy + dy));
      if (it == _road_hash.end()) continue;
      for (const Vec2& q : it->second) {
        double ex = (double)p.x - q.x, ey = (double)p.y - q.y;
        double d = std::sqrt(ex * ex + ey * ey);
        if (d < best) best = d;
      }
    }
  return best;
}

}  // namespace pw
