/*
 * Sets up the ground of a level from its JSON: picks a look from a fixed table, hashes the roads,
 * then starts the painting and the prop scattering. The table is made once from hex colour text
 * and model lists, and looks are found in it by name. The build leaves the theme, the level
 * pointer and the road map on the terrain, where the later steps read them, so these must be set
 * before painting or scattering begins.
 */
#include "game/view/terrain.h"

#include <algorithm>
#include <cmath>

#include "game/data/db.h"

namespace pw {

// The leading # is optional. Text that does not have six digits after it gives white, while a
// character that is no hex digit counts as 0 in its place. Example: "#5fa04a" gives the bytes 95,
// 160 and 74, so about (0.373, 0.627, 0.290).
Color Terrain::hex_color(const std::string& hex) {
  std::string h = (!hex.empty() && hex[0] == '#') ? hex.substr(1) : hex;
  if (h.size() != 6) return Color(1, 1, 1, 1);
  auto byte = [&](int i) -> float {
    unsigned v = 0;
    for (int k = 0; k < 2; k++) {
      char c = h[i * 2 + k];
      // Makes room for the next digit: for "5f", 5 becomes 80, and 15 is then merged in to give
      // 95.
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

// The seven colours are plain strings in a row, so a swapped pair still compiles; keep the order
// g0, g1, g2, road, road_in, edge, pad. has_pad and preset keep the defaults of Theme.
Theme make_theme(const std::string& name, const char* g0, const char* g1, const char* g2, const char* road,
                 const char* road_in, const char* edge, const char* pad, std::vector<std::pair<std::string, float>> big,
                 std::vector<std::pair<std::string, float>> small, std::vector<std::pair<std::string, float>> far) {
  Theme t;
  t.name = name;
  // The text is kept beside the parsed colours because it serves as a key: pad_hex names the pad's
  // material in SpotLook, and the others go into the canvas key.
  t.g0_hex = g0, t.g1_hex = g1, t.g2_hex = g2, t.road_hex = road, t.road_in_hex = road_in, t.edge_hex = edge,
  t.pad_hex = pad;
  t.g0 = Terrain::hex_color(g0), t.g1 = Terrain::hex_color(g1), t.g2 = Terrain::hex_color(g2);
  t.road = Terrain::hex_color(road), t.road_in = Terrain::hex_color(road_in), t.edge = Terrain::hex_color(edge);
  t.pad = Terrain::hex_color(pad);
  t.big = std::move(big), t.small = std::move(small), t.far = std::move(far);
  return t;
}

}  // namespace

// Built on the first call and constant from then on, so pointers to its elements stay valid;
// Terrain and the canvas orders hold such pointers. The first entry is also the fallback for
// unknown names, so "grass" must stay in front.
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

// Keeps a pointer to the level, not a copy: finish_ground may read it again some frames later,
// when a coarse canvas was shown first. The level must therefore stay alive and unchanged until
// the full canvas is in.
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

void Terrain::_hash_roads() {
  // Starts from a fresh map, so roads of an earlier build cannot linger, even when there is no
  // level to read.
  roads = RoadMap();
  if (lv) roads.build(*lv);
}

}  // namespace pw
