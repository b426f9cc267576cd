// The shop that explains itself and the battle's readability aids: undo after a reset, the upgrade icons and
// state marks, the effect card, counted texts in both languages, merged floating gold and damage numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/kit/language.h"
#include "game/shell/settings.h"
#include "game/view/unit.h"
#include "test_ui_support.h"

using namespace pw;
using namespace pwtest;

namespace {

Control* live(Node* n, const std::string& name) {
  for (auto& c : n->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (c->name() == name)
      if (auto* ctl = dynamic_cast<Control*>(c.get())) return ctl;
    if (Control* f = live(c.get(), name)) return f;
  }
  return nullptr;
}

int count_live(Node* n, const std::string& name) {
  int k = 0;
  for (auto& c : n->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (c->name() == name) k++;
    k += count_live(c.get(), name);
  }
  return k;
}

struct ShopInfo : UiFixture {
  void SetUp() override {
    UiFixture::SetUp();
    Settings::get().reset();
  }
  void TearDown() override {
    Settings::get().reset();
    UiFixture::TearDown();
  }
  Control* find(const std::string& name) const { return live(ui->panel, name); }
  void press(const std::string& name) {
    steps(20);  // pop-ins settle
    Control* c = find(name);
    ASSERT_NE(c, nullptr) << name;
    click(c);
  }
  std::string free_stars() const {
    Control* f = find("FreeStars");
    auto* l = f ? dynamic_cast<Label*>(f->find_child("Text")) : nullptr;
    return l ? l->text : "";
  }
};

TEST_F(ShopInfo, UndoBringsTheResetPurchasesBackExactlyAndExpiresAfterTenSeconds) {
  Meta& meta = Meta::get();
  for (int lv = 1; lv <= 4; lv++) meta.record_level(lv, 3);
  // Bought across classes and out of catalogue order: the list comes back as it was, order and all.
  for (const char* id : {"mage_spell_reach", "archer_eagle_eye", "mage_arcane_shatter", "rain_blazing_skies"})
    ASSERT_TRUE(meta.buy(id)) << id;
  const json before = meta.m()["ups"];
  ui->show_upgrades();
  steps(2);
  const std::string stars_before = free_stars();
  EXPECT_EQ(find("Undo"), nullptr);  // nothing reset yet

  press("Reset");
  EXPECT_TRUE(meta.m()["ups"].empty());  // at once, as before
  EXPECT_EQ(free_stars(), std::to_string(meta.total_stars()));
  ASSERT_NE(find("Undo"), nullptr);
  seconds(9.0);
  ASSERT_NE(find("Undo"), nullptr);
  press("Undo");
  EXPECT_EQ(meta.m()["ups"], before);
  EXPECT_EQ(free_stars(), stars_before);
  EXPECT_EQ(find("Undo"), nullptr);
  EXPECT_FALSE(ui->undo_reset());  // only once

  // Left alone, the offer ends after ten seconds and the reset stands.
  press("Reset");
  seconds(9.5);
  EXPECT_NE(find("Undo"), nullptr);
  seconds(0.7);
  EXPECT_EQ(find("Undo"), nullptr);
  EXPECT_FALSE(ui->undo_reset());
  EXPECT_TRUE(meta.m()["ups"].empty());

  // A purchase after the reset ends the offer: undoing would drop it.
  ASSERT_TRUE(meta.buy("mage_spell_reach"));
  ui->show_upgrades();
  steps(1);
  press("Reset");
  press("Up_archer_eagle_eye");
  press("Buy");
  EXPECT_EQ(find("Undo"), nullptr);
  EXPECT_FALSE(ui->undo_reset());
  EXPECT_EQ(meta.m()["ups"], json::array({"archer_eagle_eye"}));

  // Nothing owned: a reset has nothing to bring back.
  meta.reset_ups();
  ui->show_upgrades();
  steps(1);
  press("Reset");
  EXPECT_EQ(find("Undo"), nullptr);
}

TEST_F(ShopInfo, EveryUpgradeHasItsIconAndEachTileAMarkOfItsState) {
  namespace fs = std::filesystem;
  Meta& meta = Meta::get();
  meta.record_level(1, 3);
  ASSERT_TRUE(meta.buy("archer_eagle_eye"));
  ui->show_upgrades();
  steps(1);
  int n = 0;
  for (const json& cls : DB::get().meta["classes"])
    for (const json& it : cls["items"]) {
      std::string id = it["id"];
      n++;
      EXPECT_TRUE(fs::exists(std::string(PW_SOURCE_DIR) + "/tools/icons/up_" + id + ".svg")) << id;
      EXPECT_TRUE(fs::exists(std::string(PW_SOURCE_DIR) + "/assets/ui/up_" + id + ".png")) << id;
      Control* tile = find("Up_" + id);
      ASSERT_NE(tile, nullptr) << id;
      auto* icon = dynamic_cast<TextureRect*>(live(tile, "Icon"));
      ASSERT_NE(icon, nullptr) << id;
      ASSERT_TRUE(icon->texture) << id;
      EXPECT_GT(icon->texture->width, 0) << id;
      const char* want = meta.has_up(id) ? "MarkOwned" : meta.can_buy(id) ? "MarkBuy" : "MarkLocked";
      auto* mark = dynamic_cast<TextureRect*>(live(tile, want));
      EXPECT_TRUE(mark && mark->texture && mark->texture->width > 0) << id << " " << want;
    }
  EXPECT_EQ(n, 30);
  // The tiles of a class are joined in buying order: a link on every tile but the first.
  const json& items = DB::get().meta["classes"][0]["items"];
  EXPECT_EQ(live(find("Up_" + items[0]["id"].get<std::string>()), "Link"), nullptr);
  for (size_t i = 1; i < items.size(); i++)
    EXPECT_NE(live(find("Up_" + items[i]["id"].get<std::string>()), "Link"), nullptr);
}

TEST_F(ShopInfo, EffectCardOnHoverSitsBesideItsTileInsideTheScreen) {
  Meta& meta = Meta::get();
  meta.record_level(1, 1);
  ui->show_upgrades();
  steps(1);
  for (const char* id : {"archer_eagle_eye", "archer_far_shots", "rain_cataclysm", "reinforcement_level_5"}) {
    Control* tile = find(std::string("Up_") + id);
    ASSERT_NE(tile, nullptr);
    send(InputEvent::Type::MOUSE_MOVE, centre_px(tile));
    steps(2);
    ASSERT_EQ(ui->_up_card_for, id);
    Control* card = find("UpCard");
    ASSERT_NE(card, nullptr) << id;
    ui->layout();
    auto desc = dynamic_cast<Label*>(live(card, "CardDesc"));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->text, jstr(jget(Meta::get().up_item(id), "desc"), "en"));
    glm::vec2 c0 = glm::vec2(card->global_xf() * glm::vec3(0, 0, 1)), c1 = c0 + card->size;
    glm::vec2 t0 = glm::vec2(tile->global_xf() * glm::vec3(0, 0, 1)), t1 = t0 + tile->size;
    glm::vec2 vp = ui->_vp();
    EXPECT_GE(c0.x, 0.0f);
    EXPECT_GE(c0.y, 0.0f);
    EXPECT_LE(c1.x, vp.x);
    EXPECT_LE(c1.y, vp.y);
    bool apart = c1.x <= t0.x || c0.x >= t1.x || c1.y <= t0.y || c0.y >= t1.y;
    EXPECT_TRUE(apart) << id << ": the card covers its own tile";
  }
  // The state in words: one star free, the second item of a class still needs its predecessor.
  auto state = [&](const char* id) {
    ui->_up_card(id);
    return dynamic_cast<Label*>(live(find("UpCard"), "CardState"))->text;
  };
  EXPECT_EQ(state("archer_eagle_eye"), Language::get().trf("UP_BUYABLE", {"1"}));
  EXPECT_EQ(state("archer_piercing"), Language::get().tr("NEED_PREV"));
  EXPECT_EQ(state("rain_cataclysm"), Language::get().tr("NEED_PREV"));
  meta.reset_ups();
  Meta::get().m()["stars"] = json::object();
  ui->show_upgrades();
  steps(1);
  EXPECT_EQ(state("archer_eagle_eye"), "1 more star needed");
  EXPECT_EQ(state("archer_salvage"), Language::get().tr("NEED_PREV"));
  // Moving off the tiles puts a hover card away.
  send(InputEvent::Type::MOUSE_MOVE, centre_px(find("Up_archer_eagle_eye")));
  steps(2);
  send(InputEvent::Type::MOUSE_MOVE, {5.0f, 5.0f});
  steps(2);
  EXPECT_EQ(ui->_up_card_for, "");
  EXPECT_EQ(find("UpCard"), nullptr);
}

TEST(CountedTexts, PluralFormsByLanguageAndNumber) {
  struct Case {
    const char* code;
    const char* fmt;
    std::vector<std::string> args;
    const char* want;
  };
  const Case cases[] = {
      {"en", "%d {road|roads}", {"1"}, "1 road"},
      {"en", "%d {road|roads}", {"2"}, "2 roads"},
      {"en", "%d {road|roads}", {"0"}, "0 roads"},
      {"en", "%d {road|roads}", {"-1"}, "-1 road"},
      {"en", "%d {second|seconds} left", {"1.5"}, "1.5 seconds left"},
      // Each group counts by the nearest number before it; one without a number before takes the next one.
      {"en", "%d {wave|waves} · %d {road|roads}", {"8", "1"}, "8 waves · 1 road"},
      {"en", "{One|Some} left: %d", {"1"}, "One left: 1"},
      {"en", "{One|Some} left: %d", {"7"}, "Some left: 7"},
      {"en", "%s has %d {life|lives}", {"Orc", "1"}, "Orc has 1 life"},
      // A %s filled with a number counts; one filled with a word is passed over.
      {"en", "up to %s {ally|allies} for %s s", {"1", "4"}, "up to 1 ally for 4 s"},
      {"en", "%s %s: %s {egg|eggs}", {"2", "Spider", "3"}, "2 Spider: 3 eggs"},
      {"en", "%s {egg|eggs} of %s", {"1", "Spider"}, "1 egg of Spider"},
      // A number that is not one, or no number at all: the general form.
      {"en", "%d {road|roads}", {"many"}, "many roads"},
      {"en", "{road|roads}", {}, "roads"},
      // Braces without a choice, and unclosed ones, stay as written.
      {"en", "{boss} %d {x", {"2"}, "{boss} 2 {x"},
      {"en", "100%% {of|of} %d", {"1"}, "100% of 1"},
      // Vietnamese has no plural: one form, or the last of several.
      {"vi", "%d {con đường}", {"1"}, "1 {con đường}"},
      {"vi", "%d {đường|đường}", {"1"}, "1 đường"},
      {"vi", "%d {a|b}", {"2"}, "2 b"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_counted(c.fmt, c.args, c.code), c.want) << c.code << " " << c.fmt;
  EXPECT_EQ(plural_form("en", 1, 2), 0u);
  EXPECT_EQ(plural_form("en", 3, 2), 1u);
  EXPECT_EQ(plural_form("en", 1, 1), 0u);
  EXPECT_EQ(plural_form("vi", 1, 2), 1u);
  EXPECT_EQ(plural_form("en", 1, 0), 0u);
}

TEST(CountedTexts, ShippedTextsCountInBothLanguages) {
  Language& l = Language::get();
  struct Case {
    const char* code;
    std::vector<std::string> args;
    const char* want;
  };
  const Case info[] = {
      {"en", {"8", "1", "1", "300"}, "8 waves  ·  1 road  ·  1 build spot  ·  300 gold"},
      {"en", {"1", "2", "12", "300"}, "1 wave  ·  2 roads  ·  12 build spots  ·  300 gold"},
      {"vi", {"8", "1", "1", "300"}, "8 đợt quái  ·  1 con đường  ·  1 chỗ xây  ·  300 vàng"},
      {"vi", {"1", "2", "12", "300"}, "1 đợt quái  ·  2 con đường  ·  12 chỗ xây  ·  300 vàng"},
  };
  for (const Case& c : info) {
    l.set_current(c.code);
    EXPECT_EQ(l.trf("LEVEL_INFO", c.args), c.want) << c.code;
  }
  l.set_current("en");
  EXPECT_NE(l.trf("AD_FAIL", {"1"}).find("1 second "), std::string::npos);
  EXPECT_NE(l.trf("AD_FAIL", {"15"}).find("15 seconds "), std::string::npos);
  EXPECT_EQ(l.trf("UP_NEED_STARS", {"2"}), "2 more stars needed");
  EXPECT_EQ(l.trf("AB_SHIELD", {"1", "3", "10"}), "Shields up to 1 ally against 3 blows every 10 s");
  EXPECT_EQ(l.trf("AB_FREEZE", {"2", "1", "8"}), "Freezes up to 2 towers for 1 s every 8 s");
  // Asked without a number, a counted text shows its general forms and keeps its placeholders.
  EXPECT_EQ(l.tr("LEVEL_INFO"), "%d waves  ·  %d roads  ·  %d build spots  ·  %d gold");
}

TEST_F(ShopInfo, LevelDialogCountsItsRoads) {
  // The dialog of a one-road level and of a two-road level, through the real index.
  const json& levels = DB::get().levels;
  int one = 0, two = 0;
  for (int i = 0; i < (int)levels.size(); i++) {
    int paths = jint(levels[i], "paths");
    if (paths == 1 && !one) one = i + 1;
    if (paths == 2 && !two) two = i + 1;
  }
  ASSERT_TRUE(one && two);
  for (auto [id, want, not_want] : {std::tuple{one, " 1 road ", "1 roads"}, std::tuple{two, " 2 roads ", "2 road "}}) {
    ui->show_level(id);
    auto* info = dynamic_cast<Label*>(find("Info"));
    ASSERT_NE(info, nullptr);
    std::string t = " " + info->text + " ";
    for (char& ch : t)
      if (ch == '\n') ch = ' ';
    EXPECT_NE(t.find(want), std::string::npos) << t;
    EXPECT_EQ(t.find(not_want), std::string::npos) << t;
  }
}

TEST_F(ShopInfo, ReadabilitySettingsAreOffByDefaultAndKept) {
  Settings& s = Settings::get();
  EXPECT_FALSE(s.merge_gold);
  EXPECT_FALSE(s.damage_numbers);
  std::string path = dir.str() + "/settings.json";
  s.load(path);
  EXPECT_FALSE(s.merge_gold);
  s.merge_gold = true;
  s.damage_numbers = true;
  ASSERT_TRUE(s.save());
  s.reset();
  EXPECT_TRUE(s.load(path));
  EXPECT_TRUE(s.merge_gold);
  EXPECT_TRUE(s.damage_numbers);
  // A value of the wrong type falls back alone.
  std::ofstream(path) << R"({"merge_gold": "yes", "damage_numbers": true})";
  EXPECT_FALSE(s.load(path));
  EXPECT_FALSE(s.merge_gold);
  EXPECT_TRUE(s.damage_numbers);
  // Both switches are on the display page and flip the setting.
  s.reset();
  ui->show_settings();
  press("DisplayPage");
  for (const char* row : {"MergeGold", "DamageNumbers"}) {
    Control* r = find(row);
    ASSERT_NE(r, nullptr) << row;
    steps(20);
    click(live(r, "Switch"));
  }
  EXPECT_TRUE(s.merge_gold);
  EXPECT_TRUE(s.damage_numbers);
}

TEST_F(ShopInfo, FloatingGoldMergesOnlyWhenAskedAndOnlyWhatArrivesTogether) {
  Vec3 at = spot(0)->global_position() + Vec3(0, 1, 0);
  auto floats = [&] {
    int n = 0;
    for (auto& c : ui->field->children())
      if (c->name() == "FloatText" && !c->is_queued_for_deletion()) n++;
    return n;
  };
  auto texts = [&] {
    std::vector<std::string> t;
    for (auto& c : ui->field->children())
      if (c->name() == "FloatText" && !c->is_queued_for_deletion()) t.push_back(static_cast<Label*>(c.get())->text);
    return t;
  };
  // Off (the default): every kill its own number, as before.
  ui->float_gold(at, 10);
  ui->float_gold(at, 20);
  EXPECT_EQ(floats(), 2);
  seconds(2.0);
  ASSERT_EQ(floats(), 0);

  Settings::get().merge_gold = true;
  ui->float_gold(at, 10);
  ui->float_gold(at + Vec3(0.5f, 0, 0), 20);  // same frame, nearby
  steps(3);
  ui->float_gold(at, 5);  // a moment later
  EXPECT_EQ(texts(), std::vector<std::string>{"+35"});
  ui->float_gold(at + Vec3(6.0f, 0, 0), 7);  // far off: its own
  EXPECT_EQ(floats(), 2);
  seconds(UI::GOLD_MERGE_SECONDS + 0.1);
  ui->float_gold(at, 4);  // too late to join
  EXPECT_EQ(floats(), 3);
}

TEST_F(ShopInfo, DamageNumbersFollowTheSettingAndSumQuickBlows) {
  BattleEvent hit;
  hit.kind = BattleEvent::Kind::ENEMY_HIT;
  hit.who = 42;
  hit.amount = 12.4;
  hit.at = spot(0)->global_position() + Vec3(0, 1, 0);
  ui->battle_event(hit);
  EXPECT_EQ(count_live(ui->field, "DamageText"), 0);  // off by default
  Settings::get().damage_numbers = true;
  ui->battle_event(hit);
  ui->battle_event(hit);
  BattleEvent other = hit;
  other.who = 43;
  ui->battle_event(other);
  EXPECT_EQ(count_live(ui->field, "DamageText"), 2);
  auto* l = dynamic_cast<Label*>(live(ui->field, "DamageText"));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->text, "24");
}

TEST(HealthStrips, EachStripCarriesItsOwnDarkRimAroundItsColour) {
  // Bunched enemies draw their strips over each other's backings: every strip keeps a dark edge of its own, as
  // tall as the backing, with the colour inset and in front; nothing moves or hides.
  Unit u;
  u.make_bar(0.9);
  ASSERT_TRUE(u.bar_fg && u.bar_fg->mesh);
  const Surface& sf = u.bar_fg->mesh->surfaces.at(0);
  ASSERT_EQ(sf.colors.size(), sf.positions.size());
  Aabb rim, core;
  for (size_t i = 0; i < sf.positions.size(); i++) (sf.colors[i].r < 0.2f ? rim : core).expand(sf.positions[i]);
  ASSERT_TRUE(!rim.empty && !core.empty);
  EXPECT_NEAR(rim.position.x, 0.0f, 1e-6);
  EXPECT_NEAR(rim.size.x, 0.9f, 1e-5);
  EXPECT_NEAR(rim.size.y, 0.17f, 1e-5);  // the backing's height
  EXPECT_GT(core.position.x, rim.position.x);
  EXPECT_LT(core.position.x + core.size.x, rim.position.x + rim.size.x);
  EXPECT_LT(core.size.y, rim.size.y);
  EXPECT_GT(core.position.z, rim.position.z);
  EXPECT_TRUE(dynamic_cast<StandardMaterial*>(u.bar_fg->material_override.get())->vertex_color_use_as_albedo);
}

}  // namespace
