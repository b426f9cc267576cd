// The settings file: values round the file, each bad value falling back alone, a damaged file kept aside, the
// one-time take-over from the old save, key bindings; and every setting changed through the real pages and
// found again after a restart.
#include <SDL.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/music_stream.h"
#include "engine/kit/remote_config.h"
#include "engine/platform/viewport.h"
#include "engine/ui/ui_layer.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/shell/settings.h"
#include "game/ui/ui.h"
#include "game/ui/ui_settings.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;
using json = nlohmann::ordered_json;

namespace {

json read_json(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in, nullptr, false);
}

void write_text(const fs::path& p, const std::string& s) {
  std::ofstream out(p);
  out << s;
}

std::vector<fs::path> set_aside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) out.push_back(e.path());
  return out;
}

TEST(Settings, EveryValueSurvivesTheFile) {
  TempDir dir("settings");
  std::string path = dir.str() + "/settings.json";
  Settings s;
  s.load(path);
  s.sound = false;
  s.music = 35;
  s.effects = 60;
  s.language = "vi";
  s.fullscreen = true;
  s.vsync = false;
  s.quality = "low";
  s.ui_scale = 120;
  s.pause_on_focus_loss = false;
  s.music_pauses = false;
  s.window_w = 1280, s.window_h = 720, s.window_x = -40, s.window_y = 30, s.window_pos = true;
  s.bind("pause", SDLK_k);
  s.bind("screenshot", SDLK_F5);
  ASSERT_TRUE(s.save());

  Settings t;
  EXPECT_TRUE(t.load(path));
  EXPECT_EQ(t.to_json(), s.to_json());
  EXPECT_EQ(t.key_of("pause"), SDLK_k);
  EXPECT_EQ(t.window_x, -40);
  // Keys are stored by name so the file reads (and hand-edits) plainly.
  json j = read_json(path);
  EXPECT_EQ(j["keys"]["pause"], "K");
  EXPECT_EQ(j["keys"]["screenshot"], "F5");
  EXPECT_EQ(j["ui_scale"], 120);
}

// One bad value costs that value only; the rest of the file still counts.
TEST(Settings, EachBadValueFallsBackAlone) {
  struct Case {
    const char* field;
    json bad;
  };
  const Case cases[] = {
      {"sound", "yes"},     {"music", 140},
      {"music", -1},        {"effects", "loud"},
      {"language", "xx"},   {"language", 3},
      {"fullscreen", 1},    {"vsync", nullptr},
      {"quality", "ultra"}, {"ui_scale", 80},
      {"ui_scale", 151},    {"ui_scale", "big"},
      {"window", "big"},    {"window", {{"width", 10}, {"height", 10}}},
      {"keys", 5},          {"pause_on_focus_loss", "no"},
  };
  Settings good;
  good.sound = false, good.music = 20, good.effects = 30, good.language = "vi", good.fullscreen = true;
  good.vsync = false, good.quality = "high", good.ui_scale = 110, good.pause_on_focus_loss = false;
  good.window_w = 1000, good.window_h = 700;
  good.reset_keys();
  const json base = good.to_json();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.bad.dump());
    TempDir dir("settings");
    json j = base;
    j[c.field] = c.bad;
    write_text(dir.path / "settings.json", j.dump());
    Settings s;
    EXPECT_FALSE(s.load((dir.path / "settings.json").string()));
    ASSERT_EQ(s.problems().size(), 1u);
    EXPECT_NE(s.problems()[0].find(c.field), std::string::npos) << s.problems()[0];
    json got = s.to_json(), want = base;
    // The bad field is at its default; every other field kept the file's value.
    json dj = Settings().to_json();
    if (dj.contains(c.field))
      want[c.field] = dj[c.field];
    else
      want.erase(c.field);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(set_aside(dir.path).empty());
  }
  // A binding with an unknown key name keeps its default; a shortcut from another version is dropped quietly.
  TempDir dir("settings");
  json j = base;
  j["keys"] = {{"pause", "NoSuchKey"}, {"hero", "J"}, {"dance", "D"}};
  write_text(dir.path / "settings.json", j.dump());
  Settings s;
  EXPECT_FALSE(s.load((dir.path / "settings.json").string()));
  EXPECT_EQ(s.problems().size(), 1u);
  EXPECT_EQ(s.key_of("pause"), SDLK_p);
  EXPECT_EQ(s.key_of("hero"), SDLK_j);
}

TEST(Settings, ADamagedFileIsKeptAsideAndDefaultsUsed) {
  for (const char* text : {"{\"sound\": fal", "[1, 2]", "\"sound\"", ""}) {
    SCOPED_TRACE(text);
    TempDir dir("settings");
    fs::path p = dir.path / "settings.json";
    write_text(p, text);
    Settings s;
    s.music = 5;
    EXPECT_FALSE(s.load(p.string()));
    EXPECT_EQ(s.to_json(), Settings().to_json());
    auto aside = set_aside(dir.path);
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    // The next change writes a good file where the damaged one was.
    s.music = 40;
    EXPECT_TRUE(s.save());
    Settings t;
    EXPECT_TRUE(t.load(p.string()));
    EXPECT_EQ(t.music, 40);
  }
}

// What the save kept (the sound switch and the language) moves over once; after that the file rules.
TEST(Settings, TheOldSaveIsTakenOverOnce) {
  TempDir dir("settings");
  std::string p = dir.str() + "/settings.json";
  json legacy = {{"sound", false}, {"language", "vi"}};
  Settings s;
  EXPECT_TRUE(s.load(p, &legacy));
  EXPECT_FALSE(s.sound);
  EXPECT_EQ(s.language, "vi");
  ASSERT_TRUE(fs::exists(p));
  EXPECT_EQ(read_json(p)["sound"], false);

  json other = {{"sound", true}, {"language", "en"}};
  Settings t;
  EXPECT_TRUE(t.load(p, &other));
  EXPECT_FALSE(t.sound);
  EXPECT_EQ(t.language, "vi");

  // Bad old values just stay at their defaults; a save without the section leaves no file behind.
  TempDir d2("settings");
  json bad = {{"sound", "off"}, {"language", 7}};
  Settings u;
  EXPECT_TRUE(u.load(d2.str() + "/settings.json", &bad));
  EXPECT_TRUE(u.sound);
  EXPECT_EQ(u.language, "");
  TempDir d3("settings");
  Settings v;
  json none = json::object();
  EXPECT_TRUE(v.load(d3.str() + "/settings.json", &none));
  EXPECT_FALSE(fs::exists(d3.path / "settings.json"));
}

TEST(Settings, BindingsConflictsAndKeyNames) {
  Settings s;
  s.reset();
  EXPECT_EQ(s.action_for(SDLK_SPACE), "call_wave");
  EXPECT_EQ(s.action_for('Q'), "spell_meteor");  // a shifted letter is the same key
  EXPECT_TRUE(s.conflicts("pause").empty());
  s.bind("hero", SDLK_q);
  EXPECT_EQ(s.conflicts("hero"), std::vector<std::string>{"spell_meteor"});
  EXPECT_EQ(s.conflicts("spell_meteor"), std::vector<std::string>{"hero"});
  s.bind("nonsense", SDLK_z);
  s.bind("pause", 0);
  EXPECT_EQ(s.key_of("pause"), SDLK_p);
  s.reset_keys();
  EXPECT_TRUE(s.conflicts("hero").empty());
  for (int k : {(int)SDLK_F12, (int)SDLK_SPACE, (int)SDLK_a, (int)SDLK_1, (int)SDLK_TAB, (int)SDLK_KP_5})
    EXPECT_EQ(Settings::key_from_name(Settings::key_name(k)), k) << Settings::key_name(k);
  EXPECT_EQ(Settings::key_from_name("f12"), SDLK_F12);
  EXPECT_EQ(Settings::key_from_name(""), 0);
  EXPECT_EQ(Settings::key_from_name(std::string(200, 'x')), 0);
}

// The file goes beside a save kept in its own folder (--save-dir), to the configuration folder when the save
// is in the usual data folder, and nowhere while no save file is set.
TEST(Settings, WhereTheFileLives) {
  TempDir home("settings-home");
  std::string old_data = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  std::string old_cfg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
  SaveStore& save = Kit::get().save();
  std::string was = save.path();
  save.load((home.path / "data" / "pathwarden" / "save.json").string());
  EXPECT_EQ(Settings::default_path(), (home.path / "config" / "pathwarden" / "settings.json").string());
  save.load((home.path / "elsewhere" / "save.json").string());
  EXPECT_EQ(Settings::default_path(), (home.path / "elsewhere" / "settings.json").string());
  save.load("");
  EXPECT_EQ(Settings::default_path(), "");
  Settings s;
  EXPECT_TRUE(s.load());
  EXPECT_TRUE(s.save());  // memory only: nothing written anywhere
  auto put_back = [](const char* var, const std::string& v) {
    if (v.empty())
      unsetenv(var);
    else
      setenv(var, v.c_str(), 1);
  };
  put_back("XDG_DATA_HOME", old_data);
  put_back("XDG_CONFIG_HOME", old_cfg);
  if (!was.empty()) save.load(was);
}

template <class T>
T* find_live(Node* n, const std::string& name) {
  if (!n) return nullptr;
  for (auto& c : n->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (c->name() == name)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    if (T* t = find_live<T>(c.get(), name)) return t;
  }
  return nullptr;
}

// The title menu over a save in a folder of its own, so the settings file goes beside it.
struct PagesFixture : ::testing::Test {
  TempDir dir{"settings-ui"};
  std::unique_ptr<SceneTree> tree;
  Main* main = nullptr;
  UI* ui = nullptr;

  void SetUp() override {
    load_shipped_data();
    files::set_save_dir(dir.str());
    Kit::get().save().load(dir.str() + "/save.json");
    Meta::get().setup(Kit::get().save());
    Viewport::main().set_size({1920, 1080});
    Language::get().set_current("en");
    RemoteConfig::get().set(json::object());
    Adverts::get().reset();
    start();
  }
  void start() {
    tree = std::make_unique<SceneTree>();
    auto m = std::make_unique<Main>();
    main = m.get();
    tree->root()->add_child(std::move(m));
    ui = main->ui;
    steps(2);
  }
  void TearDown() override {
    tree.reset();
    Settings::get().reset();
    Settings::get().apply();
    Language::get().set_current("en");
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) tree->step();
  }
  Control* named(const std::string& name) { return find_live<Control>(ui->panel, name); }
  glm::vec2 at(const Control* c, glm::vec2 local) {
    ui->layout();
    return glm::vec2(c->global_xf() * glm::vec3(local, 1.0f)) * UILayer::screen_scale();
  }
  void mouse(InputEvent::Type t, glm::vec2 px) {
    InputEvent ev;
    ev.type = t;
    ev.pos = px;
    ui->input(ev);
  }
  // Presses the button `name`, inside the control `in` when given.
  void press(const std::string& name, const std::string& in = "") {
    steps(20);  // pop-ins settle
    Control* scope = in.empty() ? ui->panel : named(in);
    ASSERT_TRUE(scope) << "no " << in << " on " << ui->screen;
    Button* b = find_live<Button>(scope, name);
    ASSERT_TRUE(b) << "no button " << name << " in " << in << " on " << ui->screen;
    glm::vec2 p = at(b, b->size * 0.5f);
    mouse(InputEvent::Type::MOUSE_DOWN, p);
    mouse(InputEvent::Type::MOUSE_UP, p);
    steps(1);
  }
  // Drags the slider in row `row` from its middle to a fraction of its track.
  void drag(const std::string& row, float to) {
    steps(20);
    auto* s = find_live<settings_ui::Slider>(named(row), "Slider");
    ASSERT_TRUE(s);
    float r = 20.0f, x0 = r, x1 = s->size.x - r;
    mouse(InputEvent::Type::MOUSE_DOWN, at(s, {s->size.x * 0.5f, s->size.y * 0.5f}));
    mouse(InputEvent::Type::MOUSE_MOVE, at(s, {x0 + (x1 - x0) * (to + 0.5f) * 0.5f, s->size.y * 0.5f}));
    mouse(InputEvent::Type::MOUSE_MOVE, at(s, {x0 + (x1 - x0) * to, s->size.y * 0.5f}));
    mouse(InputEvent::Type::MOUSE_UP, at(s, {x0 + (x1 - x0) * to, s->size.y * 0.5f}));
    steps(1);
  }
  void key(int k) {
    InputEvent ev;
    ev.type = InputEvent::Type::KEY_DOWN;
    ev.key = k;
    Viewport::main().input.emit(ev);
    InputEvent up = ev;
    up.type = InputEvent::Type::KEY_UP;
    Viewport::main().input.emit(up);
    steps(1);
  }
};

// Every setting changed through its page, then found in settings.json and in force after a restart.
TEST_F(PagesFixture, EveryPageChangeIsKeptAcrossARestart) {
  ui->show_settings();
  press("SoundPage");
  EXPECT_EQ(ui->screen, "settings-sound");
  drag("Music", 0.25f);
  EXPECT_EQ(Settings::get().music, 25);
  EXPECT_NEAR(MusicStream::get().volume(), 0.25, 1e-9);  // applied at once
  drag("Effects", 0.5f);
  EXPECT_EQ(Settings::get().effects, 50);
  press("Switch", "MusicPauses");
  press("Switch", "SoundToggle");
  EXPECT_FALSE(Kit::get().sound->enabled);
  EXPECT_FALSE(MusicStream::get().enabled());
  press("Back");
  EXPECT_EQ(ui->screen, "settings");

  press("DisplayPage");
  press("Switch", "Fullscreen");
  press("Switch", "Vsync");
  press("Choice_high", "Quality");
  press("ScaleUp", "Scale");
  press("ScaleUp", "Scale");
  press("Switch", "PauseOnFocus");
  key(27);  // Escape backs out of a page
  EXPECT_EQ(ui->screen, "settings");

  press("ControlsPage");
  press("Bind", "Key_pause");
  EXPECT_EQ(settings_ui::capturing(), "pause");
  key(SDLK_k);
  EXPECT_EQ(Settings::get().key_of("pause"), SDLK_k);
  // A clash is shown on both rows and the key still takes.
  press("Bind", "Key_hero");
  key(SDLK_k);
  EXPECT_TRUE(find_live<Label>(named("Key_pause"), "Conflict"));
  EXPECT_TRUE(find_live<Label>(named("Key_hero"), "Conflict"));
  // Escape while waiting cancels only the waiting.
  press("Bind", "Key_screenshot");
  key(27);
  EXPECT_EQ(ui->screen, "controls");
  EXPECT_EQ(Settings::get().key_of("screenshot"), SDLK_F12);
  press("Bind", "Key_hero");
  key(SDLK_j);
  press("Back");

  press("Language");
  EXPECT_EQ(Language::get().current(), "vi");

  json j = read_json(dir.path / "settings.json");
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["music"], 25);
  EXPECT_EQ(j["effects"], 50);
  EXPECT_EQ(j["sound"], false);
  EXPECT_EQ(j["music_pauses"], false);
  EXPECT_EQ(j["fullscreen"], true);
  EXPECT_EQ(j["vsync"], false);
  EXPECT_EQ(j["quality"], "high");
  EXPECT_EQ(j["ui_scale"], 120);
  EXPECT_EQ(j["pause_on_focus_loss"], false);
  EXPECT_EQ(j["keys"]["pause"], "K");
  EXPECT_EQ(j["keys"]["hero"], "J");
  EXPECT_EQ(j["language"], "vi");
  // None of it went into the progress record.
  EXPECT_FALSE(Kit::get().save().data.contains("settings"));

  // A restart: the memory forgets, the file remembers.
  tree.reset();
  Settings::get().reset();
  Settings::get().apply();
  Language::get().set_current("en");
  start();
  Settings& s = Settings::get();
  EXPECT_EQ(s.music, 25);
  EXPECT_EQ(s.effects, 50);
  EXPECT_FALSE(Kit::get().sound->enabled);
  EXPECT_EQ(Language::get().current(), "vi");
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.ui_scale, 120);
  EXPECT_EQ(s.key_of("pause"), SDLK_k);
  ui->show_settings();
  steps(20);
  EXPECT_EQ(find_live<Button>(named("SoundToggle"), "Switch")->text, Language::get().tr("OFF"));
}

// A damaged settings file does not stop the game: it starts on defaults and keeps the file for a look.
TEST_F(PagesFixture, ADamagedFileStillStartsTheGame) {
  tree.reset();
  write_text(dir.path / "settings.json", "{ \"music\": 50, oops");
  start();
  EXPECT_EQ(ui->screen, "menu");
  EXPECT_EQ(Settings::get().music, Settings().music);
  EXPECT_EQ(set_aside(dir.path).size(), 1u);
}

// The quit confirmation asks first; Escape and "keep playing" go back to the title menu.
TEST_F(PagesFixture, QuittingAsksFirst) {
  Viewport::main().quit_requested = false;
  settings_ui::show_quit_confirm(*ui);
  press("Stay");
  EXPECT_EQ(ui->screen, "menu");
  EXPECT_FALSE(Viewport::main().quit_requested);
  settings_ui::show_quit_confirm(*ui);
  key(27);
  EXPECT_EQ(ui->screen, "menu");
  EXPECT_FALSE(Viewport::main().quit_requested);
  settings_ui::show_quit_confirm(*ui);
  press("Quit");
  EXPECT_TRUE(Viewport::main().quit_requested);
  Viewport::main().quit_requested = false;
}

}  // namespace

namespace {

// Shortcuts follow the bindings: a rebound key acts, the old one no longer does; F12 saves the last frame into
// the screenshot folder (beside a save kept in its own folder) and a toast names the file.
TEST_F(PagesFixture, ReboundKeysActAndTheScreenshotKeySavesAPicture) {
  std::vector<std::string> saved;
  Viewport::main().save_screenshot = [&](const std::string& path, bool, float) {
    saved.push_back(path);
    write_text(path, "png");
    return true;
  };
  EXPECT_EQ(settings_ui::screenshot_folder(), (dir.path / "screenshots").string());
  key(SDLK_F12);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(fs::path(saved[0]).parent_path(), dir.path / "screenshots");
  EXPECT_NE(ui->last_text.find(fs::path(saved[0]).filename().string()), std::string::npos) << ui->last_text;
  // Two in the same second do not overwrite each other.
  key(SDLK_F12);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_NE(saved[0], saved[1]);

  Settings& s = Settings::get();
  s.bind("screenshot", SDLK_F5);
  s.bind("pause", SDLK_k);
  key(SDLK_F12);
  EXPECT_EQ(saved.size(), 2u);
  key(SDLK_F5);
  EXPECT_EQ(saved.size(), 3u);
  // A binding left waiting does not follow the player off the page and swallow the shortcuts.
  settings_ui::show_controls(*ui);
  press("Bind", "Key_hero");
  EXPECT_EQ(settings_ui::capturing(), "hero");
  ui->show_menu();
  EXPECT_EQ(settings_ui::capturing(), "");
  main->start_level(1);
  steps(5);
  key(SDLK_p);
  EXPECT_FALSE(tree->paused);
  key(SDLK_k);
  EXPECT_TRUE(tree->paused);
  key(SDLK_k);
  EXPECT_FALSE(tree->paused);

  // No picture to be had: a toast says so and nothing claims success.
  Viewport::main().save_screenshot = [](const std::string&, bool, float) { return false; };
  key(SDLK_F5);
  EXPECT_EQ(ui->last_text, Language::get().tr("SCREENSHOT_FAILED"));
  Viewport::main().save_screenshot = nullptr;
}

}  // namespace
