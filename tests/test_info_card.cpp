// Info cards on the build ring: every number a card prints comes from the catalogue and the upgrades (and agrees
// with the towers and soldiers the battle makes), the options' badges tell every option of a ring apart, and
// hover, long press and the range disc through the real controls.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/ui/ui_layer.h"
#include "engine/ui/widgets.h"
#include "game/sim/progress.h"
#include "game/ui/info_card.h"
#include "game/view/range_disc.h"
#include "test_ui_support.h"

using namespace pw;
using namespace pwtest;

namespace {

using Nums = std::multiset<std::string>;

// Every number printed anywhere on a card ("4–7" gives 4 and 7; "25%" gives 25).
Nums numbers_on(const Control* c) {
  Nums out;
  std::vector<const Node*> todo = {c};
  static const std::regex num(R"(\d+(\.\d+)?)");
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    if (auto* l = dynamic_cast<const Label*>(n))
      for (std::sregex_iterator it(l->text.begin(), l->text.end(), num), end; it != end; ++it) out.insert(it->str());
    for (auto& ch : n->children()) todo.push_back(ch.get());
  }
  return out;
}

Nums nums(std::initializer_list<double> v) {
  Nums out;
  for (double d : v) out.insert(fmt_num(d));
  return out;
}

const json& tower(const std::string& id) { return jget(DB::get().towers, id.c_str()); }
const json& power(const std::string& t, const std::string& p) { return jget(jget(tower(t), "powers"), p.c_str()); }
const json& soldier(const std::string& id) { return jget(DB::get().soldiers, id.c_str()); }
double up(const char* id, const char* key) { return jnum(jget(Progress::up_item(id), "params"), key, -1.0); }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

struct InfoCard : UiFixture {
  // Owns these upgrades from now on, in the live record and the battle's copy.
  void own(std::initializer_list<const char*> ids) {
    json& m = Meta::get().m();
    m["ups"] = json::array();
    for (const char* u : ids) m["ups"].push_back(u);
    b()->setup.progress = Progress(m);
  }
  const Progress& pr() const { return b()->setup.progress; }
  Tower* stage(const std::string& tid, const PowerLevels& powers = {}) {
    if (Tower* t = spot(0)->tower.get()) b()->sell(t);
    steps(1);
    Tower* t = b()->_build(spot(0), tid, 0);
    for (auto& [pid, lvl] : powers)
      for (int i = 0; i < lvl; i++) t->buy_power(pid);
    return t;
  }
};

TEST_F(InfoCard, TowerCardNumbersMatchTheCatalogueTheUpgradesAndTheBattle) {
  // The upgrade parameters the cases rely on exist in the shipped catalogue.
  for (auto [id, key] : {std::pair{"archer_eagle_eye", "range_factor"},
                         {"archer_far_shots", "range_factor"},
                         {"mage_empowered_magic", "damage_factor"},
                         {"mage_spell_reach", "range_factor"},
                         {"mage_hermetic_study", "cost_factor"},
                         {"engineer_concentrated_fire", "damage_factor"},
                         {"engineer_field_logistics", "cost_factor"},
                         {"engineer_range_finder", "range_factor"},
                         {"barrack_survival", "health_factor"},
                         {"barrack_better_armor", "armor_increase"},
                         {"barrack_improved_deployment", "rally_range_factor"}})
    ASSERT_GT(up(id, key), 0.0) << id;
  const double soldier_hp = Progress(Meta::get().m()).diff_factor("soldier_hp");

  struct Case {
    std::string tid;
    std::vector<const char*> ups;
    PowerLevels powers;
    std::function<Nums()> want;
  };
  auto dmg = [](const std::string& t, double k) {
    const json& d = jget(tower(t), "dmg");
    return std::pair{jnum(d, "min") * k, jnum(d, "max") * k};
  };
  std::vector<Case> cases = {
      {"archer_1",
       {},
       {},
       [&] {
         auto [lo, hi] = dmg("archer_1", 1.0);
         return nums({jnum(tower("archer_1"), "price"), lo, hi, jnum(tower("archer_1"), "cooldown"),
                      jnum(tower("archer_1"), "range")});
       }},
      {"archer_2",
       {"archer_eagle_eye", "archer_far_shots"},
       {},
       [&] {
         auto [lo, hi] = dmg("archer_2", 1.0);
         double r = jnum(tower("archer_2"), "range") * up("archer_eagle_eye", "range_factor") *
                    up("archer_far_shots", "range_factor");
         return nums({jnum(tower("archer_2"), "price"), lo, hi, jnum(tower("archer_2"), "cooldown"), r});
       }},
      {"mage_3",
       {"mage_empowered_magic", "mage_spell_reach", "mage_hermetic_study"},
       {},
       [&] {
         auto [lo, hi] = dmg("mage_3", up("mage_empowered_magic", "damage_factor"));
         return nums({std::round(jnum(tower("mage_3"), "price") * up("mage_hermetic_study", "cost_factor")), lo, hi,
                      jnum(tower("mage_3"), "cooldown"),
                      jnum(tower("mage_3"), "range") * up("mage_spell_reach", "range_factor")});
       }},
      {"bertha",
       {"engineer_concentrated_fire", "engineer_field_logistics", "engineer_range_finder"},
       {},
       [&] {
         auto [lo, hi] = dmg("bertha", up("engineer_concentrated_fire", "damage_factor"));
         return nums({std::round(jnum(tower("bertha"), "price") * up("engineer_field_logistics", "cost_factor")), lo,
                      hi, jnum(tower("bertha"), "cooldown"),
                      jnum(tower("bertha"), "range") * up("engineer_range_finder", "range_factor"),
                      jnum(jget(tower("bertha"), "dmg"), "radius")});
       }},
      {"tesla",
       {},
       {{"bolt", 2}},
       [&] {
         auto [lo, hi] = dmg("tesla", 1.0);
         // Jumps after the first strike, by the bolt level.
         return nums({jnum(tower("tesla"), "price"), lo, hi, jnum(tower("tesla"), "cooldown"),
                      jnum(tower("tesla"), "range"), jtrunc(jget(tower("tesla"), "bounces")[2]) + 1.0});
       }},
      {"paladin",
       {"barrack_survival", "barrack_better_armor", "barrack_improved_deployment"},
       {{"shield", 1}},
       [&] {
         const json& s = soldier("paladin");
         double hp = jnum(s, "hp") * soldier_hp * up("barrack_survival", "health_factor");
         double armor = jnum(s, "armor") + up("barrack_better_armor", "armor_increase") + jnum(s, "armor_inc");
         return nums({jnum(tower("paladin"), "price"), jnum(tower("paladin"), "soldiers"), hp, armor * 100.0,
                      jnum(s, "dmg_min"), jnum(s, "dmg_max"), jnum(s, "cooldown"),
                      jnum(tower("paladin"), "rally_range") * up("barrack_improved_deployment", "rally_range_factor")});
       }},
      {"barbarian",
       {},
       {{"dual", 2}},
       [&] {
         const json& s = soldier("barbarian");
         return nums({jnum(tower("barbarian"), "price"), jnum(tower("barbarian"), "soldiers"),
                      jnum(s, "hp") * soldier_hp, jnum(s, "armor") * 100.0, jnum(s, "dmg_min") + 20,
                      jnum(s, "dmg_max") + 20, jnum(s, "cooldown"), jnum(tower("barbarian"), "rally_range")});
       }},
  };
  for (const Case& c : cases) {
    json& m = Meta::get().m();
    m["ups"] = json::array();
    for (const char* u : c.ups) m["ups"].push_back(u);
    b()->setup.progress = Progress(m);
    Tower* t = stage(c.tid, c.powers);
    TowerFigures f = tower_figures(c.tid, pr(), t->powers);
    // The figures are the battle's own.
    EXPECT_EQ(f.price, b()->price_of(c.tid)) << c.tid;
    EXPECT_NEAR(f.range_px, t->range_px, 1e-9) << c.tid;
    if (!t->soldiers.empty()) {
      Soldier* s = t->soldiers[0].get();
      EXPECT_NEAR(f.soldier.hp, s->hp_max, 1e-9) << c.tid;
      EXPECT_NEAR(f.soldier.armor, s->armor, 1e-9) << c.tid;
      EXPECT_NEAR(f.soldier.dmg_min, s->dmg_min, 1e-9) << c.tid;
      EXPECT_EQ(f.soldier.count, (int)t->soldiers.size()) << c.tid;
      EXPECT_NEAR(f.rally_px, UI::_rally_range(t) * DB::PX, 1e-9) << c.tid;
    }
    auto card = tower_card(f, nullptr, nullptr, nullptr);
    EXPECT_EQ(numbers_on(card.get()), c.want()) << c.tid;
  }
}

TEST_F(InfoCard, PowerCardsShowTheCurrentAndTheNextLevelWithTheCatalogueNumbers) {
  const double soldier_hp = Progress(Meta::get().m()).diff_factor("soldier_hp");
  struct Case {
    std::string tid, pid;
    std::vector<const char*> ups;
    int level;
    std::function<Nums()> want;
  };
  auto price = [](const std::string& t, const std::string& p, int lvl, double k = 1.0) {
    return std::round((jnum(power(t, p), "price_base") + jnum(power(t, p), "price_inc") * lvl) * k);
  };
  std::vector<Case> cases = {
      {"ranger",
       "poison",
       {},
       0,
       [&] {
         const json& p = power("ranger", "poison");
         // Level 0/3, nothing now; at level 1: dps and duration; the price.
         return nums({0, 3, 1, jnum(p, "dps_per_level"), jnum(p, "duration"), price("ranger", "poison", 0)});
       }},
      {"ranger",
       "poison",
       {},
       2,
       [&] {
         const json& p = power("ranger", "poison");
         double d = jnum(p, "dps_per_level");
         return nums({2, 3, d * 2, jnum(p, "duration"), 3, d * 3, jnum(p, "duration"), price("ranger", "poison", 2)});
       }},
      {"bertha",
       "missile",
       {"engineer_industrialization", "engineer_range_finder"},
       1,
       [&] {
         const json& p = power("bertha", "missile");
         double reach = jnum(tower("bertha"), "range") * up("engineer_range_finder", "range_factor");
         double inc = jnum(p, "damage_inc");
         return nums({1, 3, jnum(p, "cooldown"), jnum(p, "dmg_min"), jnum(p, "dmg_max"), reach, 2, jnum(p, "cooldown"),
                      jnum(p, "dmg_min") + inc, jnum(p, "dmg_max") + inc, reach * (1 + jnum(p, "range_inc_factor")),
                      price("bertha", "missile", 1, up("engineer_industrialization", "cost_factor"))});
       }},
      {"tesla",
       "bolt",
       {},
       3,
       [&] {
         // The highest level: what it does now, no next level and no price.
         return nums({3, 3, jtrunc(jget(tower("tesla"), "bounces")[3]) + 1.0});
       }},
      {"sorcerer",
       "elemental",
       {"barrack_survival"},
       1,
       [&] {
         const json& g = soldier("elemental");
         double hp = jnum(g, "hp") * soldier_hp * up("barrack_survival", "health_factor");
         return nums({1, 3, hp, jnum(g, "dmg_min"), jnum(g, "dmg_max"), jnum(g, "armor") * 100, 2,
                      hp + jnum(g, "hp_inc"), jnum(g, "dmg_min") + jnum(g, "dmg_inc"),
                      jnum(g, "dmg_max") + jnum(g, "dmg_inc"), (jnum(g, "armor") + jnum(g, "armor_inc")) * 100,
                      price("sorcerer", "elemental", 1)});
       }},
  };
  for (const Case& c : cases) {
    own({});
    json& m = Meta::get().m();
    for (const char* u : c.ups) m["ups"].push_back(u);
    b()->setup.progress = Progress(m);
    Tower* t = stage(c.tid, {{c.pid, c.level}});
    PowerFigures f = power_figures(c.tid, c.pid, pr(), t->powers);
    EXPECT_EQ(f.level, c.level);
    EXPECT_EQ(f.price, c.level < f.max ? t->power_price(c.pid) : -1) << c.pid;
    if (c.pid == "elemental") {
      ASSERT_EQ(t->soldiers.size(), 1u);
      EXPECT_EQ(f.now.at(0), fmt_num(t->soldiers[0]->hp_max));  // the golem the battle made
    }
    auto card = power_card(f, nullptr, nullptr, nullptr);
    EXPECT_EQ(numbers_on(card.get()), c.want()) << c.tid << " " << c.pid << " " << c.level;
  }
  // Both languages print the same numbers.
  Language::get().set_current("vi");
  PowerFigures f = power_figures("ranger", "thorn", pr(), {{"thorn", 1}});
  Nums vi = numbers_on(power_card(f, nullptr, nullptr, nullptr).get());
  Language::get().set_current("en");
  EXPECT_EQ(vi, numbers_on(power_card(f, nullptr, nullptr, nullptr).get()));
}

TEST_F(InfoCard, NoTwoOptionsOfAnyRingLookAlikeAndTheRecordsKeepTheirIconsAndTexts) {
  b()->gold = 100000;
  std::set<std::string> badges;
  std::map<std::string, std::string> png_of;
  auto check = [&](const std::string& what, const std::vector<UI::Option>& opts) {
    std::set<std::string> looks, own;
    for (const UI::Option& o : opts) {
      EXPECT_TRUE(looks.insert(o.icon + "+" + o.badge).second) << what << ": " << o.text;
      if (o.badge.empty()) continue;
      EXPECT_TRUE(own.insert(o.badge).second) << what << ": " << o.badge;
      badges.insert(o.badge);
    }
  };
  check("empty spot", ui->_ring_options(spot(0)));
  for (auto it = DB::get().towers.begin(); it != DB::get().towers.end(); ++it) {
    const std::string tid = it.key();
    Tower* t = stage(tid);
    std::vector<UI::Option> opts = ui->_ring_options(spot(0));
    check(tid, opts);
    // The records as before: upgrades with the family icon and the name, powers with the star, name and marks,
    // the rally flag for barracks, the sale with the coin.
    size_t i = 0;
    for (const json& n : jget(t->d, "next")) {
      std::string id = n.get<std::string>();
      ASSERT_LT(i, opts.size());
      EXPECT_EQ(opts[i].icon, "ic_" + jstr(tower(id), "family"));
      EXPECT_EQ(opts[i].text, DB::get().tower_name(id));
      EXPECT_EQ(opts[i].badge, jget(tower(id), "powers").empty() ? "" : "bd_" + id);
      i++;
    }
    const json& pw = jget(t->d, "powers");
    for (auto p = pw.begin(); p != pw.end(); ++p, ++i) {
      ASSERT_LT(i, opts.size());
      EXPECT_EQ(opts[i].icon, "ic_power");
      std::string dots;
      for (int k = 0; k < jint(p.value(), "max"); k++) dots += "\u00b7";
      EXPECT_EQ(opts[i].text, DB::get().name_of(p.value()) + "\u00a0\u00a0" + dots);
      EXPECT_EQ(opts[i].badge, "bd_" + p.key());
    }
    if (t->family == "barracks") {
      ASSERT_LT(i, opts.size());
      EXPECT_EQ(opts[i].icon, "ic_flag");
      EXPECT_EQ(opts[i++].text, Language::get().tr("RALLY"));
    }
    ASSERT_EQ(i + 1, opts.size()) << tid;
    // Its card says what it is good against, in both languages.
    for (const char* lang : {"vi", "en"}) {
      Language::get().set_current(lang);
      auto card = tower_card(tower_figures(tid, pr()), nullptr, nullptr, nullptr);
      auto* good = dynamic_cast<Label*>(card->find_child("GoodAgainst"));
      ASSERT_TRUE(good);
      EXPECT_EQ(good->text.rfind("GOOD_", 0), std::string::npos) << tid << " " << lang;
    }
    EXPECT_EQ(opts[i].icon, "icon_coin");
    EXPECT_EQ(opts[i].text, Language::get().tr("SELL") + " +" + std::to_string(t->refund()));
  }
  // One badge per power and per tower type with powers, each its own picture.
  std::set<std::string> want;
  for (auto it = DB::get().towers.begin(); it != DB::get().towers.end(); ++it) {
    const json& pw = jget(it.value(), "powers");
    if (pw.empty()) continue;
    want.insert("bd_" + it.key());
    for (auto p = pw.begin(); p != pw.end(); ++p) want.insert("bd_" + p.key());
  }
  EXPECT_EQ(badges, want);
  std::map<std::string, std::string> seen;
  for (const std::string& bd : badges) {
    std::string png = slurp(std::string(PW_SOURCE_DIR) + "/assets/ui/" + bd + ".png");
    ASSERT_FALSE(png.empty()) << bd;
    auto [it, fresh] = seen.emplace(png, bd);
    EXPECT_TRUE(fresh) << bd << " looks like " << it->second;
  }
}

TEST_F(InfoCard, HoverAndLongPressOpenACardBesideTheOptionWithItsRangeDisc) {
  struct ScaleBack {
    ~ScaleBack() { UILayer::user_scale = 1.0f; }
  } scale_back;
  // The window sizes, and the smallest window at the largest interface scale.
  struct Size {
    glm::ivec2 vp;
    float scale;
  };
  for (auto [vp, scale] :
       {Size{{1920, 1080}, 1.0f}, Size{{1024, 768}, 1.0f}, Size{{1280, 720}, 1.0f}, Size{{1024, 768}, 1.5f}}) {
    UILayer::user_scale = scale;
    Viewport::main().set_size(vp);
    steps(1);
    glm::vec2 screen = UILayer::logical_size();
    for (int s : {0, 1, 2}) {
      ui->open_ring(spot(s));
      settle();
      for (size_t i = 0; i < ui->_ring_cells.size(); i++) {
        Button* bt = ring_button((int)i);
        send(InputEvent::Type::MOUSE_MOVE, centre_px(bt));
        steps(1);
        Control* card = ui->_ring_card.get();
        ASSERT_TRUE(card) << vp.x << " spot " << s << " option " << i;
        ui->layout();
        glm::vec2 p = card->global_position(), z = p + card->size;
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(z.x, screen.x);
        EXPECT_LE(z.y, screen.y);
        // Clear of the option: its button and its name tag.
        const Control* cell = bt->parent_control();
        glm::vec2 a = cell->global_position(), e = a + cell->size * cell->scale;
        bool apart = z.x <= a.x || e.x <= p.x || z.y <= a.y || e.y <= p.y;
        EXPECT_TRUE(apart) << vp.x << " spot " << s << " option " << i;
        // The disc shows the range of the tower the option would build.
        auto* disc = dynamic_cast<RangeDisc*>(ui->_range_disc.get());
        ASSERT_TRUE(disc);
        std::string tid = UI::FAMILIES()[i] + "_1";
        TowerFigures f = tower_figures(tid, pr());
        EXPECT_NEAR(disc->radius(), DB::r(f.reach_px()), 1e-4) << tid;
        EXPECT_TRUE(disc->fill_material().no_depth_test);  // above the props
        // A type the level locks (artillery here) says so.
        EXPECT_EQ(card->find_child("Note") != nullptr, !b()->can_build(tid)) << tid;
      }
      // Away from the ring: no card, and on an empty spot no disc.
      send(InputEvent::Type::MOUSE_MOVE, {2, 2});
      steps(1);
      EXPECT_FALSE(ui->_ring_card);
      EXPECT_FALSE(ui->_range_disc);
    }
  }
  UILayer::user_scale = 1.0f;
  Viewport::main().set_size({1920, 1080});
  steps(1);

  // A long press on an option the gold cannot pay opens its card; the release buys nothing and the card stays.
  b()->gold = 10;
  ui->open_ring(spot(0));
  settle();
  glm::vec2 at = centre_px(ring_button(2));
  send(InputEvent::Type::TOUCH_DOWN, at);
  send(InputEvent::Type::MOUSE_DOWN, at);
  seconds(0.8);
  ASSERT_TRUE(ui->_ring_card);
  EXPECT_EQ(ui->_ring_card_cell, 2);
  send(InputEvent::Type::TOUCH_UP, at);
  send(InputEvent::Type::MOUSE_UP, at);
  steps(2);
  EXPECT_TRUE(ui->_ring_card);
  EXPECT_FALSE(spot(0)->tower);

  // A long press on one it can pay opens the card without building; a short tap still builds.
  b()->gold = 1000;
  steps(1);
  at = centre_px(ring_button(0));
  send(InputEvent::Type::TOUCH_DOWN, at);
  send(InputEvent::Type::MOUSE_DOWN, at);
  seconds(0.8);
  EXPECT_EQ(ui->_ring_card_cell, 0);
  send(InputEvent::Type::TOUCH_UP, at);
  send(InputEvent::Type::MOUSE_UP, at);
  steps(1);
  EXPECT_FALSE(spot(0)->tower);
  send(InputEvent::Type::TOUCH_DOWN, at);
  send(InputEvent::Type::MOUSE_DOWN, at);
  send(InputEvent::Type::TOUCH_UP, at);
  send(InputEvent::Type::MOUSE_UP, at);
  ASSERT_TRUE(spot(0)->tower);
  steps(1);
  EXPECT_FALSE(ui->_ring_card);

  // A built tower's ring shows its own range disc at once (the range ring stays too); hovering the sale shows
  // its current figures.
  Tower* t = spot(0)->tower.get();
  tap_spot(0);
  ASSERT_TRUE(ui->_range_ring);
  auto* disc = dynamic_cast<RangeDisc*>(ui->_range_disc.get());
  ASSERT_TRUE(disc);
  EXPECT_NEAR(disc->radius(), DB::r(t->range_px), 1e-4);
  // The upgrade's card: the new figures and, under each one that changes, what the tower has now.
  send(InputEvent::Type::MOUSE_MOVE, centre_px(ring_button(0)));
  steps(1);
  ASSERT_TRUE(ui->_ring_card);
  auto dmg = [](const char* id, const char* k) { return jnum(jget(tower(id), "dmg"), k); };
  EXPECT_EQ(numbers_on(ui->_ring_card.get()),
            nums({(double)b()->price_of("archer_2"), dmg("archer_2", "min"), dmg("archer_2", "max"),
                  jnum(tower("archer_2"), "cooldown"), jnum(tower("archer_2"), "range"), dmg("archer_1", "min"),
                  dmg("archer_1", "max"), jnum(tower("archer_1"), "cooldown"), t->range_px}));
  send(InputEvent::Type::MOUSE_MOVE, centre_px(ring_button(1)));
  seconds(1.0);
  ASSERT_TRUE(ui->_ring_card);
  // What it does now, without a price (it is bought).
  EXPECT_EQ(numbers_on(ui->_ring_card.get()),
            nums({jnum(jget(tower("archer_1"), "dmg"), "min"), jnum(jget(tower("archer_1"), "dmg"), "max"),
                  jnum(tower("archer_1"), "cooldown"), t->range_px}));
  // The tooltip still shows the option's text, clear of the card.
  ASSERT_TRUE(ui->_tip->visible);
  ui->layout();
  glm::vec2 p = ui->_ring_card->global_position(), z = p + ui->_ring_card->size;
  glm::vec2 a = ui->_tip->global_position(), e = a + ui->_tip->size;
  EXPECT_TRUE(z.x <= a.x || e.x <= p.x || z.y <= a.y || e.y <= p.y);

  // A power that reaches farther than its tower shows its own reach; the sale, the tower's.
  Tower* mk = stage("musketeer");
  tap_spot(0);
  send(InputEvent::Type::MOUSE_MOVE, centre_px(ring_button(0)));
  steps(1);
  ASSERT_EQ(ui->_ring_card_cell, 0);
  disc = dynamic_cast<RangeDisc*>(ui->_range_disc.get());
  ASSERT_TRUE(disc);
  EXPECT_NEAR(disc->radius(), DB::r(jnum(power("musketeer", "sniper"), "range")), 1e-4);
  send(InputEvent::Type::MOUSE_MOVE, centre_px(ring_button(2)));
  steps(1);
  EXPECT_NEAR(disc->radius(), DB::r(mk->range_px), 1e-4);

  ui->close_ring();
  steps(1);
  EXPECT_FALSE(ui->_ring_card);
  EXPECT_FALSE(ui->_range_disc);
}

TEST(LongPress, AFingerHeldStillIsALongPressWhenSomeoneListensAndItsReleaseIsNoPress) {
  Viewport::main().set_size({1920, 1080});
  SceneTree tree;
  auto* layer = tree.root()->make_child<UILayer>();
  auto* btn = layer->root->make_child<Button>("OK");
  btn->position = {100, 100};
  btn->size = {200, 80};
  int pressed = 0, longs = 0;
  btn->pressed.connect([&] { pressed++; });
  auto send = [&](InputEvent::Type t, glm::vec2 p) {
    InputEvent ev;
    ev.type = t;
    ev.pos = p;
    Viewport::main().input.emit(ev);
  };
  using T = InputEvent::Type;
  // As the window sends them: a finger comes as a touch and as a left press.
  auto hold = [&](bool finger, glm::vec2 down, glm::vec2 up, double secs) {
    if (finger) send(T::TOUCH_DOWN, down);
    send(T::MOUSE_DOWN, down);
    for (int i = 0; i < (int)(secs * 60); i++) {
      if (i == 5 && up != down) send(finger ? T::TOUCH_MOVE : T::MOUSE_MOVE, up);
      tree.step();
    }
    if (finger) send(T::TOUCH_UP, up);
    send(T::MOUSE_UP, up);
  };
  layer->layout();
  hold(true, {150, 140}, {150, 140}, 1.0);  // nobody listens: a slow press is still a press
  EXPECT_EQ(pressed, 1);
  btn->long_pressed.connect([&] { longs++; });
  hold(true, {150, 140}, {150, 140}, 0.3);  // too short
  EXPECT_EQ(longs, 0);
  EXPECT_EQ(pressed, 2);
  hold(true, {150, 140}, {150, 140}, 0.8);  // long: shown, not pressed
  EXPECT_EQ(longs, 1);
  EXPECT_EQ(pressed, 2);
  hold(true, {150, 140}, {190, 140}, 0.8);  // dragged: no long press; released over the button, a press
  EXPECT_EQ(longs, 1);
  EXPECT_EQ(pressed, 3);
  hold(false, {150, 140}, {150, 140}, 0.8);  // the mouse held long: still a click
  EXPECT_EQ(longs, 1);
  EXPECT_EQ(pressed, 4);
  int in = 0, out = 0;
  btn->mouse_entered.connect([&] { in++; });
  btn->mouse_exited.connect([&] { out++; });
  send(T::MOUSE_MOVE, {10, 10});  // leaves the hover of the last click
  send(T::MOUSE_MOVE, {150, 140});
  send(T::MOUSE_MOVE, {160, 140});
  send(T::MOUSE_MOVE, {10, 10});
  EXPECT_EQ(in, 1);
  EXPECT_EQ(out, 2);
}
