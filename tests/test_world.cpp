// The dressed world: canvas frame, noise images, painted colours of ground, roads, pebbles and spot shadows, the
// ground plane's placement, and the seeded prop scatter with its clearances.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/mesh_instance.h"
#include "game/data/db.h"
#include "game/view/road_tails.h"
#include "game/view/terrain.h"
#include "test_support.h"

using namespace pw;

namespace {

// Builds Terrain from small hand-written level records and compares its painted canvas, ground
// plane and props with values worked out separately. The helpers write records, read canvas pixels
// and repeat the colour rules, so most painting tests name a pixel, compute the expected layers
// from the ground up and compare within a tolerance. Random parts are checked by replaying a
// generator with the same seed, which makes the order of draws part of what is tested. World tests
// use literal records; WorldProps tests load the shipped data first, since several of them build
// real levels.
json lane(std::initializer_list<std::pair<double, double>> pts) {
  json s = json::array();
  for (auto [x, y] : pts) s.push_back({x, y});
  return s;
}
// A path of one sub-lane.
json path1(std::initializer_list<std::pair<double, double>> pts) { return json::array({lane(pts)}); }

// Reads red, green and blue of a canvas pixel, four bytes apiece in row order. There is no bounds
// check: x must be below TEX_W and y below TEX_H.
glm::ivec3 pixel(const Terrain& t, int x, int y) {
  const uint8_t* p = &t._vp->rgba[((size_t)y * Terrain::TEX_W + x) * 4];
  return {p[0], p[1], p[2]};
}
glm::vec3 c255(const Color& c) { return glm::vec3(c) * 255.0f; }
// Ordinary alpha blending in the 0 to 255 range: 200 laid over 100 at 0.8 gives 180. Nesting the
// calls reproduces layers painted on top of one another.
glm::vec3 over(glm::vec3 under, const Color& c, float a) { return under + (c255(c) - under) * a; }

void expect_near(glm::ivec3 got, glm::vec3 want, float tol, const std::string& what) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tol) << what << " channel " << k;
}

// Smoothstep: 0 up to e0, 1 from e1 on, with flat ends. Half-way between the edges it gives 0.5.
double sstep(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The ground rule written out from the noise images, for one canvas pixel.
glm::vec3 ground_at(const Theme& th, int id, int x, int y) {
  // The images are kept between calls because many pixels are compared. The coarse one depends on
  // the level id, with seed 1 + id, so level 3 uses seed 4; the fine one is the same for all
  // levels.
  static std::map<int, Terrain::NoiseImage> coarse;
  static Terrain::NoiseImage fine = Terrain::_noise_tex(77, 0.05, 256);
  if (!coarse.count(id)) coarse[id] = Terrain::_noise_tex(1 + id, 0.012, 256);
  // Samples at the pixel's centre, hence the half.
  double u = (x + 0.5) / Terrain::TEX_W, v = (y + 0.5) / Terrain::TEX_H;
  // The factors are tile counts: the coarse image repeats 3 times across and 1.5 times down, the
  // fine one 14 and 7 times. Sampling wraps, so coordinates beyond 256 are fine.
  double a = coarse[id].sample(3 * u * 256, 1.5 * v * 256), b = fine.sample(14 * u * 256, 7 * v * 256);
  // Coarse noise below 0.30 gives plain g2 and 0.55 gives plain g0. Above that g1 comes in, up to
  // 85% from 0.85 on.
  glm::vec3 c = glm::mix(c255(th.g2), c255(th.g0), (float)sstep(0.30, 0.55, a));
  c = glm::mix(c, c255(th.g1), (float)(sstep(0.55, 0.85, a) * 0.85));
  // The fine noise changes brightness between 0.92 and 1.08, and the cap is needed because bright
  // colours could pass 255.
  return glm::min(c * (float)(0.92 + 0.16 * b), glm::vec3(255.0f));
}

// Builds in the minimal mode, which paints the canvas and adds the ground plane but scatters no
// props.
std::unique_ptr<Terrain> painted(const json& lv) {
  auto t = std::make_unique<Terrain>();
  t->build(lv, true);
  return t;
}

}  // namespace

TEST(World, CanvasFrame) {
  struct C {
    Vec2 map, tex;
  } cases[] = {{{-520, 1130}, {0, 0}}, {{1544, -360}, {2064, 1490}}, {{512, 384}, {1032, 746}}, {{0, 0}, {520, 1130}}};
  // The canvas has its origin at map (-520, 1130), with y running the other way: (512, 384)
  // becomes 512 + 520 = 1032 and 1130 - 384 = 746.
  for (auto c : cases) {
    Vec2 t = Terrain::to_tex(c.map);
    EXPECT_FLOAT_EQ(t.x, c.tex.x) << c.map.x << "," << c.map.y;
    EXPECT_FLOAT_EQ(t.y, c.tex.y) << c.map.x << "," << c.map.y;
  }
  // One canvas pixel per map unit: 1544 + 520 = 2064 across and 1130 + 360 = 1490 down.
  EXPECT_EQ(Terrain::TEX_W, Terrain::PX_X1 - Terrain::PX_X0);
  EXPECT_EQ(Terrain::TEX_H, Terrain::PX_Y1 - Terrain::PX_Y0);
}

TEST(World, NoiseImagesAreSeamlessNormalisedAndSeeded) {
  Terrain::NoiseImage a = Terrain::_noise_tex(4, 0.012, 256), a2 = Terrain::_noise_tex(4, 0.012, 256);
  Terrain::NoiseImage b = Terrain::_noise_tex(5, 0.012, 256), f = Terrain::_noise_tex(77, 0.05, 256);
  ASSERT_EQ(a.size, 256);
  ASSERT_EQ(a.v.size(), 256u * 256u);
  EXPECT_EQ(a.v, a2.v);
  EXPECT_NE(a.v, b.v);
  for (const auto* im : {&a, &f}) {
    auto [mn, mx] = std::minmax_element(im->v.begin(), im->v.end());
    // The exact ends 0 and 1 show that the values are stretched over the full range, which the
    // colour thresholds rely on.
    EXPECT_FLOAT_EQ(*mn, 0.0f);
    EXPECT_FLOAT_EQ(*mx, 1.0f);
    // Across the wrap the steps are no bigger than between any two neighbours inside.
    float inner = 0, seam = 0;
    for (int j = 0; j < 256; j++)
      for (int i = 0; i + 1 < 256; i++) {
        // One pair of loops covers both directions: here j is the row and i the column, and on the
        // next line they swap roles.
        inner = std::max(inner, std::fabs(im->v[j * 256 + i + 1] - im->v[j * 256 + i]));
        inner = std::max(inner, std::fabs(im->v[(i + 1) * 256 + j] - im->v[i * 256 + j]));
      }
    for (int j = 0; j < 256; j++) {
      seam = std::max(seam, std::fabs(im->v[j * 256] - im->v[j * 256 + 255]));
      seam = std::max(seam, std::fabs(im->v[j] - im->v[255 * 256 + j]));
    }
    // The allowance of half as much again keeps an ordinary steep step at the seam from failing,
    // while a true break between the borders would be far larger.
    EXPECT_LE(seam, inner * 1.5f);
  }
  // Sampling wraps around: one image width further is the same value.
  EXPECT_FLOAT_EQ(a.sample(10.3, 20.7), a.sample(266.3, 20.7 - 256));
}

TEST(World, GroundAndRoadColours) {
  // One straight road along map y 384, on level 3 (coarse noise seed 4).
  json lv = {{"id", 3}, {"theme", "grass"}, {"paths", json::array({path1({{-200, 384}, {1200, 384}})})}};
  auto t = painted(lv);
  const Theme& th = *t->theme;
  ASSERT_TRUE(t->_vp);
  EXPECT_EQ(t->_vp->width, 2064);
  EXPECT_EQ(t->_vp->height, 1490);
  EXPECT_TRUE(t->_vp->filter);
  EXPECT_TRUE(t->_vp->mipmaps);

  // Canvas row 746 is map y 383.5: the road's middle shows the stripe over the road surface.
  expect_near(pixel(*t, 1020, 746), over(c255(th.road), th.road_in, 0.8f), 1.5f, "stripe");
  // The rows move outward from the road's centre line at canvas y 746. Their pixel centres lie
  // 24.5, 43.5, 44.5 and 53.5 away, which passes through surface, edge band on both sides and
  // shoulder.
  expect_near(pixel(*t, 1020, 746 - 25), c255(th.road), 1.0f, "road surface");
  expect_near(pixel(*t, 1020, 746 - 44), c255(th.edge), 1.0f, "edge band");
  expect_near(pixel(*t, 1020, 746 + 44), c255(th.edge), 1.0f, "edge band, near side");
  expect_near(pixel(*t, 1020, 746 - 54), over(ground_at(th, 3, 1020, 692), th.g2, 0.45f), 2.5f, "shoulder");
  // Far from roads, spots and pebbles: the ground rule itself, everywhere on the canvas.
  for (auto [x, y] : {std::pair{0, 0}, {2063, 1489}, {1020, 130}, {300, 1300}, {1800, 900}, {700, 400}})
    expect_near(pixel(*t, x, y), ground_at(th, 3, x, y), 2.0f, "ground " + std::to_string(x) + "," + std::to_string(y));

  // The same record paints the same canvas; another level id changes the mottling.
  EXPECT_EQ(painted(lv)->_vp->rgba, t->_vp->rgba);
  json other = lv;
  other["id"] = 4;
  EXPECT_NE(painted(other)->_vp->rgba, t->_vp->rgba);
  json no_id = lv, one = lv;
  no_id.erase("id");
  one["id"] = 1;
  // A record without an id is painted as level 1.
  EXPECT_EQ(painted(no_id)->_vp->rgba, painted(one)->_vp->rgba);
}

TEST(World, CrossingRoadsMergeLayerByLayer) {
  json lv = {{"id", 3}, {"paths", json::array({path1({{-200, 384}, {1200, 384}}), path1({{512, -300}, {512, 1100}})})}};
  auto t = painted(lv);
  const Theme& th = *t->theme;
  // On the first road's surface, where the second road's edge band would lie: still road.
  expect_near(pixel(*t, 1076, 721), c255(th.road), 1.0f, "no edge across the road");
  expect_near(pixel(*t, 1032 - 44, 721), c255(th.road), 1.0f, "no edge across the road, other side");
  // Both stripes on top at the crossing.
  glm::vec3 once = over(c255(th.road), th.road_in, 0.8f);
  // The stripe is translucent, so two of them leave 0.2 * 0.2 = 4% of the road surface showing.
  expect_near(pixel(*t, 1031, 746), over(once, th.road_in, 0.8f), 2.0f, "two stripes");
}

TEST(World, PebblesFollowEverySecondLanePoint) {
  // A single-point lane first: it draws no road but still gets a pebble, and takes its three draws.
  json lv = {{"id", 3},
             {"paths",
              json::array({path1({{300, 1000}}), path1({{0, 384}, {300, 384}, {600, 384}, {900, 384}, {1200, 384}})})}};
  auto t = painted(lv);
  const Theme& th = *t->theme;
  // The same seed as the painter uses for this record. Everything below depends on taking the same
  // number of draws in the same order.
  Rng r(994);
  auto next = [&](Vec2 map) {
    Vec2 c = Terrain::to_tex(map);
    // Three draws per pebble: x offset, y offset, radius. Swapping them, or skipping the radius,
    // would move this pebble or the ones after it.
    double ox = r.randf_range(-30, 30), oy = r.randf_range(-30, 30), rad = r.randf_range(2.0, 4.5);
    // A radius of at least 2 guarantees that the pixel holding the centre is fully covered, since
    // no point of that pixel is more than about 1.4 away.
    EXPECT_GE(rad, 2.0);
    return glm::dvec2(c.x + ox, c.y + oy);
  };
  // This draw must come first, as the single-point lane is listed first; leaving it out would
  // shift the positions of the pebbles on the road.
  glm::dvec2 lone = next({300, 1000});
  int lx = (int)std::floor(lone.x), ly = (int)std::floor(lone.y);
  expect_near(pixel(*t, lx, ly), over(ground_at(th, 3, lx, ly), th.edge, 0.55f), 3.0f, "pebble on the ground");
  // These are points 0, 2 and 4 of the lane. Points 1 and 3, at 300 and 900, take no draws.
  for (double px : {0.0, 600.0, 1200.0}) {
    glm::dvec2 c = next({(float)px, 384});
    int x = (int)std::floor(c.x), y = (int)std::floor(c.y);
    // The road is the same all along one row, so a pixel 150 further along shows what lies under the pebble.
    int ux = px == 0.0 ? x + 150 : x - 150;
    // The comparison pixel stays between the lane's ends, to the right of the first point and to
    // the left of the others. Pebbles sit 600 apart and shift by at most 30, so 150 away is clear
    // of them.
    expect_near(pixel(*t, x, y), over(glm::vec3(pixel(*t, ux, y)), th.edge, 0.55f), 1.5f,
                "pebble near x " + std::to_string(px));
  }
}

TEST(World, SpotShadowIsAnEllipseBelowTheSpot) {
  json bare = {{"id", 3}, {"paths", json::array()}};
  json spot = bare;
  spot["holders"] = json::array({{{"id", "1"}, {"x", 512}, {"y", 384}}});
  // Both records have the same id and therefore the same ground, so the canvas without the spot
  // shows what lies under the shadow.
  auto a = painted(bare), b = painted(spot);
  const Theme& th = *b->theme;
  // Centre at canvas (1032, 752); 58 wide each way, 40.6 up and down.
  struct C {
    // Pixel centres decide the edge: column 1089 is 57.5 from the centre and inside 58, column
    // 1090 is 58.5 and outside. Down the middle, row 792 is 40.5 away and inside 40.6, while row
    // 793 is 41.5 and outside.
    int x, y;
    bool inside;
  } cases[] = {{1032, 752, true}, {1089, 752, true},  {1090, 752, false}, {974, 752, true},  {973, 752, false},
               {1032, 792, true}, {1032, 793, false}, {1032, 711, true},  {1032, 710, false}};
  for (auto c : cases) {
    glm::vec3 under = pixel(*a, c.x, c.y);
    glm::vec3 want = c.inside ? over(under, th.g2, 0.55f) : under;
    expect_near(pixel(*b, c.x, c.y), want, 1.0f, std::to_string(c.x) + "," + std::to_string(c.y));
  }
}

TEST(World, GroundPlaneLiesUnderItsMapPixels) {
  auto t = painted({{"id", 1}, {"paths", json::array()}});
  auto* plane = dynamic_cast<MeshInstance3D*>(t->_ground_plane);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(t->child_count(), 1);  // minimal: no props
  EXPECT_TRUE(t->prop_log.empty());
  EXPECT_TRUE(plane->has_tag("no_toon"));
  EXPECT_FALSE(plane->cast_shadow);
  auto* mat = dynamic_cast<StandardMaterial*>(plane->mesh->surface_get_material(0).get());
  ASSERT_NE(mat, nullptr);
  // Compares the texture object, not its contents: the plane shows the very canvas that was
  // painted.
  EXPECT_EQ(mat->albedo_texture, t->_vp);
  EXPECT_FALSE(mat->cast_shadow);
  EXPECT_FLOAT_EQ(mat->roughness, 1.0f);

  // Canvas (0, 0) is map (-520, 1130) and canvas (2064, 1490) is map (1544, -360), in world terms.
  Vec3 near_left = DB::px_to_world(Terrain::PX_X0, Terrain::PX_Y1),
       far_right = DB::px_to_world(Terrain::PX_X1, Terrain::PX_Y0);
  const Surface& s = plane->mesh->surfaces[0];
  int corners = 0;
  for (size_t i = 0; i < s.positions.size(); i++) {
    // Vertices are relative to the plane's node, so its position is added to get world
    // coordinates.
    Vec3 w = s.positions[i] + plane->position;
    Vec2 uv = s.uvs[i];
    // A uv of 0 means the canvas's left or top border, which are the near-left map edges; any
    // other value is taken as the far or right side. This catches a mirrored texture as well as a
    // misplaced plane.
    float wx = uv.x == 0 ? near_left.x : far_right.x, wz = uv.y == 0 ? near_left.z : far_right.z;
    EXPECT_NEAR(w.x, wx, 1e-4) << i;
    EXPECT_NEAR(w.z, wz, 1e-4) << i;
    EXPECT_FLOAT_EQ(w.y, 0.0f);
    corners++;
  }
  EXPECT_EQ(corners, 4);
  // The ground spans map y -360 to 1130, so its middle is at 385 and the plane's centre sits
  // slightly off zero.
  EXPECT_NEAR(plane->position.z, -0.044642857, 1e-6);
}

class WorldProps : public ::testing::Test {
 protected:
  // Loads once for the suite, before the first test asks DB for a level.
  static void SetUpTestSuite() { pwtest::load_shipped_data(); }
};

TEST_F(WorldProps, SameLevelSameProps) {
  const json& lv = DB::get().level(1);
  Terrain a, b;
  a.build(lv);
  b.build(lv);
  // A floor on the count, so that two empty scatters cannot pass as equal.
  ASSERT_GT(a.prop_log.size(), 100u);
  ASSERT_EQ(a.prop_log.size(), b.prop_log.size());
  for (size_t i = 0; i < a.prop_log.size(); i++) {
    const auto &p = a.prop_log[i], &q = b.prop_log[i];
    EXPECT_EQ(p.model, q.model);
    // Exact equality is meant: the same seed and the same arithmetic give identical doubles, with
    // nothing to round differently.
    EXPECT_DOUBLE_EQ(p.x, q.x);
    EXPECT_DOUBLE_EQ(p.y, q.y);
    EXPECT_DOUBLE_EQ(p.height, q.height);
    EXPECT_DOUBLE_EQ(p.turn, q.turn);
  }
  // The plane first, then one node per prop at its map point.
  ASSERT_EQ(a.child_count(), 1 + (int)a.prop_log.size());
  for (size_t i = 0; i < a.prop_log.size(); i++) {
    // Child 0 is the ground plane, hence the offset of one between log and children.
    auto* n = dynamic_cast<Node3D*>(a.child((int)i + 1));
    ASSERT_NE(n, nullptr);
    Vec3 w = DB::px_to_world(a.prop_log[i].x, a.prop_log[i].y);
    EXPECT_NEAR(glm::distance(n->position, w), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(n->rotation.y, (float)a.prop_log[i].turn);
  }
}

TEST_F(WorldProps, EveryPlacedPropKeepsItsClearances) {
  for (int id : {1, 2}) {
    const json& lv = DB::get().level(id);
    Terrain t;
    t.build(lv);
    // The circles come from the level record, the same source the scatter has to respect.
    std::vector<Terrain::Circle> blockers = t._blockers();
    int far = 0, big = 0, small = 0;
    for (size_t i = 0; i < t.prop_log.size(); i++) {
      const auto& p = t.prop_log[i];
      (p.r == 110 ? far : p.r == 46 ? big : small)++;
      // Road clearance grows with the prop's radius: a far prop of 110 needs 49 + 88 = 137. The
      // tiny allowance covers float rounding in road_dist.
      EXPECT_GE(t.road_dist(Vec2((float)p.x, (float)p.y)), 49 + 0.8 * p.r - 1e-4) << i;
      for (const auto& b : blockers) EXPECT_GE(std::hypot(p.x - b.x, p.y - b.y), b.r + 0.6 * p.r) << i;
      for (size_t k = 0; k < i; k++) {
        const auto& q = t.prop_log[k];
        // Comparing with earlier entries alone covers each pair once. Props may overlap a little,
        // since the factor is 0.62 and not 1: two far ones need 220 * 0.62 = 136.4.
        EXPECT_GE(std::hypot(p.x - q.x, p.y - q.y), (p.r + q.r) * 0.62) << i << " vs " << k;
      }
      EXPECT_GE(p.x, Terrain::PX_X0 + 20);
      EXPECT_LE(p.x, Terrain::PX_X1 - 20);
    }
    // Far props come first, then big, then small.
    for (size_t i = 1; i < t.prop_log.size(); i++) EXPECT_GE(t.prop_log[i - 1].r, t.prop_log[i].r);
    // Without one prop of every size the checks above could pass without having tested that size.
    EXPECT_GT(far, 0);
    EXPECT_GT(big, 0);
    EXPECT_GT(small, 0);
  }
}

TEST_F(WorldProps, SeedsAndDrawOrderOfTheFirstProp) {
  // On an empty level nothing blocks the first far candidate, so it shows the seed and the order of draws.
  // The ash theme has three far models: the whole number is taken modulo 3.
  for (auto [lvj, seed] : {std::pair{json{{"id", 1}}, 1251},
                           {json::object(), 1251},
                           {json{{"id", 2}}, 1268},
                           {json{{"id", 2}, {"theme", "ash"}}, 1268}}) {
    Terrain t;
    t.build(lvj);
    ASSERT_FALSE(t.prop_log.empty());
    const auto& far = t.theme->far;
    // Ids 1 and 2 have seeds 17 apart, and a record without an id uses the seed of id 1. The theme
    // does not enter the seed, as the last case shows.
    Rng r(seed);
    // The draws run x, y, model, height, turn. Reordering them in the scatter would change the
    // look of existing levels, and this test would fail.
    double x = r.randf_range(-460, 1484), y = r.randf_range(790, 1110);
    const auto& e = far[r.randi() % far.size()];
    // Declarators in one statement are evaluated left to right, so the height draw comes before
    // the turn draw.
    double h = e.second * r.randf_range(0.85, 1.15), turn = r.randf() * 2 * M_PI;
    const auto& p = t.prop_log[0];
    EXPECT_EQ(p.model, e.first) << seed;
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
    EXPECT_DOUBLE_EQ(p.height, h);
    EXPECT_DOUBLE_EQ(p.turn, turn);
    EXPECT_DOUBLE_EQ(p.r, 110.0);
  }
}

TEST_F(WorldProps, ClearanceExamples) {
  // Samples every 12 map pixels along y = 0, so (504, 100) is exactly 100 from the nearest one.
  json lv = {{"id", 1}, {"paths", json::array({path1({{0, 0}, {1200, 0}})})}};
  Terrain t;
  t.build(lv, true);
  // Confirms the set-up before relying on it: 504 is 42 * 12, so a road sample lies straight below
  // the point.
  ASSERT_NEAR(t.road_dist(Vec2(504, 100)), 100.0, 1e-4);
  Rng rng(1);
  const Terrain::PropEntry rock{"un/Rock_1", 0.9f};
  // Needed distances are 49 + 0.8 r from a road and the blocker's radius + 0.6 r from a blocker:
  // 49 + 36.8 = 85.8 for a big prop, 64 + 12 = 76 for a small one by a spot. The spot cases sit at
  // y 1000, far from the road, so just the blocker decides. Exactly 76 is accepted, so the limit
  // itself counts as far enough.
  struct C {
    glm::dvec2 p;
    double r;
    std::vector<Terrain::Circle> blockers;
    bool placed;
    const char* what;
  } cases[] = {
      {{504, 100}, 110, {}, false, "far prop 100 from a road (needs 137)"},
      {{504, 100}, 46, {}, true, "big prop 100 from a road (needs 85.8)"},
      {{504, 100}, 20, {}, true, "small prop 100 from a road (needs 65)"},
      {{80, 1000}, 110, {{0, 1000, 64}}, false, "far prop 80 from a spot (needs 130)"},
      {{80, 1000}, 46, {{0, 1000, 64}}, false, "big prop 80 from a spot (needs 91.6)"},
      {{80, 1000}, 20, {{0, 1000, 64}}, true, "small prop 80 from a spot (needs 76)"},
      {{76, 1000}, 20, {{0, 1000, 64}}, true, "exactly at the clearance"},
      {{75.99, 1000}, 20, {{0, 1000, 64}}, false, "just inside the clearance"},
  };
  for (const auto& c : cases) {
    // A fresh list per case, because an accepted prop is added to it and would block the next case
    // at the same point.
    std::vector<Terrain::Circle> placed;
    EXPECT_EQ(t._try_place(c.p, c.r, rock, rng, placed, c.blockers), c.placed) << c.what;
    EXPECT_EQ(placed.size(), c.placed ? 1u : 0u) << c.what;
  }
  // Earlier props: two small ones keep 24.8 apart.
  std::vector<Terrain::Circle> placed = {{300, 1000, 20}};
  // (20 + 20) * 0.62 = 24.8, so 20 apart is refused and 25 apart is accepted.
  EXPECT_FALSE(t._try_place({320, 1000}, 20, rock, rng, placed, {}));
  EXPECT_TRUE(t._try_place({325, 1000}, 20, rock, rng, placed, {}));
  // One earlier entry plus the accepted one; the refused attempt left nothing behind.
  EXPECT_EQ(placed.size(), 2u);
}

TEST_F(WorldProps, BlockersInOrder) {
  json lv = {{"holders", json::array({{{"x", 100}, {"y", 100}, {"rx", 120}, {"ry", 50}}, {{"x", 300}, {"y", 300}}})},
             {"exits", json::array({{{"x", 500}, {"y", 500}}})},
             {"flags", json::array({{{"x", 600}, {"y", 600}, {"path", 0}}})}};
  Terrain t;
  t.build(lv, true);
  // Turns circles into arrays, which compare with == as whole lists.
  auto key = [](const std::vector<Terrain::Circle>& v) {
    std::vector<std::array<double, 3>> out;
    for (auto& c : v) out.push_back({c.x, c.y, c.r});
    return out;
  };
  using A = std::array<double, 3>;
  // Holders come first, with radius 64, and one that has rx and ry adds a circle of 30 there
  // straight after its own. Exits follow with 90 and flags with 40.
  EXPECT_EQ(key(t._blockers()),
            (std::vector<A>{{100, 100, 64}, {120, 50, 30}, {300, 300, 64}, {500, 500, 90}, {600, 600, 40}}));
  // Allies go last, with radius 30. A second Terrain is built because the record was changed after
  // the first build.
  lv["allies"] = json::array({{{"x", 700}, {"y", 700}, {"type", "militia"}}});
  Terrain u;
  u.build(lv, true);
  EXPECT_EQ(key(u._blockers()).back(), (A{700, 700, 30}));
}

TEST(World, RoadsLeavingTheFieldRunOnPastTheGroundEdge) {
  struct C {
    json path;
    int tails;
    const char* what;
  } cases[] = {
      {path1({{-140, 384}, {1170, 300}}), 2, "in from the left, out to the right"},
      {path1({{100, 384}, {900, 384}}), 0, "both ends inside the field"},
      {path1({{0, 384}, {1024, 384}}), 0, "ends on the field's border"},
      {path1({{512, -140}, {512, 300}}), 1, "in from the near edge, ends inside"},
      {path1({{-140, 384}, {-140, 384}, {300, 384}}), 1, "a repeated end point still has a direction"},
      {path1({{-140, 384}}), 0, "a single point"},
      {json::array({lane({{-140, 384}, {200, 384}}), json("x")}), 0, "a second sub-lane that is no lane"},
      {json::array({json::array({json::array({1, "y"}), json::array({2})})}), 0, "points that are not numbers"},
  };
  // road_tails takes a list of paths, so the single path is wrapped once more. An end gets a tail
  // when it lies outside the field and has a leg to give a direction; lying on the border is not
  // enough.
  for (const auto& c : cases) EXPECT_EQ((int)road_tails(json::array({c.path})).size(), c.tails) << c.what;

  // The tail runs straight on along the last leg until past the ground rectangle.
  LaneTails t = lane_tails(path1({{-140, 560}, {150, 570}, {950, 440}, {1170, 400}}));
  ASSERT_TRUE(t.has_start && t.has_end);
  EXPECT_EQ(t.start.from, Vec2(-140, 560));
  // The tail has to pass the canvas edge by more than half a road width, or its end would show on
  // the ground.
  EXPECT_LT(t.start.to.x, Terrain::PX_X0 - Terrain::ROAD_W * 0.5f);
  // Two unit vectors with a dot product of 1 point the same way. The first leg, taken backwards,
  // is (-140, 560) - (150, 570) = (-290, -10).
  EXPECT_NEAR(glm::dot(glm::normalize(t.start.to - t.start.from), glm::normalize(Vec2(-290, -10))), 1.0f, 1e-5f);
  EXPECT_GT(t.end.to.x, Terrain::PX_X1 + Terrain::ROAD_W * 0.5f);
  // The last leg forwards: (1170, 400) - (950, 440) = (220, -40).
  EXPECT_NEAR(glm::dot(glm::normalize(t.end.to - t.end.from), glm::normalize(Vec2(220, -40))), 1.0f, 1e-5f);

  // Painted: the road reaches both edges of the canvas; one ending inside the field stops there with its cap.
  json out = {{"id", 3}, {"paths", json::array({path1({{-140, 384}, {1170, 384}})})}};
  json in = {{"id", 3}, {"paths", json::array({path1({{100, 384}, {900, 384}})})}};
  auto a = painted(out), b = painted(in);
  glm::vec3 stripe = over(c255(a->theme->road), a->theme->road_in, 0.8f);
  // The lane itself covers canvas x 380 to 1690, so these four columns can show the stripe only if
  // the tails were painted.
  for (int x : {2, 200, 1900, 2061}) expect_near(pixel(*a, x, 746), stripe, 1.5f, "tail at " + std::to_string(x));
  // This lane ends at canvas x 1420, far short of column 1900.
  expect_near(pixel(*b, 1900, 746), ground_at(*b->theme, 3, 1900, 746), 2.0f, "no tail from inside the field");
}

TEST_F(WorldProps, PropsKeepOffThePaintedTails) {
  for (int id : {1, 5, 9}) {
    const json& lv = DB::get().level(id);
    std::vector<RoadTail> tails = road_tails(jget(lv, "paths"));
    // A level without tails would skip the loop below and prove nothing.
    ASSERT_FALSE(tails.empty()) << id;
    Terrain t;
    t.build(lv);
    for (const auto& p : t.prop_log)
      for (const RoadTail& tl : tails) {
        // Distance from the prop to the tail's segment.
        glm::dvec2 a(tl.from), b(tl.to), q(p.x, p.y);
        // Projects the prop onto the tail's line and limits the result to 0 to 1, so beyond either
        // end the distance is taken to that end point.
        double u = std::clamp(glm::dot(q - a, b - a) / glm::dot(b - a, b - a), 0.0, 1.0);
        double d = glm::length(q - (a + (b - a) * u));
        // The allowance of 1 is for roads measured by samples and not as a line: a prop 65 from
        // two samples 12 apart is about 64.7 from the segment between them.
        EXPECT_GE(d, 49 + 0.8 * p.r - 1.0) << "level " << id << " " << p.model << " at " << p.x << "," << p.y;
      }
  }
}

TEST(World, OddRecordsPaintWithoutTrouble) {
  json lv = {{"id", "x"},
             {"paths", json::array({path1({{1e20, -1e20}, {512, 384}, {-1e300, 5}}), json("road"), json::array(),
                                    json::array({json::array({json::array({1, "y"}), json::array({2})})})})},
             {"holders", json::array({{{"x", 1e300}, {"y", -1e300}}, json("spot"), {{"x", 512}}})},
             {"exits", json::array({json(3)})}};
  Terrain t;
  // Built in full, props included, so the scatter has to cope with the huge coordinates and
  // malformed entries as well as the painter.
  t.build(lv);
  ASSERT_TRUE(t._vp);
  // The canvas keeps its full size whatever the record holds.
  EXPECT_EQ(t._vp->rgba.size(), 2064u * 1490u * 4u);
  // The one sane point still has its road through it.
  expect_near(pixel(t, 1032, 746), over(c255(t.theme->road), t.theme->road_in, 0.8f), 2.0f, "road through (512, 384)");
}
