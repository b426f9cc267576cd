// The menus run headless through the real controls: presses go through the interface layer's pointer routing
// at each button's centre. World map locks and colours, the shop's colours and buying order, the level
// dialog's difficulty, results buttons with and without the revive, pause, settings in both languages and
// the address opener.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/remote_config.h"
#include "engine/kit/ui_kit.h"
#include "engine/platform/build_info.h"
#include "engine/platform/open_url.h"
#include "engine/platform/viewport.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_layer.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/ui/ui.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

template <class T>
T* find_live(Node* n, const std::string& name) {
  for (auto& c : n->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (c->name() == name)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    if (T* t = find_live<T>(c.get(), name)) return t;
  }
  return nullptr;
}

struct MenuFixture : ::testing::Test {
  TempDir dir{"uimenu"};
  std::unique_ptr<SceneTree> tree;
  Main* main = nullptr;
  UI* ui = nullptr;
  std::vector<std::string> opened;

  void SetUp() override {
    load_shipped_data();
    Kit::get().save().load(dir.str() + "/save.json");
    Meta::get().setup(Kit::get().save());
    Kit::get().analytics.set_path(dir.str() + "/analytics.jsonl");
    Viewport::main().set_size({1920, 1080});
    Language::get().set_current("en");
    RemoteConfig::get().set(json::object());
    Adverts::get().reset();
    Kit::get().sound->enabled = true;
    platform::set_url_opener([this](const std::string& u) {
      opened.push_back(u);
      return true;
    });
    tree = std::make_unique<SceneTree>();
    auto m = std::make_unique<Main>();
    main = m.get();
    tree->root()->add_child(std::move(m));
    ui = main->ui;
    steps(2);
  }
  void TearDown() override {
    tree.reset();
    platform::set_url_opener(nullptr);
    Language::get().set_current("en");
    Kit::get().analytics.set_path("");
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) tree->step();
  }
  Button* button(const std::string& name) { return find_live<Button>(ui->panel, name); }
  Label* label(const std::string& name) { return find_live<Label>(ui->panel, name); }
  // A left press and release at the button's centre, through the layer's routing. False if nothing took it.
  bool press(const std::string& name) {
    steps(20);  // pop-ins settle, deferred placements run
    Button* b = button(name);
    if (!b) {
      ADD_FAILURE() << "no button " << name << " on screen " << ui->screen;
      return false;
    }
    ui->layout();
    glm::vec2 c = glm::vec2(b->global_xf() * glm::vec3(b->size * 0.5f, 1.0f)) * UILayer::screen_scale();
    InputEvent down;
    down.type = InputEvent::Type::MOUSE_DOWN;
    down.pos = c;
    InputEvent up = down;
    up.type = InputEvent::Type::MOUSE_UP;
    bool took = ui->input(down);
    ui->input(up);
    steps(1);
    return took;
  }
  static glm::vec4 fill(const Button* b) { return b->style_normal->bg_color; }
  static glm::vec4 colour(const char* name) { return UIKit::button_fill(name); }
  int owned_price_free() { return Meta::get().free_stars(); }
};

}  // namespace

TEST_F(MenuFixture, MapLocksColoursAndPulsesByProgress) {
  struct Case {
    std::vector<std::pair<int, int>> wins;  // level, stars
    int open;                               // levels 1..open are open
  };
  const Case cases[] = {{{}, 1}, {{{1, 2}}, 2}, {{{1, 3}, {3, 1}}, 4}};
  for (const Case& c : cases) {
    Meta::get().m()["stars"] = json::object();
    for (auto [lv, st] : c.wins) Meta::get().record_level(lv, st);
    ui->show_map();
    steps(40);
    for (int id = 1; id <= 12; id++) {
      SCOPED_TRACE("level " + std::to_string(id) + " with " + std::to_string(c.wins.size()) + " wins");
      Button* b = button("Level" + std::to_string(id));
      ASSERT_TRUE(b);
      int st = Meta::get().stars_of(id);
      bool open = id <= c.open;
      EXPECT_EQ(!b->disabled, open);
      EXPECT_EQ(fill(b), colour(!open ? "grey" : st > 0 ? "yellow" : "green"));
      EXPECT_EQ(b->text, open ? std::to_string(id) : "");
      EXPECT_EQ(b->icon != nullptr, !open);
      // The next level to play breathes; nothing else does.
      EXPECT_EQ(b->scale != glm::vec2(1.0f), open && st == 0);
      auto* row = find_live<HBoxContainer>(ui->panel, "Stars" + std::to_string(id));
      ASSERT_TRUE(row);
      int lit = 0;
      for (auto& s : row->children()) lit += static_cast<Control*>(s.get())->modulate == glm::vec4(1.0f);
      EXPECT_EQ(lit, st);
    }
  }
  // 3 + 1 stars of 36; "UPGRADES" names the free stars.
  auto* count = find_live<HBoxContainer>(ui->panel, "StarCount");
  ASSERT_TRUE(count);
  EXPECT_EQ(static_cast<Label*>(count->find_child("Text"))->text, "4 / 36");
  EXPECT_EQ(button("Upgrades")->text, "Upgrades  (4)");
  // A locked level takes the press and opens nothing; an open one opens its dialog.
  EXPECT_TRUE(press("Level5"));
  EXPECT_EQ(ui->screen, "map");
  press("Level4");
  EXPECT_EQ(ui->screen, "level");
}

TEST_F(MenuFixture, TitleMenuLeadsToABattleByMouseAndShowsUpdateOnlyWhenOffered) {
  EXPECT_EQ(ui->screen, "menu");
  // The shade over the backdrop is a veil the renderer may take as it stretches a half-size scene.
  auto* shade = find_live<ColorRect>(ui->panel, "Shade");
  ASSERT_TRUE(shade);
  EXPECT_TRUE(shade->veil && shade->full_rect);
  EXPECT_EQ(shade, ui->panel->children().front().get());
  EXPECT_FALSE(button("Update"));
  EXPECT_EQ(button("Upgrades")->text, "Upgrades");  // no free stars: no count
  press("Play");
  EXPECT_EQ(ui->screen, "map");
  press("Level1");
  press("Battle");
  EXPECT_EQ(main->state, Main::State::BATTLE);
  EXPECT_EQ(main->level_id, 1);

  // A late configuration rebuilds the title menu; only web addresses leave the game.
  main->to_menu();
  RemoteConfig::get().set(json{{"latest_version", "99.0"}, {"update_url", "file:///etc/passwd"}, {"news", "Hi"}});
  steps(1);
  ASSERT_TRUE(button("Update"));
  EXPECT_TRUE(label("News"));
  press("Update");
  EXPECT_TRUE(opened.empty());
  RemoteConfig::get().set(json{{"latest_version", "99.0"}, {"update_url", "https://example.org/get"}});
  press("Update");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/get"});
}

// The title's glyphs rasterised on another thread before the window opens are the ones the title menu draws.
TEST_F(MenuFixture, TitleTextWarmedAheadIsNotRasterisedAgain) {
  Font::display().atlas();  // a face of its own: other tests may have filled it at other sizes
  std::thread([] {
    UI::warm_title_text(glm::vec2(Viewport::main().size()), UILayer::user_scale, Language::get().current());
  }).join();
  for (const char* name : {"Title", "Subtitle"}) {
    auto* label = find_live<Label>(ui->panel, name);
    ASSERT_TRUE(label) << name;
    Font& f = label->display ? Font::display() : Font::get();
    const std::shared_ptr<Texture2D> atlas = f.atlas();
    const uint64_t version = atlas->version;
    Canvas2D c;
    c.begin(Viewport::main().size());
    label->_draw(c, Color(1));
    EXPECT_FALSE(c.vertices().empty()) << name;
    EXPECT_EQ(f.atlas(), atlas) << name;
    EXPECT_EQ(atlas->version, version) << name;
  }
}

TEST_F(MenuFixture, LevelDialogStoresTheDifficulty) {
  ui->show_level(2);
  EXPECT_EQ(fill(button("Diff_normal")), colour("green"));
  press("Diff_veteran");
  EXPECT_EQ(Meta::get().difficulty(), "veteran");
  EXPECT_TRUE(Kit::get().save().is_dirty());
  EXPECT_EQ(ui->screen, "level");
  EXPECT_EQ(fill(button("Diff_veteran")), colour("green"));
  EXPECT_EQ(fill(button("Diff_normal")), colour("blue"));
  press("Back");
  EXPECT_EQ(ui->screen, "map");
}

TEST_F(MenuFixture, ShopColoursBuyOrderDetailAndReset) {
  // No stars: everything grey, every item still opens its detail, where buying is off.
  ui->show_upgrades();
  steps(2);
  EXPECT_EQ(fill(button("Up_archer_eagle_eye")), colour("grey"));
  press("Up_archer_eagle_eye");
  EXPECT_EQ(ui->screen, "detail");
  EXPECT_TRUE(button("Buy")->disabled);
  EXPECT_TRUE(label("NeedPrev"));
  press("Back");
  EXPECT_EQ(ui->screen, "upgrades");

  Meta::get().record_level(1, 3);
  Meta::get().record_level(2, 3);
  ui->show_upgrades();
  steps(2);
  const json& cls = DB::get().meta["classes"][0];
  std::string first = cls["items"][0]["id"], second = cls["items"][1]["id"], third = cls["items"][2]["id"];
  EXPECT_EQ(fill(button("Up_" + first)), colour("yellow"));
  EXPECT_EQ(fill(button("Up_" + second)), colour("grey"));
  // The second item's detail: affordable, but its predecessor is missing.
  press("Up_" + second);
  EXPECT_TRUE(button("Buy")->disabled);
  EXPECT_TRUE(label("NeedPrev"));
  press("Back");
  press("Up_" + first);
  EXPECT_FALSE(button("Buy")->disabled);
  EXPECT_FALSE(label("NeedPrev"));
  press("Buy");
  EXPECT_EQ(ui->screen, "upgrades");
  EXPECT_TRUE(Meta::get().has_up(first));
  EXPECT_EQ(fill(button("Up_" + first)), colour("green"));
  EXPECT_EQ(find_live<Label>(button("Up_" + first), "Price")->text, Language::get().tr("OWNED"));
  EXPECT_EQ(fill(button("Up_" + second)), colour("yellow"));
  EXPECT_EQ(fill(button("Up_" + third)), colour("grey"));
  int left = 6 - DB::get().meta["classes"][0]["items"][0]["price"].get<int>();
  auto* free = find_live<HBoxContainer>(ui->panel, "FreeStars");
  EXPECT_EQ(static_cast<Label*>(free->find_child("Text"))->text, std::to_string(left));
  press("Up_" + first);
  EXPECT_FALSE(button("Buy"));
  EXPECT_TRUE(label("Owned"));
  press("Back");

  press("Reset");
  EXPECT_FALSE(Meta::get().has_up(first));
  EXPECT_EQ(fill(button("Up_" + first)), colour("yellow"));
  EXPECT_EQ(static_cast<Label*>(find_live<HBoxContainer>(ui->panel, "FreeStars")->find_child("Text"))->text, "6");
  press("Map");
  EXPECT_EQ(ui->screen, "map");
}

TEST_F(MenuFixture, ResultsButtonsForWinLossAndLossAfterRevive) {
  RemoteConfig::get().set(json{{"ad_wait", 0}, {"ad_seconds", 0.2}});
  main->start_level(1);
  steps(5);
  main->battle->kills = 1234;
  main->_on_ended(true, 1);
  EXPECT_EQ(ui->screen, "results");
  // The counts have their final width from the start: the row does not shift as they count up.
  ui->layout();
  Label* kills = label("Kills");
  ASSERT_TRUE(kills);
  float start_w = kills->size.x;
  steps(70);
  ui->layout();
  EXPECT_EQ(kills->text, "1234");
  EXPECT_EQ(kills->size.x, start_w);
  EXPECT_TRUE(button("Continue"));
  EXPECT_TRUE(button("Retry"));
  EXPECT_FALSE(button("Revive"));
  EXPECT_TRUE(label("NewBest"));  // a first win is always a best
  // One star lands at 0.4 s; the other two stay dark.
  steps(36);
  auto* stars = find_live<HBoxContainer>(ui->panel, "Stars");
  ASSERT_TRUE(stars);
  EXPECT_EQ(static_cast<Control*>(stars->children()[0].get())->modulate, glm::vec4(1.0f));
  EXPECT_NE(static_cast<Control*>(stars->children()[1].get())->modulate, glm::vec4(1.0f));
  press("Continue");
  EXPECT_EQ(main->state, Main::State::MENU);
  EXPECT_EQ(ui->screen, "map");

  main->start_level(1);
  steps(5);
  main->_on_ended(false, 0);
  EXPECT_FALSE(button("Continue"));
  EXPECT_TRUE(button("Retry"));
  EXPECT_TRUE(button("Map"));
  ASSERT_TRUE(button("Revive"));
  press("Revive");
  steps(30);  // the advert card runs out
  EXPECT_TRUE(main->revived);
  EXPECT_EQ(main->state, Main::State::BATTLE);
  EXPECT_EQ(main->battle->lives, 5);

  main->_on_ended(false, 0);
  EXPECT_FALSE(button("Revive"));
  press("Retry");
  EXPECT_EQ(main->state, Main::State::BATTLE);
  EXPECT_FALSE(main->revived);
  main->_on_ended(false, 0);
  EXPECT_TRUE(button("Revive"));
}

TEST_F(MenuFixture, PauseSwitchesSoundAndQuitsToTheMap) {
  main->start_level(1);
  steps(3);
  main->pause();
  EXPECT_EQ(ui->screen, "pause");
  EXPECT_EQ(button("Sound")->text, "Sound: On");
  press("Sound");
  EXPECT_FALSE(Kit::get().sound->enabled);
  EXPECT_EQ(button("Sound")->text, "Sound: Off");
  press("QuitMap");
  EXPECT_FALSE(tree->paused);
  EXPECT_EQ(main->state, Main::State::MENU);
  EXPECT_EQ(ui->screen, "map");
}

TEST_F(MenuFixture, SettingsSwitchLanguageSoundAndOpenTheSite) {
  ui->show_settings();
  EXPECT_EQ(button("Language")->text, "Language: English");
  press("Language");
  EXPECT_EQ(Language::get().current(), "vi");
  EXPECT_EQ(button("Language")->text, Language::get().tr("LANGUAGE") + ": Tiếng Việt");
  EXPECT_EQ(button("Back")->text, Language::get().tr("BACK"));
  EXPECT_NE(button("Back")->text, "Back");
  press("Switch");
  EXPECT_FALSE(Kit::get().sound->enabled);
  EXPECT_EQ(button("Switch")->text, Language::get().tr("OFF"));
  // The site row opens the address the build was given; a build without one shows it greyed and inert.
  press("Site");
  if (build_info::website().empty()) {
    EXPECT_TRUE(button("Site")->disabled);
    EXPECT_TRUE(opened.empty());
  } else {
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind(build_info::website(), 0), 0u);
  }
  // Every other screen comes up in the new language when next built.
  press("Back");
  EXPECT_EQ(button("Play")->text, Language::get().tr("PLAY"));
  ui->show_map();
  EXPECT_EQ(button("Upgrades")->text, Language::get().tr("UPGRADES"));
}

TEST(OpenUrl, OnlyWebAddressesLeaveTheGame) {
  std::vector<std::string> seen;
  platform::set_url_opener([&](const std::string& u) {
    seen.push_back(u);
    return true;
  });
  const std::pair<const char*, bool> cases[] = {{"https://example.org/", true},
                                                {"HTTP://example.org/a?b=c", true},
                                                {"http://x", true},
                                                {"file:///etc/passwd", false},
                                                {"javascript:alert(1)", false},
                                                {"https://", false},
                                                {"https:///path", false},
                                                {"https://a b", false},
                                                {"https://a\nb", false},
                                                {"", false},
                                                {"ftp://example.org", false},
                                                {"steam://run/1", false}};
  for (auto [url, ok] : cases) {
    EXPECT_EQ(platform::is_web_address(url), ok) << url;
    EXPECT_EQ(platform::open_url(url), ok) << url;
  }
  EXPECT_EQ(seen.size(), 3u);
  platform::set_url_opener(nullptr);
}

namespace {
// A control's rectangle on the canvas, leaving out animation scales (pulses, pop-ins).
Rect2 canvas_rect(const Control* c) {
  glm::vec2 p = c->position;
  for (const Control* q = c->parent_control(); q; q = q->parent_control()) p += q->position;
  return {p.x, p.y, c->size.x, c->size.y};
}
bool overlap(const Rect2& a, const Rect2& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
void for_each_live(Node* n, const std::function<void(Control*)>& f) {
  for (auto& c : n->children()) {
    if (c->is_queued_for_deletion()) continue;
    auto* cc = dynamic_cast<Control*>(c.get());
    if (cc && !cc->visible) continue;
    if (cc) f(cc);
    for_each_live(c.get(), f);
  }
}
}  // namespace

// Every screen in both languages: one-line texts fit their buttons and labels, dialogs stay on screen, and the
// map's names stay clear of each other and of the other levels' buttons.
TEST_F(MenuFixture, EveryScreenFitsInBothLanguages) {
  RemoteConfig::get().set(json{{"latest_version", "99.0"},
                               {"update_url", "https://example.org/"},
                               {"news", "A new road opens in the snow this week: come and hold it!"}});
  Meta::get().record_level(1, 3);
  Meta::get().buy(DB::get().meta["classes"][0]["items"][0]["id"]);
  std::vector<std::pair<std::string, std::function<void()>>> screens = {
      {"menu", [&] { ui->show_menu(); }},
      {"map", [&] { ui->show_map(); }},
      {"level", [&] { ui->show_level(1); }},
      {"level 12", [&] { ui->show_level(12); }},
      {"upgrades", [&] { ui->show_upgrades(); }},
      {"detail owned", [&] { ui->_up_detail(DB::get().meta["classes"][0]["items"][0]["id"]); }},
      {"detail locked", [&] { ui->_up_detail(DB::get().meta["classes"][5]["items"][4]["id"]); }},
      {"settings", [&] { ui->show_settings(); }},
      {"pause", [&] { ui->show_pause(); }},
      {"win", [&] { ui->show_results(true, 3, true); }},
      {"lose", [&] { ui->show_results(false, 0, false); }},
  };
  Font& f = Font::get();
  for (const char* lang : {"en", "vi"}) {
    Language::get().set_current(lang);
    for (auto& [name, show] : screens) {
      SCOPED_TRACE(std::string(lang) + " " + name);
      show();
      steps(40);
      ui->layout();
      glm::vec2 vp = ui->_vp();
      for_each_live(ui->panel, [&](Control* c) {
        Rect2 r = canvas_rect(c);
        if (auto* b = dynamic_cast<Button*>(c); b && !b->text.empty()) {
          const glm::vec4& m = b->style_normal->margin;
          EXPECT_LE(f.measure(b->text, b->font_size), b->size.x - m.x - m.z) << b->text;
        }
        if (auto* l = dynamic_cast<Label*>(c); l && !l->autowrap && !l->text.empty())
          EXPECT_LE(f.measure(l->text, l->font_size), l->size.x + 1.0f) << l->text;

        if (c->name() == "CenterPanel") {
          EXPECT_GE(r.x, 0.0f);
          EXPECT_GE(r.y, 0.0f);
          EXPECT_LE(r.x + r.w, vp.x);
          EXPECT_LE(r.y + r.h, vp.y);
        }
      });
      if (name == "map")
        // Every level's summary: when it needs two lines, no line starts or ends with its separating dot.
        for (int id = 1; id <= DB::get().level_count(); id++) {
          ui->show_level(id);
          ui->layout();
          Label* info = label("Info");
          ASSERT_TRUE(info);
          for (std::string line : f.wrap(info->text, info->font_size, info->size.x)) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            while (!line.empty() && line.front() == ' ') line.erase(0, 1);
            EXPECT_NE(line.rfind("\u00b7", 0), 0u) << id << ": " << line;
            EXPECT_FALSE(line.size() >= 2 && line.compare(line.size() - 2, 2, "\u00b7") == 0) << id << ": " << line;
          }
        }
      if (name == "map") {
        ui->show_map();
        steps(40);
        ui->layout();
        std::vector<Rect2> names, buttons;
        for (int id = 1; id <= DB::get().level_count(); id++) {
          names.push_back(canvas_rect(label("Name" + std::to_string(id))));
          buttons.push_back(canvas_rect(button("Level" + std::to_string(id))));
        }
        for (size_t i = 0; i < names.size(); i++)
          for (size_t j = 0; j < names.size(); j++) {
            if (i == j) continue;
            EXPECT_FALSE(overlap(names[i], names[j])) << "names " << i + 1 << " and " << j + 1;
            EXPECT_FALSE(overlap(names[i], buttons[j])) << "name " << i + 1 << " and button " << j + 1;
          }
      }
    }
  }
}

// A window resize builds the menu screen showing again for the new size; the pause and results dialogs keep
// their controls and only move back to the middle.
TEST_F(MenuFixture, MenuScreensFollowAWindowResize) {
  struct Case {
    const char* screen;
    std::function<void()> show;
    const char* probe;  // a control whose place depends on the width
  };
  std::string item = DB::get().meta["classes"][0]["items"][0]["id"];
  std::vector<Case> cases = {
      {"menu", [&] { ui->show_menu(); }, "Gear"},
      {"map", [&] { ui->show_map(); }, "MapBottom"},
      {"level", [&] { ui->show_level(2); }, "CenterPanel"},
      {"upgrades", [&] { ui->show_upgrades(); }, "ShopBottom"},
      {"detail", [&] { ui->_up_detail(item); }, "CenterPanel"},
      {"settings", [&] { ui->show_settings(); }, "CenterPanel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Viewport::main().set_size({1920, 1080});
    c.show();
    steps(20);
    Viewport::main().set_size({2560, 1080});  // wider: the canvas is 2560 x 1080
    EXPECT_EQ(ui->screen, c.screen);
    steps(20);
    ui->layout();
    Control* p = find_live<Control>(ui->panel, c.probe);
    ASSERT_TRUE(p);
    float right = p->position.x + p->size.x;
    if (std::string(c.probe) == "Gear")
      EXPECT_NEAR(p->position.x, 2560 - 140, 1.0);
    else if (std::string(c.probe) == "CenterPanel")
      EXPECT_NEAR(p->position.x, (2560 - p->size.x) / 2, 1.0);
    else
      EXPECT_NEAR(right, 2560, 1.0);
  }
  EXPECT_EQ(ui->_detail_shown, item);
  Viewport::main().set_size({1920, 1080});

  // Pause: the same panel, centred again; the HUD is not rebuilt under it.
  main->start_level(1);
  steps(3);
  main->pause();
  steps(20);
  Control* panel = find_live<Control>(ui->panel, "CenterPanel");
  Control* plate = find_live<Control>(ui->hud, "Plate");
  ASSERT_TRUE(panel && plate);
  Viewport::main().set_size({2560, 1080});
  steps(2);
  EXPECT_EQ(find_live<Control>(ui->panel, "CenterPanel"), panel);
  EXPECT_FALSE(plate->is_queued_for_deletion());
  EXPECT_NEAR(panel->position.x, (2560 - panel->size.x) / 2, 1.0);
  Viewport::main().set_size({1920, 1080});
}

// The sound choice is kept in settings.json beside the save (never in the progress record) and comes back on
// the next start; a malformed file or value is set aside and replaced.
TEST_F(MenuFixture, SoundChoiceOutlivesTheRun) {
  const std::string settings = dir.str() + "/settings.json";
  auto stored = [&] {
    std::ifstream in(settings);
    return json::parse(in, nullptr, false);
  };
  ui->show_settings();
  press("Switch");
  EXPECT_FALSE(Kit::get().sound->enabled);
  EXPECT_EQ(stored()["sound"], false);
  {
    std::ifstream in(Kit::get().save().path());
    json saved = json::parse(in, nullptr, false);
    EXPECT_FALSE(saved.is_object() && saved["meta"].contains("sound"));
  }
  // Next run: a fresh start from the file.
  tree.reset();
  Kit::get().sound->enabled = true;
  Kit::get().save().load(dir.str() + "/save.json");
  Meta::get().setup(Kit::get().save());
  auto restart = [&] {
    tree = std::make_unique<SceneTree>();
    auto m = std::make_unique<Main>();
    main = m.get();
    tree->root()->add_child(std::move(m));
    ui = main->ui;
    steps(2);
  };
  restart();
  EXPECT_FALSE(Kit::get().sound->enabled);
  main->start_level(1);
  steps(2);
  main->pause();
  press("Sound");
  EXPECT_TRUE(Kit::get().sound->enabled);
  EXPECT_EQ(stored()["sound"], true);

  for (std::string bad : {"5", "\"off\"", "{\"sound\": \"no\", \"language\": 7}"}) {
    tree.reset();
    {
      std::ofstream out(settings);
      out << bad;
    }
    Kit::get().sound->enabled = false;
    restart();
    EXPECT_TRUE(Kit::get().sound->enabled) << bad;
    EXPECT_EQ(Language::get().current(), "en");
    ui->show_settings();
    press("Switch");
    EXPECT_EQ(stored()["sound"], false) << bad;
  }
}

// Long news stays above the brand line (smaller, then cut short), and the two buttons of the menu's row keep
// one font size when a translation makes one of them shrink.
TEST_F(MenuFixture, LongNewsAndLongTranslationsStayTidy) {
  std::string news;
  for (int i = 0; i < 30; i++) news += "The snow road opens this week, come and hold it. ";
  RemoteConfig::get().set(json{{"latest_version", "99.0"}, {"update_url", "https://example.org/"}, {"news", news}});
  Meta::get().record_level(1, 3);
  for (const char* lang : {"en", "vi"}) {
    SCOPED_TRACE(lang);
    Language::get().set_current(lang);
    ui->show_menu();
    steps(30);
    ui->layout();
    Label* n = label("News");
    Label* brand = label("Brand");
    ASSERT_TRUE(n && brand);
    EXPECT_LT(n->global_position().y + n->size.y, brand->position.y + 10.0f);
    EXPECT_EQ(n->text.substr(n->text.size() - 3), "\u2026");
    EXPECT_EQ(button("Upgrades")->font_size, button("Settings")->font_size);
  }
}
