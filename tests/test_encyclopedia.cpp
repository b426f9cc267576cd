// The encyclopedia: an entry for every tower and enemy of the catalogue, unmet enemies locked and nameless, the
// screen's way in and out from the world map; and the portrait pass on a real GL context (a picture with a
// see-through background, the same texture from the cache, the disk copy read back, a damaged one redrawn).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/portrait.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/texture.h"
#include "game/ui/ui_encyclopedia.h"
#include "game/view/looks.h"
#include "test_ui_support.h"
#include "test_window.h"

using namespace pw;
using namespace pwtest;

namespace {

std::vector<std::string> keys_of(const json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

bool has_line(const EncyEntry& e, const std::string& text) {
  return std::find(e.lines.begin(), e.lines.end(), text) != e.lines.end();
}

// A live control by name under `root` (rebuilt screens leave their old controls queued until the frame ends).
Control* live(Node* root, const std::string& name) {
  for (auto& c : root->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (c->name() == name)
      if (auto* ctl = dynamic_cast<Control*>(c.get())) return ctl;
    if (Control* f = live(c.get(), name)) return f;
  }
  return nullptr;
}

}  // namespace

TEST(EncyclopediaEntries, EveryTowerAndEnemyHasOneAndUnmetOnesTellNothing) {
  load_shipped_data();
  Language::get().set_current("en");
  DB& db = DB::get();

  std::vector<EncyEntry> towers = ency_towers();
  std::vector<std::string> ids;
  for (const EncyEntry& e : towers) {
    ids.push_back(e.id);
    EXPECT_FALSE(e.locked) << e.id;
    EXPECT_EQ(e.name, db.tower_name(e.id));
    EXPECT_FALSE(e.model.empty()) << e.id;
  }
  std::vector<std::string> want = keys_of(db.towers);
  std::sort(ids.begin(), ids.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ids, want);

  // Figures straight from the catalogue, powers with their prices per level.
  auto tower = [&](const std::string& id) {
    return *std::find_if(towers.begin(), towers.end(), [&](const EncyEntry& e) { return e.id == id; });
  };
  EXPECT_TRUE(has_line(tower("archer_1"), "Price: 70 gold"));
  EXPECT_TRUE(has_line(tower("archer_1"), "Damage: 4–7, physical"));
  EXPECT_TRUE(has_line(tower("archer_1"), "Attacks per second: 1.25"));
  EXPECT_TRUE(has_line(tower("barracks_1"), "Soldiers: 3, health 90, armour 0%"));
  EXPECT_TRUE(has_line(tower("artillery_1"), "Blast radius: 55"));
  EXPECT_TRUE(has_line(tower("tesla"), "Each strike reaches 3 enemies"));
  EXPECT_TRUE(has_line(tower("archer_3"), "Upgrades to: Ranger Hideout / Musketeer Garrison"));
  const EncyEntry ranger = tower("ranger");
  ASSERT_EQ(ranger.extras.size(), 4u);  // each power: its prices, then what it does at its top level
  EXPECT_EQ(ranger.extras[0], "Poison Arrows, up to level 3: 125\u00a0/\u00a0225\u00a0/\u00a0325 gold");
  EXPECT_EQ(ranger.extras[1], "At level 3: Arrows poison for 42 damage a second for 3 s.");

  // Bought upgrades show in the figures: archers reach 10 % farther.
  Meta::get().m()["ups"] = json::array({"archer_eagle_eye"});
  towers = ency_towers();
  EXPECT_TRUE(has_line(tower("archer_1"), "Range: 154"));
  Meta::get().m()["ups"] = json::array();

  Meta::get().m()["difficulty"] = "normal";
  std::vector<EncyEntry> enemies = ency_enemies({"goblin", "hex_shaman"});
  ASSERT_EQ(enemies.size(), db.enemies.size());
  size_t i = 0;
  for (auto it = db.enemies.begin(); it != db.enemies.end(); ++it, ++i) {
    const EncyEntry& e = enemies[i];
    EXPECT_EQ(e.id, it.key());
    // Even a locked one has its model: the silhouette is its own shape.
    EXPECT_FALSE(e.model.empty()) << e.id;
    bool met = e.id == "goblin" || e.id == "hex_shaman";
    EXPECT_EQ(e.locked, !met) << e.id;
    if (met) {
      EXPECT_EQ(e.name, db.enemy_name(e.id));
      EXPECT_FALSE(e.lines.empty());
    } else {
      EXPECT_TRUE(e.name.empty() && e.subtitle.empty() && e.lines.empty() && e.extras.empty()) << e.id;
    }
  }
  // Health as a battle at the player's difficulty sets it: 24 x 1.15 on normal, in whole points.
  EXPECT_TRUE(has_line(enemies[0], "Health: 28"));
  auto shaman = std::find_if(enemies.begin(), enemies.end(), [](const EncyEntry& e) { return e.id == "hex_shaman"; });
  ASSERT_NE(shaman, enemies.end());
  EXPECT_NE(std::find(shaman->extras.begin(), shaman->extras.end(), "Heals up to 4 allies nearby by 40 every 8 s"),
            shaman->extras.end());
  EXPECT_TRUE(has_line(*shaman, "Magic armour: medium (60%)"));
}

using EncyclopediaScreen = UiFixture;

TEST_F(EncyclopediaScreen, OpensFromTheMapShowsLockedCardsAndGoesBack) {
  // What the progress record says was met.
  Progress::meet_in(Meta::get().m(), "goblin");
  main->to_menu();
  steps(2);
  ui->show_map();
  steps(1);
  click(live(ui->panel, "Encyclopedia"));
  steps(1);
  EXPECT_EQ(ui->screen, "encyclopedia");
  ASSERT_NE(live(ui->panel, "Ency_archer_1"), nullptr);

  click(live(ui->panel, "EncyTab_enemies"));
  steps(1);
  auto* goblin = dynamic_cast<EncyTile*>(live(ui->panel, "Ency_goblin"));
  auto* orc = dynamic_cast<EncyTile*>(live(ui->panel, "Ency_fat_orc"));
  ASSERT_TRUE(goblin && orc);
  EXPECT_FALSE(goblin->entry.locked);
  EXPECT_TRUE(orc->entry.locked);
  auto* met = dynamic_cast<Label*>(live(ui->panel, "EncyMet"));
  ASSERT_NE(met, nullptr);
  EXPECT_EQ(met->text, "Met: 1 of " + std::to_string(DB::get().enemies.size()));

  // A locked card: no name, no figures.
  click(orc);
  steps(1);
  auto* name = dynamic_cast<Label*>(live(ui->panel, "EncyName"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text, Language::get().tr("ENCY_LOCKED"));
  EXPECT_EQ(live(ui->panel, "EncyLine"), nullptr);
  click(goblin);
  steps(1);
  name = dynamic_cast<Label*>(live(ui->panel, "EncyName"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text, DB::get().enemy_name("goblin"));
  EXPECT_NE(live(ui->panel, "EncyLine"), nullptr);

  // Arrow keys walk the grid: right to the next tile of the row, down to the same column of the next row.
  constexpr int RIGHT = 0x4000004F, DOWN = 0x40000051;
  key(RIGHT);
  auto* screen = dynamic_cast<EncyScreen*>(ui->_ency.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->selected, orc->entry.id);
  key(DOWN);
  EncyTile* below = nullptr;
  for (EncyTile* t : screen->tiles)
    if (t->global_position().x == orc->global_position().x && t->global_position().y > orc->global_position().y &&
        (!below || t->global_position().y < below->global_position().y))
      below = t;
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(screen->selected, below->entry.id);

  click(live(ui->panel, "EncyBack"));
  steps(1);
  EXPECT_EQ(ui->screen, "map");
}

TEST_F(EncyclopediaScreen, TheLongListScrollsAndAPressOutsideItsViewSelectsNothing) {
  main->to_menu();
  steps(2);
  ui->show_encyclopedia("enemies");
  steps(2);
  auto* list = dynamic_cast<EncyScroll*>(live(ui->panel, "EncyList"));
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->max_scroll(), 0.0f);
  auto* screen = dynamic_cast<EncyScreen*>(ui->_ency.get());
  ASSERT_NE(screen, nullptr);
  std::string before = screen->selected;

  // A tile that runs past the list's bottom edge: a press on its part under the edge selects nothing.
  ui->layout();
  float bottom = list->global_position().y + list->size.y;
  EncyTile* cut = nullptr;
  for (EncyTile* t : screen->tiles)
    if (t->global_position().y < bottom && t->global_position().y + t->size.y > bottom + 20.0f) cut = t;
  ASSERT_NE(cut, nullptr);
  glm::vec2 under(cut->global_position().x + cut->size.x * 0.5f, bottom + 10.0f);
  press_at(under * UILayer::screen_scale());
  steps(1);
  EXPECT_EQ(screen->selected, before);
  EncyTile* last = screen->tiles.back();

  for (int i = 0; i < 40; i++) send(InputEvent::Type::WHEEL, centre_px(list));
  steps(1);
  EXPECT_FLOAT_EQ(list->scroll, list->max_scroll());
  click(last);
  steps(1);
  EXPECT_EQ(screen->selected, last->entry.id);
}

TEST_F(EncyclopediaScreen, EveryCardStaysInsideTheScreen) {
  std::set<std::string> all;
  for (auto it = DB::get().enemies.begin(); it != DB::get().enemies.end(); ++it) all.insert(it.key());
  ui->_ency_met = all;
  main->to_menu();
  steps(2);
  for (glm::ivec2 size : {glm::ivec2(1920, 1080), glm::ivec2(1024, 768), glm::ivec2(2560, 1080)}) {
    Viewport::main().set_size(size);
    for (const char* tab : {"towers", "enemies"}) {
      ui->show_encyclopedia(tab);
      seconds(0.6);  // past the pop-in
      auto* screen = dynamic_cast<EncyScreen*>(ui->_ency.get());
      ASSERT_NE(screen, nullptr);
      Control* card = live(ui->panel, "EncyCard");
      ASSERT_NE(card, nullptr);
      for (EncyTile* t : screen->tiles) {
        screen->select(t->entry.id);
        ui->layout();
        EXPECT_LE(card->global_position().y + card->size.y, ui->_vp().y)
            << tab << " " << t->entry.id << " at " << size.x;
      }
    }
  }
}

class PortraitPass : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app = open_hidden_window(320, 240); }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  void SetUp() override {
    if (!app) GTEST_SKIP() << "no GL context here";
    load_shipped_data();
  }
  static WindowedApp* app;
  TempDir dir{"portraits"};
};
WindowedApp* PortraitPass::app = nullptr;

TEST_F(PortraitPass, DrawsARealModelOnAClearBackgroundAndCachesIt) {
  const Figures::Look& look = Figures::get_look("hex_shaman");
  std::string file = files::resolve(Figures::path_of(look.model));
  ASSERT_TRUE(files::file_exists(file));
  int makes = 0;
  Portraits::Request r;
  r.key = "hex_shaman";
  r.file = file;
  r.size = 96;
  r.clip = look.anims->at("idle");
  r.make = [&] {
    makes++;
    return Looks::make(look.model, look.height, look.tint);
  };

  Portraits p;
  p.disk_dir = dir.str();
  // Asked not to draw, a picture that is nowhere yet is not made.
  r.draw = false;
  EXPECT_EQ(p.get(r), nullptr);
  EXPECT_EQ(makes, 0);
  r.draw = true;
  auto t = p.get(r);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width, 96);
  ASSERT_EQ(t->height, 96);
  auto alpha = [&](const Texture2D& tex, int x, int y) { return tex.rgba[(size_t(y) * tex.width + x) * 4 + 3]; };
  // The corners are background, the middle is the model.
  EXPECT_EQ(alpha(*t, 0, 0), 0);
  EXPECT_EQ(alpha(*t, 95, 95), 0);
  int solid = 0;
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 96; x++) solid += alpha(*t, x, y) == 255;
  EXPECT_GT(solid, 96 * 96 / 8);

  EXPECT_EQ(p.get(r), t);
  EXPECT_EQ(p.cached("hex_shaman", 96), t);
  EXPECT_EQ(makes, 1);
  EXPECT_EQ(p.drawn, 1);

  // A later session reads the picture from disk without building the model, even when asked not to draw.
  Portraits q;
  q.disk_dir = dir.str();
  r.draw = false;
  auto d = q.get(r);
  r.draw = true;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(makes, 1);
  EXPECT_EQ(q.from_disk, 1);
  EXPECT_EQ(d->rgba, t->rgba);

  // A damaged file is drawn again.
  for (auto& f : std::filesystem::directory_iterator(dir.path)) std::ofstream(f.path(), std::ios::trunc) << "junk";
  Portraits z;
  z.disk_dir = dir.str();
  ASSERT_NE(z.get(r), nullptr);
  EXPECT_EQ(makes, 2);
  EXPECT_EQ(z.from_disk, 0);
}

TEST_F(PortraitPass, AnEmptyModelGivesNoPicture) {
  Portraits p;
  p.disk_dir.clear();
  Portraits::Request r;
  r.key = "empty";
  r.make = [] { return std::make_unique<Node3D>("Nothing"); };
  EXPECT_EQ(p.get(r), nullptr);
}
