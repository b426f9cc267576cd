// Catalogue: the world frame, names, the level cache, and clear messages for bad data.
#include <gtest/gtest.h>

#include "engine/kit/language.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

// Tests the catalogue object: its conversion between map pixels and world units, its choice of
// names by language, its level cache, its lenient readers and its error messages. The catalogue,
// the current language and the data folder override are shared by the process, so a test that
// changes one sets it back at its end. The tests of bad data work on a temporary copy of the data,
// point the override at it and expect load() to return false with a message.
TEST(WorldFrame, ConversionsRoundTrip) {
  Vec3 o = DB::px_to_world(512, 384);
  EXPECT_FLOAT_EQ(o.x, 0.0f);
  EXPECT_FLOAT_EQ(o.z, 0.0f);
  // 32 pixels to the right of the centre make 1 unit of x. Downwards it takes 22.4 pixels, 406.4 -
  // 384, and z runs the other way, so the result is -1.
  Vec3 p = DB::px_to_world(544, 406.4);
  EXPECT_NEAR(p.x, 1.0, 1e-6);
  EXPECT_NEAR(p.y, 0.0, 1e-6);
  EXPECT_NEAR(p.z, -1.0, 1e-6);
  // Both corners of the field and a point outside it: the conversion must not clamp.
  for (auto [x, y] : {std::pair{0.0, 0.0}, {1024.0, 768.0}, {-300.5, 900.25}}) {
    Vec2 back = DB::world_to_px(DB::px_to_world(x, y));
    EXPECT_NEAR(back.x, x, 1e-3);
    EXPECT_NEAR(back.y, y, 1e-3);
  }
  // Lengths use the horizontal scale, 32 pixels to a unit.
  EXPECT_EQ(DB::r(32), 1.0);
  EXPECT_EQ(DB::r(0), 0.0);
}

TEST(Names, FallBackToEnglishThenQuestionMark) {
  DB& db = DB::get();
  Language::get().set_current("vi");
  EXPECT_EQ(db.name_of(json::object()), "?");
  // A name in some third language is not borrowed: with neither Vietnamese nor English there is
  // only the question mark.
  EXPECT_EQ(db.name_of(json{{"name", {{"fr", "Tour"}}}}), "?");
  EXPECT_EQ(db.name_of(json{{"name", {{"en", "Tower"}}}}), "Tower");
  EXPECT_EQ(db.name_of(json{{"name", {{"en", "Tower"}, {"vi", "Tháp"}}}}), "Tháp");
  Language::get().set_current("en");
  EXPECT_EQ(db.name_of(json{{"name", {{"en", "Tower"}, {"vi", "Tháp"}}}}), "Tower");
}

TEST(Catalogue, ShippedDataLoadsAndLevelsAreCached) {
  load_shipped_data();
  DB& db = DB::get();
  EXPECT_GE(db.level_count(), 2);
  for (const char* id : {"archer_1", "barracks_1", "mage_1", "artillery_1", "musketeer", "ranger", "arcane", "sorcerer",
                         "tesla", "bertha", "paladin", "barbarian"})
    EXPECT_TRUE(db.towers.contains(id)) << id;
  // Taken before the first call, so that call too must be served from the cache, not just the
  // second.
  int reads = db.level_reads;
  const json& a = db.level(1);
  const json& b = db.level(1);
  EXPECT_EQ(&a, &b);  // the same record, not a copy
  EXPECT_EQ(db.level_reads, reads);
  EXPECT_EQ(DB::level_path(1), "data/levels/level01.json");
  // Numbers are padded to two digits, and longer ones are not cut.
  EXPECT_EQ(DB::level_path(12), "data/levels/level12.json");
  EXPECT_EQ(DB::level_path(100), "data/levels/level100.json");
  // Each summary agrees with its level file.
  for (int i = 1; i <= db.level_count(); i++) {
    // Levels are numbered from 1 but the summaries sit in an array from 0, hence i - 1.
    const json& s = db.levels[i - 1];
    const json& lv = db.level(i);
    EXPECT_EQ(jint(s, "groups"), (int)lv["groups"].size()) << i;
    EXPECT_EQ(jint(s, "paths"), (int)lv["paths"].size()) << i;
    EXPECT_EQ(jint(s, "holders"), (int)lv["holders"].size()) << i;
    EXPECT_EQ(jint(s, "cash"), jint(lv, "cash")) << i;
  }
}

TEST(Catalogue, ReadersTruncateWholeNumbersAndUseFallbacks) {
  json d = {{"a", 2.9}, {"b", -2.9}, {"s", "x"}, {"n", 5}};
  EXPECT_EQ(jint(d, "a"), 2);
  // Truncation goes towards zero; rounding down would give -3.
  EXPECT_EQ(jint(d, "b"), -2);
  EXPECT_EQ(jint(d, "missing", 7), 7);
  EXPECT_EQ(jnum(d, "s", 1.5), 1.5);  // not a number: fallback
  EXPECT_EQ(jstr(d, "n"), "5");       // holder ids may be numbers
}

// Each broken catalogue names its file and key path.
TEST(Catalogue, BadDataIsReportedWithFileAndKeyPath) {
  struct Case {
    const char* file;
    // Changes the parsed file in place, before it is written back to the temporary copy.
    std::function<void(json&)> edit;
    const char* expect;
  };
  std::vector<Case> cases = {
      {"towers.json", [](json& j) { j["archer_1"].erase("price"); },
       "data/towers.json: towers.archer_1.price: missing"},
      {"towers.json", [](json& j) { j["archer_1"]["next"] = {"nope"}; }, "towers.archer_1.next[0]: unknown tower id"},
      {"enemies.json", [](json& j) { j["goblin"]["flying"] = "no"; }, "data/enemies.json: enemies.goblin.flying"},
      {"rules.json", [](json& j) { j["difficulty"].erase("normal"); }, "rules.difficulty.normal: missing"},
      {"levels/level01.json", [](json& j) { j["groups"][0]["waves"][0]["spawns"][0]["creep"] = "dragon"; },
       "data/levels/level01.json: level.groups[0].waves[0].spawns[0].creep: unknown enemy id"},
      {"levels/level01.json", [](json& j) { j.erase("cash"); }, "level01.json: level.cash: missing"},
  };
  for (auto& c : cases) {
    // A new copy for every case, so each load meets exactly one fault.
    TempDir dir("data");
    copy_data(dir.path);
    auto p = dir.path / "data" / c.file;
    json j = read_json(p);
    c.edit(j);
    write_text(p, j.dump());
    // From here load() reads the damaged copy, so the files must be written before this call.
    files::set_data_override(dir.str());
    std::string err;
    EXPECT_FALSE(DB::get().load(&err)) << c.file;
    EXPECT_NE(err.find(c.expect), std::string::npos) << err;
  }
  {
    TempDir dir("data");
    copy_data(dir.path);
    // The text stops in the middle of an object. The parse error has to come back as a message
    // with the file's name, not as an exception.
    write_text(dir.path / "data" / "spells.json", "{ \"meteor\": ");
    files::set_data_override(dir.str());
    std::string err;
    EXPECT_FALSE(DB::get().load(&err));
    EXPECT_NE(err.find("data/spells.json: not valid JSON"), std::string::npos) << err;
  }
  {
    TempDir dir("data");
    copy_data(dir.path);
    // A missing file must be told apart from a broken one, as the two messages differ.
    fs::remove(dir.path / "data" / "hero.json");
    files::set_data_override(dir.str());
    std::string err;
    EXPECT_FALSE(DB::get().load(&err));
    EXPECT_NE(err.find("data/hero.json: missing file"), std::string::npos) << err;
  }
  // The failed loads went through the shared catalogue, so the shipped data is loaded again for
  // the tests that follow.
  load_shipped_data();
}
