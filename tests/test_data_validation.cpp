// Data validation: the shipped catalogue and levels pass, and each kind of fault is named with its file and key.
#include <gtest/gtest.h>

#include <functional>

#include "game/data/validate.h"
#include "test_support.h"

using namespace pw;

namespace {
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (auto& p : v) s += p + "\n";
  return s;
}
}  // namespace

TEST(DataValidation, ShippedDataHasNoProblem) {
  pwtest::load_shipped_data();
  auto problems = validate_data(DB::get());
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST(DataValidation, EachFaultIsReportedWithFileAndKey) {
  pwtest::load_shipped_data();
  DB& db = DB::get();
  const json lv1 = db.level(1);
  const json towers = db.towers, enemies = db.enemies, levels = db.levels;
  // The first road's centre lane and its first point inside the field.
  auto centre_inside = [](const json& lv) {
    for (const json& p : lv["paths"][0][1])
      if (p[0].get<double>() > 100 && p[0].get<double>() < 900 && p[1].get<double>() > 100 && p[1].get<double>() < 700)
        return p;
    return lv["paths"][0][1][0];
  };
  struct Case {
    const char* name;
    std::function<void(json& lv)> edit;
    const char* want;
  } cases[] = {
      {"spot on the road",
       [&](json& lv) {
         auto p = centre_inside(lv);
         lv["holders"][0]["x"] = p[0];
         lv["holders"][0]["y"] = p[1];
       },
       "data/levels/level01.json: level.holders[0]: the spot is"},
      {"rally point off the road",
       [](json& lv) {
         lv["holders"][1]["rx"] = -400.0;
         lv["holders"][1]["ry"] = 1100.0;
       },
       "data/levels/level01.json: level.holders[1].rx: the rally point is 200.0 map pixels off the road"},
      {"overlapping spots",
       [](json& lv) {
         lv["holders"][2]["x"] = lv["holders"][3]["x"].get<double>() + 20;
         lv["holders"][2]["y"] = lv["holders"][3]["y"];
       },
       "data/levels/level01.json: level.holders[3]: overlaps build spot level.holders[2]"},
      {"unknown creep", [](json& lv) { lv["groups"][0]["waves"][0]["spawns"][0]["creep"] = "dragon"; },
       "data/levels/level01.json: level.groups[0].waves[0].spawns[0].creep: unknown enemy id \"dragon\""},
      {"unknown prebuilt tower", [](json& lv) { lv["holders"][0]["prebuilt"] = "catapult"; },
       "data/levels/level01.json: level.holders[0].prebuilt: unknown tower id \"catapult\""},
      {"unknown ally",
       [](json& lv) {
         lv["allies"] = json::array({json{{"type", "ghost"}, {"x", 0}, {"y", 0}}});
       },
       "data/levels/level01.json: level.allies[0].type: unknown soldier id \"ghost\""},
      {"summary disagrees", [](json& lv) { lv["cash"] = 1; }, "data/levels.json: levels[0].cash: says"},
      {"walked sub-lane of one point", [](json& lv) { lv["paths"][0][0] = json::array({lv["paths"][0][0][0]}); },
       "data/levels/level01.json: level.paths[0][0]: a walked sub-lane needs two or more points"},
      {"road stays inside",
       [](json& lv) {
         json& c = lv["paths"][0][1];
         json keep = json::array();
         for (size_t i = 0; i < c.size() / 2 + 1; i++) keep.push_back(c[i]);
         c = keep;
       },
       "data/levels/level01.json: level.paths[0]: the centre lane does not leave the field in its second half"},
      {"flag off its road",
       [](json& lv) {
         lv["flags"][0]["x"] = 512.0;
         lv["flags"][0]["y"] = 2000.0;
       },
       "data/levels/level01.json: level.flags[0]: the flag is"},
      {"flag on no road", [](json& lv) { lv["flags"][0]["path"] = 9; },
       "data/levels/level01.json: level.flags[0].path: no road 9"},
      {"group without interval", [](json& lv) { lv["groups"][1]["interval"] = 0; },
       "data/levels/level01.json: level.groups[1].interval: must be greater than 0"},
  };
  for (const Case& c : cases) {
    json lv = lv1;
    c.edit(lv);
    db._level_cache[1] = lv;
    std::string all = joined(validate_data(db));
    EXPECT_NE(all.find(c.want), std::string::npos) << c.name << ":\n" << all;
  }
  db._level_cache[1] = lv1;

  // Catalogue records that name other records.
  db.towers["archer_1"]["next"].push_back("archer_9");
  db.enemies["brood"]["eggs"]["spawn"] = "egg";
  std::string all = joined(validate_data(db));
  EXPECT_NE(all.find("data/towers.json: towers.archer_1.next[1]: unknown tower id \"archer_9\""), std::string::npos)
      << all;
  EXPECT_NE(all.find("data/enemies.json: enemies.brood.eggs.spawn: unknown enemy id \"egg\""), std::string::npos)
      << all;
  db.towers = towers;
  db.enemies = enemies;
  db.levels = levels;
  EXPECT_TRUE(validate_data(db).empty());
}
