// Field information: the record of the enemy kinds met.
#include <gtest/gtest.h>

#include "engine/core/save_store.h"
#include "game/data/meta.h"
#include "game/sim/progress.h"
#include "test_support.h"
#include "test_ui_support.h"

using namespace pw;
using namespace pwtest;

TEST(MetRecord, MeetsOnceAndSurvivesASaveAndAnOldSave) {
  TempDir dir{"met"};
  std::string path = dir.str() + "/save.json";
  // A save written before the record existed: nothing met, the rest as it was.
  write_text(path, R"({"meta": {"stars": {"1": 2}, "ups": []}})");
  SaveStore s;
  ASSERT_TRUE(s.load(path));
  Meta::get().setup(s);
  EXPECT_TRUE(Progress(Meta::get().m()).met_enemies.empty());
  EXPECT_TRUE(Progress::meet_in(Meta::get().m(), "goblin"));
  EXPECT_FALSE(Progress::meet_in(Meta::get().m(), "goblin"));
  EXPECT_TRUE(Progress::meet_in(Meta::get().m(), "no_such_kind"));  // kept though the catalogue lacks it
  ASSERT_TRUE(s.save_now());

  SaveStore t;
  ASSERT_TRUE(t.load(path));
  Meta::get().setup(t);
  Progress p(Meta::get().m());
  EXPECT_EQ(p.met_enemies, (std::set<std::string>{"goblin", "no_such_kind"}));
  EXPECT_EQ(Meta::get().stars_of(1), 2);
  // The copy's own record follows what it meets, so a replay written from it carries it.
  EXPECT_TRUE(p.meet("orc"));
  EXPECT_FALSE(p.meet("orc"));
  EXPECT_FALSE(p.meet("goblin"));
  EXPECT_EQ(Progress::met_in(p.record()), (std::set<std::string>{"goblin", "no_such_kind", "orc"}));
}

TEST(MetRecord, AMalformedListReadsAsWhatItHolds) {
  json rec = json::parse(R"({"met_enemies": ["goblin", 3, null, "orc"]})");
  EXPECT_EQ(Progress(rec).met_enemies, (std::set<std::string>{"goblin", "orc"}));
  json bad = json::parse(R"({"met_enemies": "goblin"})");
  EXPECT_TRUE(Progress(bad).met_enemies.empty());
  EXPECT_TRUE(Progress::meet_in(bad, "goblin"));
  EXPECT_EQ(bad["met_enemies"], json::array({"goblin"}));
}

using FieldInfo = UiFixture;

TEST_F(FieldInfo, ABattleRecordsTheKindsItMeetsInTheSavedRecord) {
  EXPECT_TRUE(Progress::met_in(Meta::get().m()).empty());  // the menu's backdrop met nobody
  Kit::get().save().save_now();
  b()->spawn_enemy("goblin", 0, nullptr);
  steps(2);
  EXPECT_EQ(Progress::met_in(Meta::get().m()), (std::set<std::string>{"goblin"}));
  EXPECT_TRUE(Kit::get().save().is_dirty());
}
