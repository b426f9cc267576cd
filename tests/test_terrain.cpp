// Terrain: theme choice, the road hash along centre lanes, and road distances.
#include <gtest/gtest.h>

#include "game/view/terrain.h"

using namespace pw;

namespace {
json level_with(json paths) { return json{{"paths", std::move(paths)}}; }
// A lane is an array of [x, y] points, a path is an array of lanes, and level_with takes an array
// of paths, hence the nested arrays in the tests below.
json sub(std::initializer_list<std::pair<double, double>> pts) {
  json s = json::array();
  for (auto [x, y] : pts) s.push_back({x, y});
  return s;
}
}  // namespace

TEST(Terrain, ThemeByNameFallsBackToGrass) {
  struct C {
    json theme;
    const char* want;
  } cases[] = {{"snow", "snow"},  {"ash", "ash"},     {"grass", "grass"},
               {"lava", "grass"}, {nullptr, "grass"}, {7, "grass"}};
  for (auto& c : cases) {
    Terrain t;
    json lv = level_with(json::array());
    // The nullptr case leaves the key out altogether, so it covers a level with no theme, while 7
    // covers a theme of the wrong type.
    if (!c.theme.is_null()) lv["theme"] = c.theme;
    t.build(lv, true);
    ASSERT_NE(t.theme, nullptr);
    EXPECT_EQ(t.theme->name, c.want) << c.theme.dump();
  }
  const Theme& g = Terrain::theme_named("grass");
  EXPECT_EQ(g.big.size(), 7u);
  EXPECT_EQ(g.small.size(), 12u);
  EXPECT_EQ(g.far.size(), 6u);
  EXPECT_EQ(Terrain::theme_named("snow").small[4].first, "un/CommonTree_Dead_Snow_1");
  EXPECT_FLOAT_EQ(Terrain::theme_named("ash").far[2].second, 4.0f);
  Color pad = g.pad;
  EXPECT_NEAR(pad.r, 0xa8 / 255.0, 1e-6);
  EXPECT_NEAR(pad.g, 0x87 / 255.0, 1e-6);
  EXPECT_NEAR(pad.b, 0x5d / 255.0, 1e-6);
}

TEST(Terrain, RoadDistanceMeasuresToSamplesAtTwelveAndAHalf) {
  Terrain t;
  // The 100-long segment is cut into 8 steps of 12.5, with samples at 0, 12.5 and so on up to
  // 87.5.
  t.build(level_with(json::array({json::array({sub({{0, 0}, {100, 0}})})})), true);
  struct C {
    float x, y;
    double want;
  } cases[] = {
      {100, 0, 12.5},                             // the end point is never sampled; the last sample is at 87.5
      {50, 10, 10.0},                             // 50 is a sample
      {56.25, 0, 6.25},                           // midway between samples
      {0, -150, 150.0},         {0, 300, 200.0},  // capped
      {-1, -1, std::sqrt(2.0)},
  };
  for (auto c : cases) EXPECT_NEAR(t.road_dist(Vec2(c.x, c.y)), c.want, 1e-4) << c.x << "," << c.y;
}

TEST(Terrain, SegmentSamplingAndNegativeCells) {
  // Cells are 64 wide and round down, so -1 falls in cell -1; cutting toward zero would merge it
  // with cell 0.
  EXPECT_EQ(RoadMap::cell_of(-1, -1), std::make_pair(-1, -1));
  EXPECT_EQ(RoadMap::cell_of(63.9, 64), std::make_pair(0, 1));
  auto count = [](const Terrain& t) {
    size_t n = 0;
    for (auto& kv : t.roads.cells) n += kv.second.size();
    return n;
  };
  Terrain a, b, one;
  // A length of 23.9 gives one sample and 24 gives two, at 0 and 12: the step from one to two lies
  // at 24.
  a.build(level_with(json::array({json::array({sub({{0, 0}, {23.9, 0}})})})), true);
  b.build(level_with(json::array({json::array({sub({{0, 0}, {24, 0}})})})), true);
  // A lone point forms no segment, so nothing is stored and the distance asked at that very point
  // is the cap of 200.
  one.build(level_with(json::array({json::array({sub({{5, 5}})})})), true);
  EXPECT_EQ(count(a), 1u);
  EXPECT_EQ(count(b), 2u);
  EXPECT_EQ(count(one), 0u);
  EXPECT_NEAR(b.road_dist(Vec2(12, 0)), 0.0, 1e-6);
  EXPECT_DOUBLE_EQ(one.road_dist(Vec2(5, 5)), 200.0);
}

TEST(Terrain, OnlyTheCentreLaneIsHashed) {
  json one_sub = json::array({sub({{0, 0}, {100, 0}})});
  json three = json::array({sub({{0, -100}, {100, -100}}), sub({{0, 0}, {100, 0}}), sub({{0, 100}, {100, 100}})});
  for (const json& path : {one_sub, three}) {
    Terrain t;
    t.build(level_with(json::array({path})), true);
    EXPECT_NEAR(t.road_dist(Vec2(50, 0)), 0.0, 1e-6);
    // This point lies on the third lane, so hashing that lane would give 0; 100 is the distance to
    // the centre lane's sample at (50, 0).
    EXPECT_NEAR(t.road_dist(Vec2(50, 100)), 100.0, 1e-4);
  }
  // Missing or malformed paths give no samples and no crash.
  Terrain t;
  t.build(json{{"paths", json::array({json::array(), "x", json::array({json::array({"a", 1})})})}}, true);
  EXPECT_DOUBLE_EQ(t.road_dist(Vec2(0, 0)), 200.0);
}
