// Progress record: defaults, unlocking, buying order, reset, records, difficulty factors; damaged saves and their
// backups, fields of the wrong type, saturating sums.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>

#include "engine/core/save_store.h"
#include "game/data/meta.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

static json read_json_text(const char* text) { return json::parse(text); }

namespace {
// A small catalogue of our own so the rules do not depend on the shipped prices.
struct MetaFixture : ::testing::Test {
  SaveStore store;
  Meta& meta = Meta::get();
  void SetUp() override {
    DB& db = DB::get();
    db.meta = json::parse(R"({"classes": [
      {"id": "archers", "items": [
        {"id": "a1", "price": 1, "params": {"range_factor": 1.1}},
        {"id": "a2", "price": 2, "params": {}}]},
      {"id": "rain", "items": [{"id": "r1", "price": 3}]}]})");
    db.levels = json::array({json::object(), json::object(), json::object(), json::object(), json::object()});
    db.hero = json{{"xp_thresholds", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}}};
    db.rules = json::parse(R"({"difficulty": {"normal": {"enemy_hp": 1.0}, "veteran": {"enemy_hp": 1.5}}})");
    store.data = json::object();
    meta.setup(store);
  }
  void TearDown() override { load_shipped_data(); }
  void give_stars(int level, int n) { meta.m()["stars"][std::to_string(level)] = n; }
};
}  // namespace

TEST_F(MetaFixture, DefaultsLiveInsideTheSaveData) {
  EXPECT_EQ(meta.total_stars(), 0);
  EXPECT_EQ(meta.free_stars(), 0);
  EXPECT_EQ(meta.unlocked_levels(), 1);
  EXPECT_EQ(meta.difficulty(), "normal");
  EXPECT_EQ(jint(meta.m(), "speed"), 1);
  EXPECT_FALSE(store.is_dirty());  // set-up does not mark
  meta.m()["speed"] = 2;
  EXPECT_EQ(store.data["meta"]["speed"], 2);  // no copy in between
}

TEST_F(MetaFixture, TheRecordSurvivesOtherSectionsOfTheSave) {
  // Other screens add sections beside "meta"; the ordered record moves its entries when it grows.
  for (int i = 0; i < 40; i++) store.data["section" + std::to_string(i)] = i;
  meta.m()["speed"] = 2;
  give_stars(1, 3);
  EXPECT_EQ(store.data["meta"]["speed"], 2);
  EXPECT_EQ(meta.total_stars(), 3);
  EXPECT_TRUE(meta.buy("a1"));
  EXPECT_EQ(store.data["meta"]["ups"], json::array({"a1"}));
}

TEST_F(MetaFixture, UnlockingFollowsTheHighestStarredLevel) {
  give_stars(1, 2);
  give_stars(3, 1);
  EXPECT_EQ(meta.unlocked_levels(), 4);
  give_stars(5, 3);
  EXPECT_EQ(meta.unlocked_levels(), 5);
  DB::get().levels = json::array();
  EXPECT_EQ(meta.unlocked_levels(), 0);
}

TEST_F(MetaFixture, UpgradesAreBoughtInOrderWithinAClass) {
  give_stars(1, 3);
  give_stars(2, 3);
  EXPECT_FALSE(meta.can_buy("a2"));  // the first of its class comes first
  EXPECT_TRUE(meta.can_buy("r1"));
  EXPECT_TRUE(meta.buy("a1"));
  EXPECT_TRUE(store.is_dirty());
  EXPECT_FALSE(meta.buy("a1"));  // owned
  EXPECT_TRUE(meta.can_buy("a2"));
  EXPECT_FALSE(meta.can_buy("nope"));
  EXPECT_EQ(meta.free_stars(), 5);
  EXPECT_EQ(meta.class_level("archers"), 1);
  EXPECT_DOUBLE_EQ(meta.up_param("a1", "range_factor", 1.0), 1.1);
  EXPECT_DOUBLE_EQ(meta.up_param("a1", "absent", 0.5), 0.5);
  EXPECT_DOUBLE_EQ(meta.up_param("a2", "range_factor", 1.0), 1.0);  // not owned
  meta.reset_ups();
  EXPECT_EQ(meta.free_stars(), meta.total_stars());
  EXPECT_FALSE(meta.can_buy("a2"));
}

TEST_F(MetaFixture, PricesThatRoseLeaveFreeStarsNegative) {
  give_stars(1, 1);
  ASSERT_TRUE(meta.buy("a1"));
  DB::get().meta["classes"][0]["items"][0]["price"] = 3;
  EXPECT_EQ(meta.free_stars(), -2);
  EXPECT_FALSE(meta.can_buy("r1"));
}

TEST_F(MetaFixture, RecordsKeepTheBestAndCountPlays) {
  int sent = 0;
  int conn = meta.changed.connect([&] { sent++; });
  EXPECT_TRUE(meta.record_level(2, 2));
  EXPECT_FALSE(meta.record_level(2, 2));
  EXPECT_FALSE(meta.record_level(2, 1));
  EXPECT_EQ(meta.stars_of(2), 2);
  EXPECT_TRUE(meta.m()["stars"].contains("2"));  // keyed by decimal text
  EXPECT_EQ(jint(meta.m(), "plays"), 3);
  EXPECT_EQ(sent, 3);
  meta.changed.disconnect(conn);
}

TEST_F(MetaFixture, HeroLevelAndDifficultyFactors) {
  meta.m()["hero_xp"] = 25.7;
  EXPECT_EQ(meta.hero_level(), 3);
  meta.add_hero_xp(10000);
  EXPECT_EQ(meta.hero_level(), 10);
  EXPECT_DOUBLE_EQ(meta.diff_factor("enemy_hp"), 1.0);
  meta.m()["difficulty"] = "veteran";
  EXPECT_DOUBLE_EQ(meta.diff_factor("enemy_hp"), 1.5);
  EXPECT_DOUBLE_EQ(meta.diff_factor("soldier_hp"), 1.0);
  meta.m()["difficulty"] = "nightmare";  // unknown: "normal"
  EXPECT_DOUBLE_EQ(meta.diff_factor("enemy_hp"), 1.0);
}

namespace {
int files_aside(const fs::path& dir, const std::string& name = "save.json") {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(name + ".corrupt-", 0) == 0) n++;
  return n;
}
// One run of the game as far as the save goes: load, set up the record, play, save at the end.
void one_run(
    const std::string& path, const std::function<void()>& play = [] {}) {
  SaveStore s;
  s.load(path);
  Meta::get().setup(s);
  play();
  s.save_if_dirty();
  if (!fs::exists(path)) s.save_now();
}
const char* GOOD = R"({"meta": {"stars": {"1": 3, "2": 3, "3": 3, "4": 3}, "ups": ["a1", "a2"], "hero_xp": 50,
  "difficulty": "veteran", "speed": 2, "plays": 9}})";
}  // namespace

TEST_F(MetaFixture, ADamagedSaveGivesWayToItsNewestGoodBackup) {
  TempDir dir("save");
  std::string path = dir.str() + "/save.json";
  struct Case {
    const char* name;
    const char* main;  // nullptr: no save file
    const char* bak;
    const char* bak2;
    int stars;
  } cases[] = {
      {"truncated save, good backup", R"({"meta": {"stars": {"1": 3)", GOOD, nullptr, 12},
      {"save is not a record", "[1, 2]", GOOD, nullptr, 12},
      {"save and first backup damaged", "{not json", "{\"meta\"", GOOD, 12},
      {"meta is not a record", R"({"meta": 5})", GOOD, nullptr, 12},
      {"save missing, backup kept", nullptr, GOOD, nullptr, 12},
      {"nothing readable", "{", "{", nullptr, 0},
  };
  for (const Case& c : cases) {
    for (auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
    if (c.main) write_text(path, c.main);
    if (c.bak) write_text(SaveStore::backup_path(path, 1), c.bak);
    if (c.bak2) write_text(SaveStore::backup_path(path, 2), c.bak2);
    // Two runs: the first recovers, the second must still find the same progress.
    one_run(path, [&] { EXPECT_EQ(meta.total_stars(), c.stars) << c.name << " (first run)"; });
    one_run(path, [&] {
      EXPECT_EQ(meta.total_stars(), c.stars) << c.name << " (second run)";
      meta.record_level(5, 1);
    });
    one_run(path, [&] { EXPECT_EQ(meta.total_stars(), c.stars + 1) << c.name << " (third run)"; });
    // Every damaged copy is kept aside byte for byte, none is overwritten.
    for (auto& e : fs::directory_iterator(dir.path)) {
      std::string name = e.path().filename().string();
      auto at = name.find(".corrupt-");
      if (at == std::string::npos) continue;
      std::string kept = *files::read_file(e.path().string());
      std::string from = name.substr(0, at);
      const char* want = from == "save.json" ? c.main : from == "save.json.bak" ? c.bak : c.bak2;
      EXPECT_EQ(kept, want ? want : "") << c.name << ": " << name;
    }
    if (c.main && c.stars) EXPECT_EQ(files_aside(dir.path), 1) << c.name;
  }
}

TEST_F(MetaFixture, AFieldOfTheWrongTypeFallsBackAloneAndKeepsTheStars) {
  TempDir dir("save");
  std::string path = dir.str() + "/save.json";
  struct Case {
    const char* field;
    const char* value;
    int stars;    // total after set-up
    int ups;      // entries left in "ups"
    json expect;  // the field's value after set-up
  } cases[] = {
      {"speed", "\"fast\"", 12, 2, 1},
      {"speed", "0", 12, 2, 1},
      {"speed", "-1", 12, 2, 1},
      {"speed", "0.5", 12, 2, 1},
      {"speed", "3", 12, 2, 1},
      {"speed", "1e300", 12, 2, 1},
      {"speed", "1.5", 12, 2, 1.5},  // plays as 1 by truncation, and is left as stored
      {"ups", "7", 12, 0, json::array()},
      {"ups", "[\"a1\", 3, null, \"a2\"]", 12, 2, json::array({"a1", "a2"})},
      {"stars", "{\"1\": 3, \"2\": \"three\", \"3\": 3, \"4\": [3], \"5\": 3}", 9, 2, nullptr},
      {"stars", "[3, 3]", 0, 2, json::object()},
      {"hero_xp", "\"lots\"", 12, 2, 0},
      {"plays", "{}", 12, 2, 0},
      {"difficulty", "3", 12, 2, "normal"},
      {"difficulty", "\"nightmare\"", 12, 2, "nightmare"},  // an unknown text stays and plays as normal
  };
  for (const Case& c : cases) {
    std::string name = std::string(c.field) + "=" + c.value;
    json rec = read_json_text(GOOD);
    std::string text = rec.dump();
    // Put the raw value in place of the field's value.
    json probe = rec;
    probe["meta"][c.field] = "@@";
    text = probe.dump();
    text.replace(text.find("\"@@\""), 4, c.value);
    for (auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
    write_text(path, text);
    SaveStore s;
    EXPECT_TRUE(s.load(path)) << name;
    Meta::get().setup(s);
    EXPECT_EQ(meta.total_stars(), c.stars) << name;
    EXPECT_EQ(meta.m()["ups"].size(), (size_t)c.ups) << name;
    if (!c.expect.is_null()) EXPECT_EQ(meta.m()[c.field], c.expect) << name;
    if (std::string(c.field) != "difficulty") EXPECT_EQ(meta.difficulty(), "veteran") << name;
    if (std::string(c.field) != "hero_xp") EXPECT_EQ(jint(meta.m(), "hero_xp"), 50) << name;
    EXPECT_FALSE(s.is_dirty()) << name;
    EXPECT_EQ(files_aside(dir.path), 0) << name;
  }
}

TEST_F(MetaFixture, StoredValuesStayButSumsSaturateAndUpgradesCountOnce) {
  struct Case {
    json stars, ups;
    int total, spent;
  } cases[] = {
      {{{"1", 2e9}, {"2", 2e9}}, json::array(), INT_MAX, 0},
      {{{"1", -2e9}, {"2", -2e9}}, json::array(), INT_MIN, 0},
      {{{"1", 1e9}, {"2", -1}}, json::array(), 999999999, 0},
      {{{"1", 3}, {"2", 3}}, json::array({"a1", "a1", "a1", "r1", "r1"}), 6, 4},
  };
  for (const Case& c : cases) {
    meta.m()["stars"] = c.stars;
    meta.m()["ups"] = c.ups;
    EXPECT_EQ(meta.total_stars(), c.total) << c.stars.dump();
    EXPECT_EQ(meta.spent_stars(), c.spent) << c.ups.dump();
    EXPECT_EQ(meta.free_stars(), (int)std::clamp((long long)c.total - c.spent, (long long)INT_MIN, (long long)INT_MAX));
    EXPECT_EQ(meta.m()["stars"], c.stars);  // never clamped in the record
  }
  meta.m()["stars"] = {{"1", -2e9}};
  meta.m()["ups"] = json::array({"r1"});
  DB::get().meta["classes"][1]["items"][0]["price"] = 2e9;
  EXPECT_EQ(meta.free_stars(), INT_MIN);
}

TEST_F(MetaFixture, AStarRecordOfManyEntriesLoadsWhole) {
  // Loading used to be quadratic in the number of keys; this size took minutes that way.
  TempDir dir("save");
  std::string path = dir.str() + "/save.json";
  std::string text = "{\"meta\": {\"stars\": {";
  const int n = 200000;
  for (int i = 1; i <= n; i++) text += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\": 1";
  text += ", \"7\": 3}}}";  // a key given twice keeps its last value
  write_text(path, text);
  SaveStore s;
  ASSERT_TRUE(s.load(path));
  Meta::get().setup(s);
  EXPECT_EQ(meta.total_stars(), n + 2);
  EXPECT_EQ(meta.stars_of(7), 3);
  EXPECT_EQ(meta.stars_of(n), 1);
  EXPECT_EQ(meta.m()["stars"].size(), (size_t)n);
}

TEST(SaveStore, BackupsRotateOnlyFromAGoodSave) {
  TempDir dir("save");
  std::string path = dir.str() + "/save.json";
  SaveStore s;
  s.load(path);
  for (int v = 1; v <= 5; v++) {
    s.data["v"] = v;
    ASSERT_TRUE(s.save_now());
  }
  EXPECT_EQ(read_json(path)["v"], 5);
  for (int n = 1; n <= SaveStore::BACKUPS; n++) EXPECT_EQ(read_json(SaveStore::backup_path(path, n))["v"], 5 - n);
  // Written compactly: the size follows the content.
  EXPECT_EQ(*files::read_file(path), "{\"v\":5}\n");

  // Damaged save: the record in use came from the backup; the damaged file never enters the rotation.
  write_text(path, "{\"v\": ");
  SaveStore t;
  EXPECT_FALSE(t.load(path));
  EXPECT_EQ(t.loaded_from(), SaveStore::backup_path(path, 1));
  EXPECT_EQ(t.data["v"], 4);
  t.data["v"] = 6;
  ASSERT_TRUE(t.save_now());
  EXPECT_EQ(read_json(SaveStore::backup_path(path, 1))["v"], 4);  // the good backup stays where it was
  t.data["v"] = 7;
  ASSERT_TRUE(t.save_now());
  EXPECT_EQ(read_json(SaveStore::backup_path(path, 1))["v"], 6);
  EXPECT_EQ(read_json(SaveStore::backup_path(path, 2))["v"], 4);

  // Nothing readable: defaults are written as the save but push no backup out.
  for (int n = 0; n <= SaveStore::BACKUPS; n++) write_text(n ? SaveStore::backup_path(path, n) : path, "{");
  SaveStore u;
  EXPECT_FALSE(u.load(path));
  EXPECT_TRUE(u.loaded_from().empty());
  EXPECT_TRUE(u.data.empty());
  ASSERT_TRUE(u.save_now());
  EXPECT_EQ(files_aside(dir.path, "save.json"), 2);  // this round's and the earlier one
  for (int n = 1; n <= SaveStore::BACKUPS; n++)
    EXPECT_EQ(files_aside(dir.path, "save.json.bak" + (n > 1 ? std::to_string(n) : "")), 1);
}

TEST(SaveStore, HostileSavesAreRefusedWithoutCrashing) {
  TempDir dir("save");
  std::string path = dir.str() + "/save.json";
  std::string deep_unused =
      "{\"meta\": {\"stars\": {\"1\": 3}}, \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  std::string deep_ok =
      "{\"meta\": {\"stars\": {\"1\": 3}}, \"x\": " + std::string(60, '[') + std::string(60, ']') + "}";
  struct Case {
    const char* name;
    std::string text;
    bool kept;
  } cases[] = {
      {"nested 100000 deep in a key nothing reads", deep_unused, true},
      {"nested 60 deep", deep_ok, true},
      {"number beyond a double", "{\"meta\": {\"stars\": {\"1\": 1e400}}}", false},
      {"not UTF-8", "{\"meta\": {\"stars\": {\"1\": 3}}, \"n\": \"\xff\xfe\"}", false},
  };
  for (const Case& c : cases) {
    for (auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
    write_text(SaveStore::backup_path(path, 1), R"({"meta": {"stars": {"1": 2}}})");
    write_text(path, c.text);
    SaveStore s;
    EXPECT_EQ(s.load(path), c.kept) << c.name;
    Meta::get().setup(s);
    EXPECT_EQ(Meta::get().total_stars(), c.kept ? 3 : 2) << c.name;
    ASSERT_TRUE(s.save_now()) << c.name;
    EXPECT_LT(files::read_file(path)->size(), 400u) << c.name;
  }
}

TEST(SaveStore, WritesAreAtomicAndKeepABackup) {
  TempDir dir("save");
  std::string path = dir.str() + "/save.json";
  SaveStore s;
  s.load(path);
  s.data["meta"] = {{"plays", 1}};
  ASSERT_TRUE(s.save_now());
  s.data["meta"]["plays"] = 2;
  ASSERT_TRUE(s.save_now());
  EXPECT_EQ(read_json(path)["meta"]["plays"], 2);
  EXPECT_EQ(read_json(path + ".bak")["meta"]["plays"], 1);
  // A crash mid-write leaves only a stray temporary file beside the good one.
  write_text(dir.path / "save.json.tmp-abc123", "{\"meta\": {\"pl");
  SaveStore again;
  EXPECT_TRUE(again.load(path));
  EXPECT_EQ(again.data["meta"]["plays"], 2);
  // A folder we cannot write into fails loudly and leaves the old file alone.
  SaveStore bad;
  bad.load("/proc/pathwarden-no/save.json");
  EXPECT_FALSE(bad.save_now());
}

// Kill a writer at random moments: the file on disk is always one whole version.
TEST(SaveStore, AKilledWriterNeverLeavesABrokenFile) {
  TempDir dir("save");
  std::string path = dir.str() + "/save.json";
  {
    SaveStore s;
    s.load(path);
    s.data["v"] = 0;
    ASSERT_TRUE(s.save_now());
  }
  std::string filler(200000, 'x');
  for (int round = 0; round < 12; round++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SaveStore s;
      s.load(path);
      for (int i = 1;; i++) {
        s.data["v"] = i;
        s.data["pad"] = filler;
        s.save_now();
      }
    }
    usleep(2000 + 3000 * round);
    kill(pid, SIGKILL);
    int st;
    waitpid(pid, &st, 0);
    auto text = files::read_file(path);
    ASSERT_TRUE(text);
    auto j = json::parse(*text, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << "round " << round;
    EXPECT_TRUE(j.contains("v"));
  }
}
