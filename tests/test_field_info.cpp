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

namespace {

// The field fixture with a second road and three groups: merged entries and an alternate on the first road,
// flyers on the second; a boss with an unknown kind and an empty entry next; a road beyond the level's last.
struct WaveInfo : UiFixture {
  void SetUp() override {
    UiFixture::SetUp();
    std::ifstream in(std::string(PW_TEST_FIXTURES) + "/field_info/waves.json");
    DB::get()._level_cache[1] = nlohmann::ordered_json::parse(in);
    main->start_level(1);
    steps(2);
  }
  std::vector<std::string> kinds(int path) const {
    std::vector<std::string> out;
    for (auto& e : b()->next_wave_on(path))
      out.push_back(e.creep + (e.alt.empty() ? "" : "|" + e.alt) + " " + std::to_string(e.count) +
                    (e.flying ? " flies" : "") + (e.boss ? " boss" : ""));
    return out;
  }
  void move_to(glm::vec2 px) { send(InputEvent::Type::MOUSE_MOVE, px); }
  Control* field_child(const std::string& name) const {
    for (auto& c : ui->field->children())
      if (c->name() == name && !c->is_queued_for_deletion()) return dynamic_cast<Control*>(c.get());
    return nullptr;
  }
  static std::string texts(const Node* n) {
    std::string s;
    if (auto* l = dynamic_cast<const Label*>(n)) s += l->text + "\n";
    for (auto& c : n->children()) s += texts(c.get());
    return s;
  }
  static bool overlaps(const Control* a, glm::vec2 p, glm::vec2 sz) {
    return a->position.x < p.x + sz.x && p.x < a->position.x + a->size.x && a->position.y < p.y + sz.y &&
           p.y < a->position.y + a->size.y;
  }
  static bool inside_screen(const Control* c, glm::vec2 vp) {
    return c->position.x >= 0 && c->position.y >= 0 && c->position.x + c->size.x <= vp.x &&
           c->position.y + c->size.y <= vp.y;
  }
};

}  // namespace

TEST_F(WaveInfo, ThePreviewReadsTheNextGroupWithoutDrawingFromAnyGenerator) {
  uint64_t hash = b()->state_hash();
  Rng before = b()->rng;
  EXPECT_EQ(kinds(0), (std::vector<std::string>{"goblin 5", "goblin|fat_orc 4"}));
  EXPECT_EQ(kinds(1), (std::vector<std::string>{"stingbee 2 flies"}));
  EXPECT_EQ(b()->state_hash(), hash);
  EXPECT_EQ(b()->rng.state(), before.state());

  b()->submit({BattleCommand::Kind::CALL_WAVE});
  // The unknown kind and the empty entry send nothing, so they are not shown.
  EXPECT_EQ(kinds(0), (std::vector<std::string>{"boss_siege 1 boss"}));
  EXPECT_TRUE(kinds(1).empty());
  // An early call during the countdown moves the preview on to the group after it; a road beyond the
  // level's last comes along the last one.
  for (int i = 0; i < 60 * 20 && b()->next_t <= 0.0; i++) steps(1);
  ASSERT_GT(b()->next_t, 0.0);
  EXPECT_EQ(kinds(0), (std::vector<std::string>{"boss_siege 1 boss"}));
  b()->submit({BattleCommand::Kind::CALL_WAVE});
  EXPECT_EQ(kinds(1), (std::vector<std::string>{"wolf_small 6"}));
  EXPECT_TRUE(kinds(0).empty());
  for (int i = 0; i < 60 * 20 && b()->next_t <= 0.0; i++) steps(1);
  b()->submit({BattleCommand::Kind::CALL_WAVE});
  EXPECT_EQ(b()->next_group, 3);
  EXPECT_TRUE(kinds(1).empty());  // nothing left to call
}

TEST_F(WaveInfo, HoveringACallShowsItsRoadsWaveBesideItAndAPressStillCalls) {
  ASSERT_EQ(ui->_wave_btns.size(), 2u);
  Button* road2 = ui->_wave_btns[1].b.get();
  move_to(centre_px(road2));
  steps(1);
  Control* pv = field_child("WavePreview");
  ASSERT_NE(pv, nullptr);
  std::string t = texts(pv);
  EXPECT_NE(t.find(DB::get().enemy_name("stingbee")), std::string::npos) << t;
  EXPECT_NE(t.find("(flies)"), std::string::npos) << t;
  EXPECT_EQ(t.find(DB::get().enemy_name("goblin")), std::string::npos) << t;  // the other road's
  EXPECT_FALSE(overlaps(pv, road2->position, road2->size));
  EXPECT_TRUE(inside_screen(pv, ui->_vp()));
  // The button itself is as it was.
  EXPECT_EQ(road2->name(), "WaveCall");
  EXPECT_EQ(road2->custom_minimum_size, ui->_wave_btns[0].b->custom_minimum_size);

  Button* road1 = ui->_wave_btns[0].b.get();
  move_to(centre_px(road1));
  steps(1);
  t = texts(field_child("WavePreview"));
  EXPECT_NE(t.find(Language::get().trf("WAVE_OR", {DB::get().enemy_name("goblin"), DB::get().enemy_name("fat_orc")})),
            std::string::npos)
      << t;
  EXPECT_EQ(t.find("Boss"), std::string::npos);
  click(road1);
  steps(1);
  EXPECT_EQ(b()->next_group, 1);
  EXPECT_EQ(field_child("WavePreview"), nullptr);
}

TEST_F(WaveInfo, ALongPressShowsThePreviewAndItsReleaseCallsNothing) {
  Button* bt = ui->_wave_btns.at(0).b.get();
  glm::vec2 at = centre_px(bt);
  move_to({5, 5});
  send(InputEvent::Type::TOUCH_DOWN, at);
  seconds(0.6);
  ASSERT_NE(field_child("WavePreview"), nullptr);
  send(InputEvent::Type::TOUCH_UP, at);
  steps(1);
  EXPECT_EQ(b()->next_group, 0);
  EXPECT_EQ(field_child("WavePreview"), nullptr);
  // A quick tap still calls.
  send(InputEvent::Type::TOUCH_DOWN, at);
  steps(2);
  send(InputEvent::Type::TOUCH_UP, at);
  steps(1);
  EXPECT_EQ(b()->next_group, 1);
}
