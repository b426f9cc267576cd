// A game controller, as SDL's virtual joystick: plugged in and out while the game runs, its stick moving the
// pointer that snaps to buttons and build spots, and a whole first level played with it alone, from the title
// menu to the victory.
#include <SDL.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/core/rng.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/remote_config.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/viewport.h"
#include "engine/ui/ui_layer.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/shell/settings.h"
#include "game/sim/battle.h"
#include "game/sim/holder.h"
#include "game/sim/tower.h"
#include "game/ui/ui.h"
#include "game/ui/ui_gamepad.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

template <class T>
void find_all(Node* n, const std::string& name, std::vector<T*>& out) {
  for (auto& c : n->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (auto* cc = dynamic_cast<Control*>(c.get()); cc && !cc->visible) continue;
    if (c->name() == name)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    find_all(c.get(), name, out);
  }
}

struct Pad : ::testing::Test {
  TempDir dir{"pad"};
  std::unique_ptr<SceneTree> tree;
  Main* main = nullptr;
  UI* ui = nullptr;
  int device = -1;
  SDL_Joystick* joy = nullptr;

  void SetUp() override {
    Rng::seed_process(20261230);
    load_shipped_data();
    files::set_save_dir(dir.str());
    Kit::get().save().load(dir.str() + "/save.json");
    Meta::get().setup(Kit::get().save());
    Viewport::main().set_size({1920, 1080});
    Language::get().set_current("en");
    RemoteConfig::get().set(json::object());
    Adverts::get().reset();
    ASSERT_TRUE(Gamepad::get().enable()) << SDL_GetError();
    plug();
    tree = std::make_unique<SceneTree>();
    auto m = std::make_unique<Main>();
    main = m.get();
    tree->root()->add_child(std::move(m));
    ui = main->ui;
    steps(2);
    ASSERT_EQ(Gamepad::get().count(), 1);
  }
  void TearDown() override {
    tree.reset();
    unplug();
    Gamepad::get().disable();
  }
  void plug() {
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    joy = SDL_JoystickOpen(device);
    ASSERT_TRUE(joy);
  }
  void unplug() {
    if (!joy) return;
    SDL_JoystickClose(joy);
    SDL_JoystickDetachVirtual(device);
    joy = nullptr;
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) tree->step();
  }
  void stick(glm::vec2 v) {
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, (Sint16)std::clamp(v.x * 32767.0f, -32767.0f, 32767.0f));
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, (Sint16)std::clamp(v.y * 32767.0f, -32767.0f, 32767.0f));
  }
  void tap(SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(joy, b, 1);
    steps(2);
    SDL_JoystickSetVirtualButton(joy, b, 0);
    steps(2);
  }
  void trigger(SDL_GameControllerAxis a) {
    SDL_JoystickSetVirtualAxis(joy, a, 32767);
    steps(2);
    SDL_JoystickSetVirtualAxis(joy, a, 0);
    steps(2);
  }
  glm::vec2 cursor() const { return Gamepad::get().cursor; }
  glm::vec2 centre(Control* c) {
    ui->layout();
    return glm::vec2(c->global_xf() * glm::vec3(c->size * 0.5f, 1.0f)) * UILayer::screen_scale();
  }
  glm::vec2 on_screen(const Vec3& world) { return main->cam->unproject_position(world, Viewport::main().size()); }
  // Steers the pointer with the stick until it is close, then lets go so it snaps; true when it rests there.
  bool point_at(glm::vec2 target) {
    for (int i = 0; i < 600; i++) {
      glm::vec2 d = target - cursor();
      float len = glm::length(d);
      if (len < 24.0f) break;
      // Full tilt when far, gently near: the curve makes a half push slow.
      stick(d / len * (len > 240.0f ? 1.0f : 0.6f));
      steps(1);
    }
    stick({0.0f, 0.0f});
    steps(2);
    return glm::length(target - cursor()) < 1.5f;
  }
  Button* live_button(Control* under, const std::string& name) {
    std::vector<Button*> all;
    find_all(under, name, all);
    return all.empty() ? nullptr : all[0];
  }
  bool press(const std::string& name) {
    steps(20);
    Button* b = live_button(ui->root, name);
    if (!b) {
      ADD_FAILURE() << "no button " << name << " on screen " << ui->screen;
      return false;
    }
    EXPECT_TRUE(point_at(centre(b))) << name;
    tap(SDL_CONTROLLER_BUTTON_A);
    return true;
  }
  // Points at a spot, presses A for its ring, then the option at `index` when it is enabled; B closes the rest.
  bool ring_choice(Holder* h, size_t index) {
    // The battle may end while the pointer travels: press nothing on the results screen then.
    if (!point_at(on_screen(h->global_position())) || main->state != Main::State::BATTLE) return false;
    tap(SDL_CONTROLLER_BUTTON_A);
    steps(18);  // the ring pops in
    std::vector<Button*> opts;
    find_all(ui->field, "RoundButton", opts);
    bool ok = ui->_ring && index < opts.size() && !opts[index]->disabled;
    if (ok && point_at(centre(opts[index])) && main->state == Main::State::BATTLE) tap(SDL_CONTROLLER_BUTTON_A);
    if (ui->_ring) tap(SDL_CONTROLLER_BUTTON_B);
    return ok;
  }
};

TEST_F(Pad, PlugAndUnplugWhileTheGameRuns) {
  unplug();
  steps(2);
  EXPECT_EQ(Gamepad::get().count(), 0);
  plug();
  steps(2);
  EXPECT_EQ(Gamepad::get().count(), 1);
  // A second pad works alongside the first.
  int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
  steps(2);
  EXPECT_EQ(Gamepad::get().count(), 2);
  SDL_JoystickDetachVirtual(second);
  steps(2);
  EXPECT_EQ(Gamepad::get().count(), 1);
}

// The stick moves the pointer and lets it come to rest on a button; the D-pad steps between buttons; hints
// name the pad's buttons while it is in use and the keys once the mouse is back.
TEST_F(Pad, ThePointerSnapsAndTheHintsFollowThePad) {
  ASSERT_EQ(ui->screen, "menu");
  EXPECT_EQ(pad_ui::hint("pause"), "P");
  Button* play = live_button(ui->panel, "Play");
  ASSERT_TRUE(play);
  glm::vec2 start = cursor();
  stick({0.0f, 1.0f});
  steps(10);
  EXPECT_GT(cursor().y, start.y + 50.0f);
  EXPECT_TRUE(Gamepad::get().in_use());
  EXPECT_EQ(pad_ui::hint("pause"), "Start");
  // Let go near Play: it lands on its middle.
  EXPECT_TRUE(point_at(centre(play)));
  EXPECT_EQ(ui->hovered(), play);
  // Down from Play: the Upgrades and Settings row.
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  Button* row_l = live_button(ui->panel, "Upgrades");
  Button* row_r = live_button(ui->panel, "Settings");
  EXPECT_TRUE(glm::length(cursor() - centre(row_l)) < 1.5f || glm::length(cursor() - centre(row_r)) < 1.5f);
  // The mouse takes over.
  InputEvent mv;
  mv.type = InputEvent::Type::MOUSE_MOVE;
  mv.pos = {10, 10};
  Viewport::main().input.emit(mv);
  EXPECT_FALSE(Gamepad::get().in_use());
  EXPECT_EQ(pad_ui::hint("pause"), "P");
  // B backs out of a menu screen, as Escape does; on the title menu it asks before quitting.
  press("Settings");
  EXPECT_EQ(ui->screen, "settings");
  tap(SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(ui->screen, "menu");
  tap(SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(ui->screen, "quit-confirm");
  tap(SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(ui->screen, "menu");
}

// Title menu to a won first level with the pad alone: A presses what the pointer rests on, Start pauses, B
// cancels, X calls waves, RT doubles the speed, the shoulders step through the hero and the spells.
TEST_F(Pad, AWholeLevelFromTheTitleMenuToAWin) {
  press("Play");
  press("Level1");
  press("Diff_casual");
  press("Battle");
  ASSERT_EQ(main->state, Main::State::BATTLE);
  Battle* b = main->battle.get();
  ASSERT_TRUE(b);

  // Start pauses and resumes; B does not pause a running battle.
  tap(SDL_CONTROLLER_BUTTON_START);
  EXPECT_TRUE(tree->paused);
  tap(SDL_CONTROLLER_BUTTON_START);
  EXPECT_FALSE(tree->paused);
  tap(SDL_CONTROLLER_BUTTON_B);
  EXPECT_FALSE(tree->paused);
  // The shoulders arm the hero, then each spell, and B lets go of whatever is armed.
  tap(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  EXPECT_EQ(ui->_mode, "hero");
  tap(SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(ui->_mode, "");
  trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  EXPECT_EQ(Meta::get().m()["speed"], 2);

  static const size_t PLAN[] = {1, 0, 2, 0, 1, 2, 0, 2, 0};  // ring order: archer, barracks, mage, artillery
  std::vector<Holder*> spots;
  for (auto& r : b->holders) spots.push_back(r.get());
  std::stable_sort(spots.begin(), spots.end(), [](Holder* x, Holder* y) {
    return glm::length(Vec2(x->position.x, x->position.z)) < glm::length(Vec2(y->position.x, y->position.z));
  });
  size_t next_spot = 0;
  int built = 0;
  for (int t = 0; t < 60 * 900 && !b->over; t += 15) {
    steps(15);
    if (b->over) break;
    if (b->can_call_wave() && (b->next_group == 0 || b->enemies.size() < 5)) tap(SDL_CONTROLLER_BUTTON_X);
    if (b->over) break;
    if (next_spot < spots.size() && (b->towers.size() < 5 || b->gold > 400)) {
      if (ring_choice(spots[next_spot], PLAN[next_spot % 9])) next_spot++, built++;
    } else {
      for (Holder* h : spots)
        if (b->over || (h->tower && jget(h->tower->d, "next").is_array() && ring_choice(h, 0))) break;
    }
  }
  EXPECT_GE(built, 3);
  ASSERT_EQ(main->state, Main::State::RESULT);
  ASSERT_TRUE(live_button(ui->panel, "Continue")) << "level 1 was lost";
  EXPECT_GE(Meta::get().stars_of(1), 1);
  press("Continue");
  EXPECT_EQ(ui->screen, "map");
}

}  // namespace
