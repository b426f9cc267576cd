// Data validation: the shipped catalogue and levels pass, and each kind of fault is named with its file and key.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <sys/wait.h>

#include "game/data/validate.h"
#include "test_support.h"

using namespace pw;
namespace fs = std::filesystem;

namespace {
// Checks the data validator from both sides: the shipped data must give an empty report, and data
// broken on purpose must give a report naming the file and key at fault. The faults are first made
// in memory, on the shared catalogue and its level cache, which must be put back afterwards
// because other tests use the same objects. The last test runs the real program on a small pack on
// disk and reads its output and exit code. The helper below turns a report into one text, a
// problem per line, for searching and for failure messages.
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
  // A copy, not a reference: the loop below overwrites the cache entry that level(1) returns.
  const json lv1 = db.level(1);
  const json towers = db.towers, enemies = db.enemies, levels = db.levels;
  // The first road's centre lane and its first point inside the field.
  auto centre_inside = [](const json& lv) {
    // Index 0 is the road and 1 its centre lane. Points near or beyond the field's border are
    // passed over, so a spot moved there lies on the road without also leaving the field.
    for (const json& p : lv["paths"][0][1])
      if (p[0].get<double>() > 100 && p[0].get<double>() < 900 && p[1].get<double>() > 100 && p[1].get<double>() < 700)
        return p;
    return lv["paths"][0][1][0];
  };
  struct Case {
    const char* name;
    std::function<void(json& lv)> edit;
    // Only a part of the report is matched, so an edit may cause further problems and the case
    // still holds.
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
         // Same height and only 20 map pixels apart. The report is filed under the later spot, 3,
         // and names the earlier one, 2.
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
         // Replaces the whole list, so the bad ally has index 0 whatever the level held before.
         lv["allies"] = json::array({json{{"type", "ghost"}, {"x", 0}, {"y", 0}}});
       },
       "data/levels/level01.json: level.allies[0].type: unknown soldier id \"ghost\""},
      {"summary disagrees", [](json& lv) { lv["cash"] = 1; }, "data/levels.json: levels[0].cash: says"},
      {"walked sub-lane of one point", [](json& lv) { lv["paths"][0][0] = json::array({lv["paths"][0][0][0]}); },
       "data/levels/level01.json: level.paths[0][0]: a walked sub-lane needs two or more points"},
      {"gate beyond a 4:3 screen",
       [](json& lv) {
         // Three points are added to the end of the lane. The gate is reported at the first of
         // them, (1060, 380), and not at the lane's last point.
         json& c = lv["paths"][0][1];
         c.push_back(json::array({1060.0, 380.0}));
         c.push_back(json::array({1100.0, 380.0}));
         c.push_back(json::array({1200.0, 380.0}));
       },
       "data/levels/level01.json: level.paths[0]: the exit gate at (1060.0, 380.0) is outside the view at 4:3"},
      {"spot under the plate",
       [](json& lv) {
         // The message gives the spot twice: by its index, 0, and by its own label, "1".
         lv["holders"][0]["x"] = 150.0;
         lv["holders"][0]["y"] = 700.0;
       },
       "data/levels/level01.json: level.holders[0]: the build spot \"1\" at (150.0, 700.0) lies under the HUD's lives "
       "and gold plate at 16:9"},
      {"rally point under the spells",
       [](json& lv) {
         // Only the rally point moves, so the key ends in .rx although the message speaks of the
         // build spot too.
         lv["holders"][1]["rx"] = 250.0;
         lv["holders"][1]["ry"] = 60.0;
       },
       "data/levels/level01.json: level.holders[1].rx: the rally point (250.0, 60.0) of the build spot \"2\""},
      {"exit under the bonus gold",
       [](json& lv) {
         lv["exits"][0] = json{{"x", 950.0}, {"y", 40.0}};
       },
       "data/levels/level01.json: level.exits[0]: the exit at (950.0, 40.0) lies under the HUD's bonus gold button at "
       "4:3"},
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
    // Each case edits a fresh copy, so faults do not pile up from one case to the next.
    json lv = lv1;
    c.edit(lv);
    // The edited level takes the cache entry of level 1, so validation meets it without a file
    // being changed.
    db._level_cache[1] = lv;
    std::string all = joined(validate_data(db));
    EXPECT_NE(all.find(c.want), std::string::npos) << c.name << ":\n" << all;
  }
  // Must come before the catalogue checks, or the last case's zero interval would stay in the
  // level.
  db._level_cache[1] = lv1;

  // Catalogue records that name other records.
  db.towers["archer_1"]["next"].push_back("archer_9");
  // Together with the added tower id this makes two faults in two files. Both are looked for in
  // one report, so validation has to carry on after the first.
  db.enemies["brood"]["eggs"]["spawn"] = "egg";
  std::string all = joined(validate_data(db));
  EXPECT_NE(all.find("data/towers.json: towers.archer_1.next[1]: unknown tower id \"archer_9\""), std::string::npos)
      << all;
  EXPECT_NE(all.find("data/enemies.json: enemies.brood.eggs.spawn: unknown enemy id \"egg\""), std::string::npos)
      << all;
  db.towers = towers;
  db.enemies = enemies;
  db.levels = levels;
  // Shows that the restore is complete and later tests get a catalogue without faults.
  EXPECT_TRUE(validate_data(db).empty());
}

// --validate over a small data pack (the shipped catalogue with the fixture's two levels): a spot under the lives
// and gold plate, and a road whose gate and exit lie under the pause and speed buttons; exit 1, each named.
TEST(DataValidation, CommandLineNamesWhatLiesUnderTheHud) {
  pwtest::TempDir dir("hudpack");
  pwtest::copy_data(dir.path);
  // The copied levels go first, so the pack ends up with the fixture's levels only and the problem
  // count at the end stays exact.
  fs::remove_all(dir.path / "data" / "levels");
  fs::copy(fs::path(PW_TEST_FIXTURES) / "hud_pack", dir.path,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::string out;
  // Error output is thrown away, so the problems have to arrive on standard output.
  FILE* p = popen((std::string(PW_SIM_BIN) + " --validate --data-dir=" + dir.str() + " 2>/dev/null").c_str(), "r");
  ASSERT_TRUE(p);
  char buf[4096];
  // Reads until the pipe is empty before closing it, so a long report cannot leave the program
  // stuck on a full pipe. The buffer has no end mark, hence the explicit length.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = pclose(p);
  // The exit code has a meaning only if the process ended normally, so that is settled first.
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1) << out;
  // The fragments end in a newline, so each message must also finish as written; the closing count
  // matches the three problems named above it.
  for (const char* want :
       {"data/levels/level01.json: level.holders[0]: the build spot \"under_plate\" at (150.0, 720.0) lies under "
        "the HUD's lives and gold plate at 16:9\n",
        "data/levels/level02.json: level.paths[0]: the exit gate at (914.5, 659.2) lies under the HUD's pause and "
        "speed buttons at 4:3\n",
        "data/levels/level02.json: level.exits[0]: the exit at (940.0, 690.0) lies under the HUD's pause and speed "
        "buttons at 4:3\n",
        "3 problem(s)\n"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}
