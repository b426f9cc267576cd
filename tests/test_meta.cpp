// Progress record: defaults, unlocking, buying order, reset, records, difficulty factors, damaged saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/save_store.h"
#include "game/data/meta.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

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

TEST(SaveStore, DamagedFilesAreKeptAsideNeverOverwritten) {
  TempDir dir("save");
  std::string path = dir.str() + "/save.json";
  struct Case {
    const char* text;
    bool parses;
  } cases[] = {{"{not json", false},
               {"[1,2]", false},
               {R"({"meta": {"stars": [1]}})", true},
               {R"({"meta": {"ups": "a1"}})", true},
               {R"({"meta": {"speed": "fast"}})", true}};
  for (auto& c : cases) {
    for (auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
    write_text(path, c.text);
    SaveStore s;
    EXPECT_EQ(s.load(path), c.parses) << c.text;
    Meta::get().setup(s);
    EXPECT_EQ(Meta::get().total_stars(), 0);
    int aside = 0;
    for (auto& e : fs::directory_iterator(dir.path))
      if (e.path().filename().string().rfind("save.json.corrupt-", 0) == 0) {
        aside++;
        std::ifstream in(e.path());
        std::string kept((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(kept, c.text);
      }
    EXPECT_EQ(aside, 1) << c.text;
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
