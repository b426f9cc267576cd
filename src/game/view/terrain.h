#pragma once
// The ground of one level: its theme, the painted roads, the props, and how far a map point is from a road.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/rng.h"
#include "engine/scene/texture.h"
#include "game/sim/roads.h"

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
  static constexpr double ROAD_W = RoadMap::ROAD_W;
  static constexpr double EDGE_W = 10.0;

  Terrain() : Node3D("Terrain") {}
  ~Terrain() override;
  // Takes in the full ground canvas once it is ready, when a coarse one was shown first.
  void process(double dt) override;

  // "grass", "snow" and "ash", in that order.
  static const std::vector<Theme>& THEMES();
  // The theme of that name, or "grass".
  static const Theme& theme_named(const std::string& name);
  static Color hex_color(const std::string& hex);

  const Theme* theme = nullptr;
  const json* lv = nullptr;
  RoadMap roads;

  // Dresses the level: theme, road hash, ground, then props (skipped when minimal).
  void build(const json& level, bool minimal = false);
  // A path's painted lane: its second sub-lane when it has two or more, else its only one.
  static const json& centre_lane(const json& path) { return RoadMap::centre_lane(path); }
  // Distance in map pixels from p to the nearest road sample, at most 200.
  double road_dist(Vec2 p) const { return roads.dist(p); }

  void _hash_roads();
  // Ground painting and prop scattering belong to the world's look; they hang off these two steps.
  void _paint_ground();
  void _scatter_props();

  // --- The painted ground (terrain_ground.cpp) ---
  static constexpr int TEX_W = 2064;  // PX_X1 - PX_X0, one canvas pixel per map pixel
  static constexpr int TEX_H = 1490;  // PX_Y1 - PX_Y0
  // A seamless greyscale image with values 0..1, sampled with wrap-around linear filtering.
  struct NoiseImage {
    int size = 0;
    std::vector<float> v;  // size * size, rows top to bottom
    // (x, y) in image pixels; texel centres sit at +0.5 like a GPU texture's.
    float sample(double x, double y) const;
  };
  // Canvas point of a map point: canvas x grows with map x, canvas rows run against map y.
  static Vec2 to_tex(Vec2 p) { return Vec2((float)(p.x - PX_X0), (float)(PX_Y1 - p.y)); }
  static NoiseImage _noise_tex(int seed_v, double freq, int size);
  // Paints the canvas into `_vp` and lays the ground plane.
  void _ground();
  // Only the painting, without the plane (benchmarks and tests).
  void _paint_canvas();
  // Where finished canvases are kept between runs (empty: nowhere), one file per level and look; a file that
  // does not match what would be painted now is painted over.
  static inline std::string canvas_cache_dir;
  static constexpr size_t CANVAS_CACHE_KEEP = 6;  // canvases kept in that folder, the ones played last
  // Threads painting a canvas at a level's start, this one included (0: one a core, up to CANVAS_THREADS); the
  // canvas is the same however many paint it.
  static inline int canvas_threads = 0;
  static constexpr int CANVAS_THREADS = 4;
  bool _canvas_from_cache = false;
  // Paints the canvas of `level` on a thread of its own (or reads it from the cache there), so that a start of
  // that level soon after takes it ready; one canvas is held, a newer level replaces it. Off unless
  // paint_ahead_on (windowed runs); the pixels are the ones painted at the start.
  static void paint_ahead(const json& level);
  // Waits for a painting under way and drops what is held (before the app quits).
  static void paint_ahead_stop();
  // Waits until nothing is being painted ahead or waiting to be (tests).
  static void paint_ahead_wait();
  static inline bool paint_ahead_on = false;
  // A start that finds its canvas neither painted ahead nor cached shows a coarse one at once (every fourth
  // pixel of every fourth row of the full one), and takes the full one a few frames later from the thread that
  // paints ahead (windowed play; off where pictures are saved or compared).
  static inline bool coarse_first = false;
  // Takes the full canvas in place of the coarse one: when it is ready, or waiting for it; true once it is in.
  // The first call (the first step after the coarse one was drawn) sets its painting going.
  bool finish_ground(bool wait);
  uint64_t _full_key = 0;  // the full canvas still to come (0: none)
  bool _full_ordered = false;
  bool _canvas_painted_ahead = false;
  std::shared_ptr<Texture2D> _vp;  // the ground canvas, TEX_W x TEX_H, rows from map y PX_Y1 down to PX_Y0
  Node3D* _ground_plane = nullptr;

  // --- Props (terrain_props.cpp) ---
  struct Circle {
    double x, y, r;
  };
  using PropEntry = std::pair<std::string, float>;
  // What was placed, in order; tests and tools read it.
  struct PropRecord {
    std::string model;
    double x, y, r;
    double height, turn;
  };
  std::vector<PropRecord> prop_log;
  void _props();
  // Places a prop of entry `it` at p when it keeps clear of roads, blockers and earlier props.
  bool _try_place(glm::dvec2 p, double r, const PropEntry& it, Rng& rng, std::vector<Circle>& placed,
                  const std::vector<Circle>& blockers);
  // The circles props keep away from: spots, rally points, exits, flags and allies.
  std::vector<Circle> _blockers() const;
};

}  // namespace pw
