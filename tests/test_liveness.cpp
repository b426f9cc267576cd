// Every battle whose data passed the checks ends: each shipped level, and packs built to stall a battle (towers
// that deal no damage, enemies immune to it, enemies that dodge every blow and have none of their own, flyers
// only), played by the autopilot headless under a bound of simulated time.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "app/app.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

// One battle on `level`: the first LEVEL line of an autopilot run whose time bound is well beyond any battle (the
// longest shipped win takes under 700 s of battle time; the bound allows about three times that).
std::string first_battle(int level, const std::string& data_dir) {
  TempDir save("live");
  std::vector<std::string> args = {"--headless", "--autotest=1000", "--seed=3", "--level=" + std::to_string(level),
                                   "--save-dir=" + save.str()};
  if (!data_dir.empty()) args.push_back("--data-dir=" + data_dir);
  testing::internal::CaptureStdout();
  int rc = run_app(args);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0) << "level " << level;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("LEVEL ", 0) == 0) return line;
  return "";
}

void expect_ends(int level, const std::string& data_dir, const std::string& pack) {
  std::string line = first_battle(level, data_dir);
  ASSERT_FALSE(line.empty()) << pack << ", level " << level << ": no battle was played";
  EXPECT_EQ(line.find(" limit"), std::string::npos)
      << pack << ", level " << level << " did not end within the run's bound (--autotest=1000): " << line;
}

using Edit = std::function<void(json& enemies, json& towers, std::vector<json>& levels)>;

struct HostilePack {
  TempDir dir{"live-pack"};
  explicit HostilePack(const Edit& edit) {
    copy_data(dir.path);
    json enemies = read_json(dir.path / "data/enemies.json"), towers = read_json(dir.path / "data/towers.json");
    std::vector<json> levels;
    for (int i = 1; i <= 12; i++) levels.push_back(read_json(dir.path / DB::level_path(i)));
    edit(enemies, towers, levels);
    write_text(dir.path / "data/enemies.json", enemies.dump());
    write_text(dir.path / "data/towers.json", towers.dump());
    for (int i = 1; i <= 12; i++) write_text(dir.path / DB::level_path(i), levels[i - 1].dump());
  }
};

}  // namespace

TEST(Liveness, EveryShippedLevelEnds) {
  for (int level = 1; level <= 12; level++) expect_ends(level, "", "shipped data");
}

TEST(Liveness, HostilePacksEnd) {
  struct Row {
    const char* name;
    Edit edit;
    const char* waits_for;  // a stall the battle does not resolve yet: the row is skipped with this note
  } rows[] = {
      {"towers that deal no damage",
       [](json&, json& towers, std::vector<json>&) {
         for (auto& [id, t] : towers.items())
           if (t.contains("dmg")) t["dmg"]["min"] = t["dmg"]["max"] = 0;
       },
       nullptr},
      {"enemies immune to physical and magic damage",
       [](json& enemies, json&, std::vector<json>&) {
         for (auto& [id, e] : enemies.items()) e["armor"] = e["magic_armor"] = 1.0;
       },
       nullptr},
      {"flyers only",
       [](json&, json&, std::vector<json>& levels) {
         for (json& lv : levels)
           for (json& g : lv["groups"])
             for (json& w : g["waves"])
               for (json& s : w["spawns"]) {
                 s["creep"] = "storm_crow";
                 s.erase("alt");
               }
       },
       nullptr},
      {"held enemies that dodge every blow and strike none",
       [](json& enemies, json&, std::vector<json>&) {
         for (auto& [id, e] : enemies.items()) {
           e["dodge_melee"] = 1.0;
           e.erase("melee");
         }
       },
       nullptr},
  };
  for (const Row& row : rows) {
    if (row.waits_for) {
      std::cout << "[ SKIPPED  ] " << row.name << ": waits for " << row.waits_for << "\n";
      continue;
    }
    HostilePack pack(row.edit);
    for (int level : {1, 6, 12}) expect_ends(level, pack.dir.str(), row.name);
  }
}
