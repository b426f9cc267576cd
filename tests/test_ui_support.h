#pragma once
// A headless shell on the fixture level fixtures/ui/field.json (one straight road across the map, a spot near
// it, two spots in the corners, two flags side by side), with helpers that press the real controls and tap
// the field the way the window does.
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/language.h"
#include "engine/kit/remote_config.h"
#include "engine/platform/viewport.h"
#include "engine/scene/camera3d.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"
#include "game/ui/ui.h"
#include "test_support.h"

namespace pwtest {

using namespace pw;

struct UiFixture : ::testing::Test {
  TempDir dir{"ui"};
  std::unique_ptr<SceneTree> tree;
  Main* main = nullptr;
  UI* ui = nullptr;

  void SetUp() override {
    load_shipped_data();
    std::ifstream in(std::string(PW_TEST_FIXTURES) + "/ui/field.json");
    DB::get()._level_cache[1] = nlohmann::ordered_json::parse(in);
    files::set_save_dir(dir.str());
    Kit::get().save().load(dir.str() + "/save.json");
    Meta::get().setup(Kit::get().save());
    Meta::get().m()["speed"] = 1;
    RemoteConfig::get().set(nlohmann::ordered_json::object());
    Adverts::get().reset();
    Language::get().set_current("en");
    Viewport::main().set_size({1920, 1080});
    tree = std::make_unique<SceneTree>();
    auto m = std::make_unique<Main>();
    main = m.get();
    tree->root()->add_child(std::move(m));
    ui = main->ui;
    main->start_level(1);
    steps(2);
  }
  void TearDown() override {
    tree.reset();
    DB::get()._level_cache.erase(1);
    Viewport::main().set_size({1920, 1080});
  }
  Battle* b() const { return main->battle.get(); }
  Holder* spot(int i) const { return b()->holders[i].get(); }
  void steps(int n) {
    for (int i = 0; i < n; i++) tree->step();
  }
  void seconds(double s) { steps((int)(s * 60.0 + 0.5)); }

  void send(InputEvent::Type t, glm::vec2 viewport_px, int key = 0) {
    InputEvent ev;
    ev.type = t;
    ev.pos = viewport_px;
    ev.key = key;
    Viewport::main().input.emit(ev);
    if (!ev.consumed) Viewport::main().unhandled_input.emit(ev);
  }
  void key(int k) {
    send(InputEvent::Type::KEY_DOWN, {0, 0}, k);
    send(InputEvent::Type::KEY_UP, {0, 0}, k);
  }
  // Presses and releases the left button at a viewport point.
  void press_at(glm::vec2 viewport_px) {
    send(InputEvent::Type::MOUSE_DOWN, viewport_px);
    send(InputEvent::Type::MOUSE_UP, viewport_px);
  }
  glm::vec2 centre_px(const Control* c) const {
    ui->layout();
    glm::vec2 logical = glm::vec2(c->global_xf() * glm::vec3(c->size * 0.5f, 1.0f));
    return logical * UILayer::screen_scale();
  }
  // Clicks a control at its centre, through the layer's routing.
  void click(const Control* c) {
    ASSERT_NE(c, nullptr);
    press_at(centre_px(c));
  }
  glm::vec2 screen_of(const Vec3& world) const { return main->cam->unproject_position(world); }
  glm::vec2 screen_of_map(double x, double y) const { return screen_of(DB::px_to_world(x, y)); }
  // Taps the ground at a map point.
  void tap_map(double x, double y) { press_at(screen_of_map(x, y)); }
  // Taps a spot, then lets the ring's pop-in finish (it takes no presses while fully transparent).
  void tap_spot(int i) {
    press_at(screen_of(spot(i)->global_position() + Vec3(0, 0.3f, 0)));
    settle();
  }
  void settle() { seconds(0.3); }

  // A live child of the HUD by name (rebuilt HUDs leave the old ones queued until the frame ends).
  template <class T>
  T* hud_child(const std::string& name) const {
    for (auto& c : ui->hud->children())
      if (c->name() == name && !c->is_queued_for_deletion())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  Button* ring_button(int i) const { return ui->_ring_cells.at(i).b.get(); }
  Label* ring_label(int i) const { return ui->_ring_cells.at(i).l.get(); }
  // Where a ring cell stands relative to the ring's origin: its centre line and 75 pixels below its top.
  glm::vec2 ring_offset(int i) const {
    ui->layout();
    const Control* cell = ring_button(i)->parent_control();
    return cell->position + glm::vec2(cell->size.x * 0.5f, 75.0f);
  }
};

}  // namespace pwtest
