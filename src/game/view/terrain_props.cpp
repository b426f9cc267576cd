// Props around the roads: a seeded rejection sampler, so a level always gets the same scenery.
#include "game/view/terrain.h"

#include <algorithm>
#include <cmath>

#include "game/data/db.h"
#include "game/view/looks.h"
#include "game/view/road_tails.h"

namespace pw {

namespace {

bool point_of(const json& e, double& x, double& y) {
  if (!e.is_object()) return false;
  x = jnum(e, "x", 0.0), y = jnum(e, "y", 0.0);
  return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

std::vector<Terrain::Circle> Terrain::_blockers() const {
  std::vector<Circle> out;
  if (!lv) return out;
  double x, y;
  for (const json& h : jget(*lv, "holders")) {
    if (!point_of(h, x, y)) continue;
    out.push_back({x, y, 64.0});
    if (jhas(h, "rx")) {
      double rx = jnum(h, "rx", x), ry = jnum(h, "ry", y);
      if (std::isfinite(rx) && std::isfinite(ry)) out.push_back({rx, ry, 30.0});
    }
  }
  for (const json& e : jget(*lv, "exits"))
    if (point_of(e, x, y)) out.push_back({x, y, 90.0});
  for (const json& f : jget(*lv, "flags"))
    if (point_of(f, x, y)) out.push_back({x, y, 40.0});
  for (const json& a : jget(*lv, "allies"))
    if (point_of(a, x, y)) out.push_back({x, y, 30.0});
  // The painted tails past the lanes' ends are road too, though no enemy walks them: a chain of circles keeps
  // even a far prop (the widest) off them as far as the road clearance would.
  const double R = ROAD_W * 0.5 + EDGE_W + 0.2 * 110.0, STEP = 16.0;
  for (const RoadTail& t : road_tails(jget(*lv, "paths"))) {
    double len = glm::length(t.to - t.from);
    int n = std::max(1, (int)std::ceil(len / STEP));
    for (int k = 1; k <= n; k++) {
      Vec2 q = t.from + (t.to - t.from) * ((float)k / (float)n);
      // Props stand inside the ground rectangle: circles wholly outside it would block nothing.
      if (q.x < PX_X0 - R || q.x > PX_X1 + R || q.y < PX_Y0 - R || q.y > PX_Y1 + R) continue;
      out.push_back({q.x, q.y, R});
    }
  }
  return out;
}

bool Terrain::_try_place(glm::dvec2 p, double r, const PropEntry& it, Rng& rng, std::vector<Circle>& placed,
                         const std::vector<Circle>& blockers) {
  // Strict comparisons: a candidate exactly at a clearance distance stays.
  if (road_dist(Vec2((float)p.x, (float)p.y)) < ROAD_W * 0.5 + EDGE_W + r * 0.8) return false;
  for (const Circle& b : blockers)
    if (std::hypot(p.x - b.x, p.y - b.y) < b.r + r * 0.6) return false;
  for (const Circle& q : placed)
    if (std::hypot(p.x - q.x, p.y - q.y) < (q.r + r) * 0.62) return false;
  placed.push_back({p.x, p.y, r});
  double height = it.second * rng.randf_range(0.85, 1.15);
  double turn = rng.randf() * 2.0 * M_PI;
  std::unique_ptr<Node3D> prop = Looks::make(it.first, height);
  prop->position = DB::px_to_world(p.x, p.y);
  prop->rotation.y = (float)turn;
  add_child(std::move(prop));
  prop_log.push_back({it.first, p.x, p.y, r, height, turn});
  return true;
}

void Terrain::_props() {
  prop_log.clear();
  if (!theme) theme = &theme_named("grass");
  int id = lv ? jint(*lv, "id", 1) : 1;
  Rng rng((uint64_t)(int64_t)(1234 + id * 17));
  std::vector<Circle> blockers = _blockers();
  std::vector<Circle> placed;
  auto pick = [&](const std::vector<PropEntry>& list) -> const PropEntry* {
    uint32_t k = rng.randi();
    return list.empty() ? nullptr : &list[k % list.size()];
  };

  // Far scenery: most of it beyond the far edge, the rest off the left and right sides.
  for (int i = 0; i < 20; i++) {
    double x = rng.randf_range(PX_X0 + 60.0, PX_X1 - 60.0);
    double y;
    if (i < 14) {
      y = rng.randf_range(790.0, PX_Y1 - 20.0);
    } else {
      y = rng.randf_range(-60.0, 740.0);
      if (rng.randf() < 0.5)
        x = rng.randf_range(PX_X0 + 40.0, -60.0);
      else
        x = rng.randf_range(1090.0, PX_X1 - 40.0);
    }
    if (const PropEntry* e = pick(theme->far)) _try_place({x, y}, 110.0, *e, rng, placed, blockers);
  }

  // Trees, thinned inside the play area so the field stays readable.
  for (int i = 0; i < 760; i++) {
    double x = rng.randf_range(PX_X0 + 20.0, PX_X1 - 20.0);
    double y = rng.randf_range(PX_Y0 + 20.0, PX_Y1 - 20.0);
    bool inner = x > 40.0 && x < 990.0 && y > 30.0 && y < 740.0;
    if (inner && rng.randf() < 0.62) continue;
    if (const PropEntry* e = pick(theme->big)) _try_place({x, y}, 46.0, *e, rng, placed, blockers);
  }

  for (int i = 0; i < 460; i++) {
    double x = rng.randf_range(PX_X0 + 20.0, PX_X1 - 20.0);
    double y = rng.randf_range(PX_Y0 + 20.0, PX_Y1 - 20.0);
    if (const PropEntry* e = pick(theme->small)) _try_place({x, y}, 20.0, *e, rng, placed, blockers);
  }
}

void Terrain::_scatter_props() { _props(); }

}  // namespace pw
