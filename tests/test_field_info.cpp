// Field information: the record of the enemy kinds met, the next-wave preview (a pure read, its content and its
// button), enemy cards (figures against the catalogue and the rules, hover, tap, the first meeting), the boss's
// bar and the armed spell's marks.
#include <gtest/gtest.h>

#include "engine/core/save_store.h"
#include "game/data/meta.h"
#include "game/sim/enemy.h"
#include "game/sim/progress.h"
#include "game/ui/enemy_card.h"
#include "game/view/aim_marks.h"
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
  Meta::get().setup(Kit::get().save());  // not left bound to a store that goes now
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
  Control* first = field_child("WavePreview");
  ASSERT_NE(first, nullptr);
  std::string t = texts(first);
  EXPECT_NE(t.find(DB::get().enemy_name("stingbee")), std::string::npos) << t;
  EXPECT_NE(t.find("(flies)"), std::string::npos) << t;
  EXPECT_EQ(t.find(DB::get().enemy_name("goblin")), std::string::npos) << t;  // the other road's
  EXPECT_FALSE(overlaps(first, road2->position, road2->size));
  EXPECT_TRUE(inside_screen(first, ui->_vp()));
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

  // The boss's group, once its countdown runs, carries the warning.
  for (int i = 0; i < 60 * 20 && b()->next_t <= 0.0; i++) steps(1);
  steps(1);
  ASSERT_FALSE(ui->_wave_btns.empty());
  move_to(centre_px(ui->_wave_btns[0].b.get()));
  steps(1);
  Control* pv = field_child("WavePreview");
  ASSERT_NE(pv, nullptr);
  EXPECT_NE(pv->find_child("BossWarning", true), nullptr);
  EXPECT_NE(texts(pv).find(DB::get().enemy_name("boss_siege")), std::string::npos);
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

TEST_F(WaveInfo, AMouseClickHeldLongStillCalls) {
  Button* bt = ui->_wave_btns.at(0).b.get();
  glm::vec2 at = centre_px(bt);
  send(InputEvent::Type::MOUSE_DOWN, at);
  seconds(0.6);
  EXPECT_NE(field_child("WavePreview"), nullptr);
  send(InputEvent::Type::MOUSE_UP, at);
  steps(1);
  EXPECT_EQ(b()->next_group, 1);
}

TEST(EnemyCard, ArmourAndSpeedWordsHaveOneSetOfThresholds) {
  struct Case {
    double a;
    const char* key;
  } cases[] = {{0.0, "ARMOR_NONE"},    {-0.2, "ARMOR_NONE"},  {0.1, "ARMOR_LOW"},  {0.3, "ARMOR_LOW"},
               {0.35, "ARMOR_MEDIUM"}, {0.6, "ARMOR_MEDIUM"}, {0.7, "ARMOR_HIGH"}, {0.9, "ARMOR_HIGH"},
               {1.0, "ARMOR_IMMUNE"},  {2.0, "ARMOR_IMMUNE"}};
  for (const Case& c : cases) EXPECT_STREQ(armor_grade_key(armor_grade(c.a)), c.key) << c.a;
  EXPECT_STREQ(speed_word_key(22), "SPEED_SLOW");
  EXPECT_STREQ(speed_word_key(30), "SPEED_MEDIUM");
  EXPECT_STREQ(speed_word_key(50), "SPEED_FAST");
}

TEST_F(FieldInfo, CardFiguresAreTheCatalogueAndWhatTheRulesMakeOfIt) {
  const json& cat = DB::get().enemies;
  double speed_f = jnum(DB::get().rules, "enemy_speed_factor", 1.0);
  // At every difficulty, a kind's card holds what an enemy of that kind is given when it spawns.
  for (const char* diff : {"casual", "normal", "veteran"}) {
    json rec = Meta::get().m();
    rec["difficulty"] = diff;
    b()->setup.progress = Progress(rec);
    for (const char* id : {"goblin", "fat_orc", "hex_shaman", "storm_crow", "warlock", "boss_siege", "boss_drake"}) {
      EnemyFigures f = enemy_figures(id, b()->setup.progress);
      Enemy* e = b()->spawn_enemy(id, 0, nullptr);
      ASSERT_NE(e, nullptr);
      SCOPED_TRACE(std::string(id) + " " + diff);
      EXPECT_TRUE(f.known);
      EXPECT_DOUBLE_EQ(f.hp_max, e->hp_max);
      EXPECT_DOUBLE_EQ(f.armor, jnum(cat[id], "armor", 0.0));
      EXPECT_DOUBLE_EQ(f.magic_armor, jnum(cat[id], "magic_armor", 0.0));
      EXPECT_DOUBLE_EQ(f.speed, jnum(cat[id], "speed", 0.0) * speed_f);
      EXPECT_EQ(f.lives, jint(cat[id], "lives", 1));
      EXPECT_EQ(f.flying, jbool(cat[id], "flying", false));
      EXPECT_EQ(f.boss, jbool(cat[id], "boss", false));
      EnemyFigures live = enemy_figures(*e);
      EXPECT_DOUBLE_EQ(live.hp, e->hp);
      EXPECT_DOUBLE_EQ(live.speed, e->speed);
    }
  }
  // A kind's own figure for a difficulty wins over the factor.
  json vet = Meta::get().m();
  vet["difficulty"] = "veteran";
  EXPECT_DOUBLE_EQ(enemy_figures("storm_crow", Progress(vet)).hp_max, cat["storm_crow"]["hp_by_difficulty"][2]);
  EXPECT_DOUBLE_EQ(enemy_figures("goblin", Progress(vet)).hp_max,
                   jnum(cat["goblin"], "hp", 0.0) * Progress::diff_factor_of("veteran", "enemy_hp"));

  // Abilities carry the catalogue's numbers.
  auto has = [](const EnemyFigures& f, const std::string& key, std::vector<std::string> args) {
    for (auto& a : f.abilities)
      if (a.first == key) return a.second == args;
    return false;
  };
  const json& bs = cat["boss_siege"];
  EnemyFigures boss = enemy_figures("boss_siege", Progress::none());
  EXPECT_EQ(boss.abilities.front().first, "AB_BOSS");
  EXPECT_TRUE(has(
      boss, "AB_MISSILE",
      {card_number(bs["missile"]["min"]), card_number(bs["missile"]["max"]), card_number(bs["missile"]["cooldown"])}));
  EXPECT_TRUE(has(boss, "AB_MELEE", {card_number(bs["melee"]["min"]), card_number(bs["melee"]["max"])}));
  EnemyFigures shaman = enemy_figures("hex_shaman", Progress::none());
  const json& hl = cat["hex_shaman"]["heal"];
  EXPECT_TRUE(
      has(shaman, "AB_HEAL", {card_number(hl["count"]), card_number(hl["amount"]), card_number(hl["cooldown"])}));
  EXPECT_TRUE(has(enemy_figures("wolf_small", Progress::none()), "AB_DODGE",
                  {card_number(jnum(cat["wolf_small"], "dodge_melee", 0.0) * 100) + "%"}));
  EXPECT_TRUE(has(enemy_figures("stingbee", Progress::none()), "AB_FLYING", {}));
  // Every ability line has its text in the language tables, with nothing left unfilled.
  for (auto it = cat.begin(); it != cat.end(); ++it)
    for (const std::string& line : ability_lines(enemy_figures(it.key(), Progress::none()))) {
      EXPECT_EQ(line.find("%s"), std::string::npos) << it.key() << ": " << line;
      EXPECT_EQ(line.find("AB_"), std::string::npos) << it.key() << ": " << line;
    }
  // A count before a kind's name: the name stays singular, the noun after it counts.
  auto line_of = [](const char* id, const char* key) {
    EnemyFigures f = enemy_figures(id, Progress::none());
    std::vector<std::string> lines = ability_lines(f);
    for (size_t i = 0; i < f.abilities.size() && i < lines.size(); i++)
      if (f.abilities[i].first == key) return lines[i];
    return std::string();
  };
  EXPECT_EQ(line_of("brood", "AB_EGGS"), "Lays 2 Blobling eggs every 8-12 s");
  EXPECT_EQ(line_of("grave_caller", "AB_SUMMON"), "Summons 3 allies (" + DB::get().enemy_name("wisp") + ") every 10 s");
  EXPECT_FALSE(enemy_figures("no_such_kind", Progress::none()).known);
}

TEST_F(WaveInfo, HoverAndTapOpenAnEnemysCardBesideItAndTheTapStillClosesTheRing) {
  b()->submit({BattleCommand::Kind::STAGE, 0, 1, "enemy", "hex_shaman", Vec3(300.0f, 0.0f, 0.0f)});
  b()->submit({BattleCommand::Kind::STAGE, 0, 0, "running", "", Vec3(0.0f), 0.0});
  Enemy* e = b()->enemies.back().get();
  steps(1);
  auto enemy_px = [&] { return screen_of((e->global_position() + e->head_pos()) * 0.5f); };
  auto card_clear_of_enemy = [&](const Control* card) {
    glm::vec2 p = ui->_to_logical(enemy_px());
    return !(p.x >= card->position.x && p.x <= card->position.x + card->size.x && p.y >= card->position.y &&
             p.y <= card->position.y + card->size.y);
  };
  move_to(enemy_px());
  steps(1);
  Control* card = field_child("EnemyCard");
  ASSERT_NE(card, nullptr);
  EXPECT_NE(texts(card).find(DB::get().enemy_name("hex_shaman")), std::string::npos);
  EXPECT_TRUE(card_clear_of_enemy(card));
  EXPECT_TRUE(inside_screen(card, ui->_vp()));
  // The health shown follows the blows.
  e->take(20.0, "true", nullptr, false);
  steps(1);
  EXPECT_NE(texts(card).find(card_number(std::ceil(e->hp)) + " / " + card_number(std::ceil(e->hp_max))),
            std::string::npos)
      << texts(card);
  move_to({5.0f, ui->_vp().y * UILayer::screen_scale() - 5.0f});
  steps(1);
  EXPECT_EQ(field_child("EnemyCard"), nullptr);

  // A tap with the ring open and the meteor armed falls through to the last case: both go, the card stays.
  tap_spot(0);
  ASSERT_TRUE(ui->_ring);
  press_at(enemy_px());
  steps(1);
  EXPECT_FALSE(ui->_ring);
  EXPECT_TRUE(ui->_mode.empty());
  card = field_child("EnemyCard");
  ASSERT_NE(card, nullptr);
  move_to({5.0f, 5.0f});
  steps(1);
  EXPECT_NE(field_child("EnemyCard"), nullptr);  // pinned: it outlives the hover
  EXPECT_TRUE(card_clear_of_enemy(card));
  tap_map(900, 700);  // nothing there
  steps(1);
  EXPECT_EQ(field_child("EnemyCard"), nullptr);
  press_at(enemy_px());
  steps(1);
  ASSERT_NE(field_child("EnemyCard"), nullptr);
  e->die();
  steps(1);
  EXPECT_EQ(field_child("EnemyCard"), nullptr);  // it goes with its enemy
}

TEST_F(WaveInfo, TheFirstMeetingShowsANewEnemyCardOnceAndABossHasItsBar) {
  b()->spawn_enemy("goblin", 0, nullptr);
  steps(2);
  Control* card = field_child("NewEnemyCard");
  ASSERT_NE(card, nullptr);
  EXPECT_NE(texts(card).find(Language::get().tr("NEW_ENEMY")), std::string::npos);
  EXPECT_EQ(card->mouse_filter, Control::MouseFilter::IGNORE);  // it never takes a press
  seconds(5.0);
  EXPECT_EQ(field_child("NewEnemyCard"), nullptr);
  b()->spawn_enemy("goblin", 0, nullptr);
  steps(1);
  EXPECT_EQ(field_child("NewEnemyCard"), nullptr);

  EXPECT_EQ(hud_child<Control>("BossBar"), nullptr);
  Enemy* boss = b()->spawn_enemy("boss_siege", 0, nullptr);
  steps(1);
  Control* bar = hud_child<Control>("BossBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_NE(texts(bar).find(DB::get().enemy_name("boss_siege")), std::string::npos);
  EXPECT_LT(bar->position.y, 40.0f);
  boss->take(100.0, "true", nullptr, false);
  steps(1);
  auto* hp = dynamic_cast<ProgressBar*>(bar->find_child("Hp", true));
  ASSERT_NE(hp, nullptr);
  EXPECT_NEAR(hp->value, 100.0 * boss->hp / boss->hp_max, 1e-9);
  boss->die();
  steps(1);
  EXPECT_EQ(hud_child<Control>("BossBar"), nullptr);
}

TEST_F(WaveInfo, AnArmedSpellShowsItsDiscUnderThePointerTintedWhereItCannotLand) {
  auto marks = [&]() -> AimMarks* {
    for (auto& c : b()->children())
      if (auto* m = dynamic_cast<AimMarks*>(c.get()); m && !m->is_queued_for_deletion()) return m;
    return nullptr;
  };
  move_to(screen_of_map(300, 384));  // on the road
  steps(1);
  EXPECT_EQ(marks(), nullptr);
  ui->_spell("reinforce");
  steps(1);
  ASSERT_NE(marks(), nullptr);
  EXPECT_TRUE(marks()->ok());
  EXPECT_EQ(marks()->stand_marks(), jint(jget(DB::get().spells, "reinforce"), "count", 0));
  Vec3 g = DB::px_to_world(300, 384);
  EXPECT_NEAR(marks()->position.x, g.x, 0.05);
  EXPECT_NEAR(marks()->position.z, g.z, 0.05);
  move_to(screen_of_map(300, 600));  // off every road
  steps(1);
  EXPECT_FALSE(marks()->ok());
  ui->_spell("meteor");
  steps(1);
  ASSERT_NE(marks(), nullptr);
  EXPECT_TRUE(marks()->ok());
  EXPECT_EQ(marks()->stand_marks(), 0);
  EXPECT_DOUBLE_EQ(marks()->radius(), DB::r(jnum(jget(DB::get().spells, "meteor"), "radius", 0.0)));
  // The corner marks frame the square the rocks land in: twice the spread each way.
  EXPECT_DOUBLE_EQ(marks()->scatter(), DB::r(jnum(jget(DB::get().spells, "meteor"), "spread", 0.0)) * 2.0);
  tap_map(300, 600);  // cast: the marks go
  steps(1);
  EXPECT_EQ(marks(), nullptr);
}
