// Hostile packs and saves, one row per class of fault that mutated inputs found: each gives a clear refusal that
// names the file, record and field (start-up and --validate), or a sound run; never a crash, a hang or lost stars.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "app/app.h"
#include "engine/core/save_store.h"
#include "game/data/meta.h"
#include "game/data/validate.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

using Files = std::map<std::string, json>;  // "towers", "enemies", ..., "levels", "level01"

json& level1(Files& f) { return f["level01"]; }

// A copy of the shipped data with some files changed (or replaced by raw text).
struct Pack {
  TempDir dir{"pack"};
  Pack(const std::function<void(Files&)>& edit, const std::map<std::string, std::string>& raw = {}) {
    copy_data(dir.path);
    Files f;
    for (const char* n : {"towers", "soldiers", "enemies", "hero", "meta", "spells", "rules", "levels"})
      f[n] = read_json(dir.path / "data" / (std::string(n) + ".json"));
    f["level01"] = read_json(dir.path / "data/levels/level01.json");
    if (edit) edit(f);
    for (auto& [name, j] : f) write_text(file(name), j.dump());
    for (auto& [name, text] : raw) write_text(file(name), text);
  }
  fs::path file(const std::string& name) const {
    return name.rfind("level", 0) == 0 && name != "levels" ? dir.path / "data/levels" / (name + ".json")
                                                           : dir.path / "data" / (name + ".json");
  }
};

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (auto& p : v) s += p + "\n";
  return s;
}

struct DataCase {
  const char* name;
  std::function<void(Files&)> edit;
  std::map<std::string, std::string> raw;
  bool readable;     // the files parse: --validate can list the problem (exit 1); otherwise the load refuses
  const char* want;  // in the start-up message and in --validate's list
};

}  // namespace

TEST(HostileData, EachClassIsRefusedNamingFileRecordAndField) {
  std::string deep = "{\"x\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
  std::string long_id(3 << 20, 'q');
  DataCase cases[] = {
      {"number beyond a double in a catalogue file",
       {},
       {{"towers", R"({"archer_1": {"price": 1e400}})"}},
       false,
       "data/towers.json: towers.archer_1.price: number out of range (1e400)"},
      {"number beyond a double in a level file",
       [](Files& f) { level1(f)["cash"] = "@"; },
       {},
       false,
       nullptr},  // (filled below)
      {"nested 200000 deep", {}, {{"spells", deep}}, false, "data/spells.json: spells.x"},
      {"meteor count 1e8",
       [](Files& f) { f["spells"]["meteor"]["count"] = 1e8; },
       {},
       true,
       "data/spells.json: spells.meteor.count: is 1e+08"},
      {"reinforcement count 1e8",
       [](Files& f) { f["spells"]["reinforce"]["count"] = 1e8; },
       {},
       true,
       "data/spells.json: spells.reinforce.count: is 1e+08"},
      {"spawn max 1e6 at interval 0",
       [](Files& f) {
         json& s = level1(f)["groups"][0]["waves"][0]["spawns"][0];
         s["max"] = 1000000;
         s["interval"] = 0;
       },
       {},
       true,
       "data/levels/level01.json: level.groups[0].waves[0].spawns[0].max: is 1e+06, at most 200"},
      {"spawn max 5e7",
       [](Files& f) { level1(f)["groups"][0]["waves"][0]["spawns"][0]["max"] = 5e7; },
       {},
       true,
       "level.groups[0].waves[0].spawns[0].max: is 5e+07, at most 10000"},
      {"egg layer with min_cd 0",
       [](Files& f) { f["enemies"]["brood"]["eggs"]["min_cd"] = 0; },
       {},
       true,
       "data/enemies.json: enemies.brood.eggs.min_cd: is 0, must be greater than 0"},
      {"egg layer laying its own kind every 0.01 s",
       [](Files& f) {
         f["enemies"]["brood"]["eggs"]["spawn"] = "brood";
         f["enemies"]["brood"]["eggs"]["min_cd"] = 0.01;
         f["enemies"]["brood"]["eggs"]["max_cd"] = 0.01;
       },
       {},
       true,
       "data/enemies.json: enemies.brood.eggs.spawn: spawns its own kind again without a cap"},
      {"spawn bomb of its own kind through a chain",
       [](Files& f) {
         f["enemies"]["grave_caller"]["spawn_bomb"]["spawn"] = "brood";
         f["enemies"]["brood"]["eggs"]["spawn"] = "grave_caller";
       },
       {},
       true,
       "enemies.brood.eggs.spawn: spawns its own kind again without a cap (brood -> grave_caller -> brood)"},
      {"ability cooldown of 0",
       [](Files& f) { f["enemies"]["warlock"]["summon"]["cooldown"] = 0; },
       {},
       true,
       "data/enemies.json: enemies.warlock.summon.cooldown: is 0"},
      {"road point at 1e9",
       [](Files& f) {
         level1(f)["paths"][0][1][0] = json::array({1e9, 400});
       },
       {},
       true,
       "data/levels/level01.json: level.paths[0][1][0]: the point (1e+09, 400) lies outside the world box"},
      {"5000 stacked build spots",
       [](Files& f) {
         json spot = level1(f)["holders"][0];
         level1(f)["holders"] = json::array();
         for (int i = 0; i < 5000; i++) level1(f)["holders"].push_back(spot);
       },
       {},
       true,
       "data/levels/level01.json: level.holders: holds 5000 entries, at most 100"},
      {"star thresholds out of range",
       [](Files& f) { f["rules"]["stars"]["three"] = 1e308; },
       {},
       true,
       "data/rules.json: rules.stars.three: is 1e+308"},
      {"negative star threshold",
       [](Files& f) { f["rules"]["stars"]["two"] = -5; },
       {},
       true,
       "data/rules.json: rules.stars.two: is -5"},
      {"soldier range 1e308",
       [](Files& f) { f["soldiers"]["knight"]["range"] = 1e308; },
       {},
       true,
       "data/soldiers.json: soldiers.knight.range: is 1e+308"},
      {"hero level stats holding a text",
       [](Files& f) { f["hero"]["levels"]["armor"][3] = "lots"; },
       {},
       true,
       "data/hero.json: hero.levels.armor[3]: expected a number"},
      {"upgrade params that are texts",
       [](Files& f) { f["meta"]["classes"][0]["items"][0]["params"]["range_factor"] = "far"; },
       {},
       true,
       "data/meta.json: meta.classes[0].items[0].params.range_factor: expected a number"},
      {"negative spawn delay",
       [](Files& f) { level1(f)["groups"][0]["waves"][0]["delay"] = -3; },
       {},
       true,
       "level.groups[0].waves[0].delay: is -3, must be at least 0"},
      {"negative spawn interval",
       [](Files& f) { level1(f)["groups"][0]["waves"][0]["spawns"][0]["interval"] = -1; },
       {},
       true,
       "level.groups[0].waves[0].spawns[0].interval: is -1, must be at least 0"},
      {"power counts beyond casts",
       [](Files& f) { f["towers"]["bertha"]["powers"]["cluster"]["fragment_count_inc"] = 1e12; },
       {},
       true,
       "data/towers.json: towers.bertha.powers.cluster.fragment_count_base: with fragment_count_inc gives"},
      {"empty levels index",
       [](Files& f) { f["levels"] = json::array(); },
       {},
       false,
       "data/levels.json: levels: the index lists no level"},
  };
  // The raw text of a level with a number out of range, made from the real file.
  std::string lv_text;
  {
    Pack p([](Files&) {});
    json lv = read_json(p.file("level01"));
    lv["cash"] = "@@";
    lv_text = lv.dump();
    lv_text.replace(lv_text.find("\"@@\""), 4, "-1e400");
  }
  cases[1].raw = {{"level01", lv_text}};
  cases[1].edit = [](Files&) {};
  cases[1].want = "data/levels/level01.json: level.cash: number out of range (-1e400)";

  DB& db = DB::get();
  for (const DataCase& c : cases) {
    Pack pack(c.edit, c.raw);
    files::set_data_override(pack.dir.path.string());
    // Start-up: refused at once with the one line.
    std::string err;
    db.check_bounds_at_load = true;
    EXPECT_FALSE(db.load(&err)) << c.name;
    EXPECT_NE(err.find(c.want), std::string::npos) << c.name << ":\n" << err;
    EXPECT_LT(err.size(), 600u) << c.name;
    // --validate: the load passes what it can read, and the list names the problem in few lines.
    db.check_bounds_at_load = false;
    bool loaded = db.load(&err);
    EXPECT_EQ(loaded, c.readable) << c.name << ": " << err;
    if (loaded) {
      auto t0 = std::chrono::steady_clock::now();
      std::vector<std::string> problems = validate_data(db);
      std::string all = joined(problems);
      EXPECT_NE(all.find(c.want), std::string::npos) << c.name << ":\n" << all.substr(0, 4000);
      EXPECT_LT(problems.size(), 100u) << c.name;
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30)) << c.name;  // a hang guard only
    }
  }
  db.check_bounds_at_load = true;
  // The process does the same: exit 2 with one line on stderr, headless and windowed (nothing is started, nothing
  // saved).
  for (bool windowed : {false, true}) {
    Pack pack([](Files& f) { f["enemies"]["brood"]["eggs"]["min_cd"] = 0; });
    TempDir save("hostile-save");
    testing::internal::CaptureStderr();
    std::vector<std::string> args = {windowed ? "--screenshot=" + save.str() + "/shot.png" : "--headless",
                                     "--quit-after=5", "--data-dir=" + (pack.dir.path).string(),
                                     "--save-dir=" + save.str()};
    int rc = run_app(args);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 2) << windowed;
    EXPECT_NE(out.find("data error: data/enemies.json: enemies.brood.eggs.min_cd"), std::string::npos) << out;
    EXPECT_EQ(out.find("menu ready"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(save.str() + "/save.json")) << windowed;
    EXPECT_FALSE(fs::exists(save.str() + "/shot.png")) << windowed;
  }
  // An unknown id of 3 MB is shown cut, with its length (one of 5 MB makes the file too large to read).
  {
    Pack pack([&](Files& f) { level1(f)["groups"][0]["waves"][0]["spawns"][0]["creep"] = long_id; });
    files::set_data_override(pack.dir.path.string());
    std::string err;
    EXPECT_FALSE(db.load(&err));
    EXPECT_NE(err.find("unknown enemy id \"" + std::string(64, 'q') + "... (3145728 characters)\""), std::string::npos)
        << err.substr(0, 300);
    EXPECT_LT(err.size(), 400u);
  }
  load_shipped_data();
}

TEST(HostileData, DataThatPassesStaysValid) {
  // What the game accepts keeps working: spawn interval and delay 0, max 0 or less, a one-point sub-lane that no
  // enemy walks, a summon of its own kind (its cap ends it).
  Pack pack([](Files& f) {
    json& lv = level1(f);
    json& s = lv["groups"][0]["waves"][0]["spawns"][0];
    s["interval"] = 0;
    s["max"] = 150;
    lv["groups"][0]["waves"][0]["delay"] = 0;
    lv["groups"][0]["waves"][0]["spawns"].push_back(
        json{{"creep", s["creep"]}, {"max", -4}, {"interval", 1}, {"next", 0}, {"sub", 1}, {"fixed", false}});
    f["enemies"]["warlock"]["summon"]["spawn"] = "warlock";
  });
  // A fourth sub-lane of one point on a road whose waves all keep to fixed sub-lanes.
  json lv = read_json(pack.file("level01"));
  for (json& g : lv["groups"])
    for (json& w : g["waves"])
      if (w["path"] == 1)
        for (json& s : w["spawns"]) {
          s["fixed"] = true;
          s["sub"] = 2;
        }
  lv["paths"][0].push_back(json::array({lv["paths"][0][0][0]}));
  write_text(pack.file("level01"), lv.dump());
  files::set_data_override(pack.dir.path.string());
  std::string err;
  DB& db = DB::get();
  EXPECT_TRUE(db.load(&err)) << err;
  EXPECT_EQ(joined(validate_data(db)), "");
  load_shipped_data();
}

TEST(HostileData, SavesKeepTheirProgress) {
  // Classes of the save: a field of the wrong type, star sums past the whole-number range, many star entries,
  // deep nesting in a key nothing reads, each started for real through the game and saved on the way out.
  std::string many = "{";
  for (int i = 1; i <= 60000; i++) many += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\":1";
  many += "}";
  struct Case {
    const char* name;
    std::string meta;   // the "meta" record
    std::string extra;  // another top-level entry
    int stars;
  } cases[] = {
      {"speed that is a text", R"({"stars": {"1": 3, "2": 3, "3": 3, "4": 3}, "speed": "fast", "ups": 7})", "", 12},
      {"stars past the whole numbers", R"({"stars": {"1": 2e9, "2": 2e9}})", "", 2147483647},
      {"60000 star entries", "{\"stars\": " + many + "}", "", 60000},
      {"deep unused key", R"({"stars": {"1": 3}})", std::string(20000, '[') + std::string(20000, ']'), 3},
  };
  for (const Case& c : cases) {
    TempDir save("hostile-save");
    std::string path = save.str() + "/save.json";
    write_text(path, "{\"meta\": " + c.meta + (c.extra.empty() ? "" : ", \"x\": " + c.extra) + "}");
    testing::internal::CaptureStderr();
    int rc = run_app({"--headless", "--quit-after=0.5", "--save-dir=" + save.str()});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0) << c.name << "\n" << err.substr(0, 2000);
    SaveStore s;
    EXPECT_TRUE(s.load(path)) << c.name;
    Meta::get().setup(s);
    EXPECT_EQ(Meta::get().total_stars(), c.stars) << c.name;
    EXPECT_GE(jint(Meta::get().m(), "speed"), 1);
    ASSERT_TRUE(s.save_now()) << c.name;
    EXPECT_LT(fs::file_size(path), 2u * c.meta.size() + 4096) << c.name;  // compact, and nothing deep kept
  }
}
