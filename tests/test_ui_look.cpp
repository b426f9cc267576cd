// The battle interface drawn offscreen at 1920x1080 and 1280x720: HUD, an empty spot's ring, an upgraded tower's
// ring with powers, and wave call buttons with their bonus. Checks that the wooden plate and the ring buttons
// reach the picture where the layout puts them; the pictures go to $PW_UI_OUT (or the test temp dir).
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/app_runner.h"
#include "engine/platform/viewport.h"
#include "engine/ui/ui_layer.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/sim/holder.h"
#include "game/sim/tower.h"
#include "game/ui/ui.h"
#include "test_support.h"
#include "test_window.h"

using namespace pw;
using namespace pwtest;

namespace {

std::string out_dir() {
  const char* d = std::getenv("PW_UI_OUT");
  return d ? d : ::testing::TempDir();
}

class UiLook : public ::testing::TestWithParam<glm::ivec2> {
 protected:
  static void SetUpTestSuite() { app = pwtest::open_hidden_window(1920, 1080); }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  void SetUp() override {
    if (!app) GTEST_SKIP() << "no GL context here";
    load_shipped_data();
    Kit::get().save().load(dir.str() + "/save.json");
    Meta::get().setup(Kit::get().save());
    Viewport::main().set_size(GetParam());
    tree = std::make_unique<SceneTree>();
    auto m = std::make_unique<Main>();
    main = m.get();
    tree->root()->add_child(std::move(m));
    main->start_level(1);
    steps(30);
  }
  void TearDown() override {
    if (!app) return;
    tree.reset();
    Viewport::main().set_size({1920, 1080});
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) tree->step();
  }
  // Draws, saves the picture and keeps the pixels.
  void shot(const std::string& name) {
    steps(30);  // pop-ins settle
    app->draw(*tree);
    ASSERT_TRUE(app->renderer.read_pixels(px, size));
    glm::ivec2 vp = GetParam();
    std::string path = out_dir() + "/ui_" + name + "_" + std::to_string(vp.x) + "x" + std::to_string(vp.y) + ".png";
    EXPECT_TRUE(Viewport::main().save_screenshot(path, false, 0.9f)) << path;
  }
  glm::vec3 at(glm::vec2 logical) const {
    glm::vec2 p = logical * UILayer::screen_scale();
    const uint8_t* q = &px[(size_t(p.y) * size.x + size_t(p.x)) * 4];
    return glm::vec3(q[0], q[1], q[2]) / 255.0f;
  }
  Battle* b() { return main->battle.get(); }

  static WindowedApp* app;
  TempDir dir{"uilook"};
  std::unique_ptr<SceneTree> tree;
  Main* main = nullptr;
  std::vector<uint8_t> px;
  glm::ivec2 size{0};
};
WindowedApp* UiLook::app = nullptr;

bool woody(glm::vec3 c) { return c.r > c.g && c.g > c.b && c.r > 0.25f && c.r < 0.6f; }

}  // namespace

TEST_P(UiLook, BattleHudRingsAndWaveCalls) {
  // HUD with the first group's START buttons.
  shot("hud");
  // The plate's wood shows between the lives and the gold.
  const Control* lives = main->ui->_lives_l->parent_control();
  const Control* gold = main->ui->_gold_l->parent_control();
  float gap_x = (lives->global_position().x + lives->size.x + gold->global_position().x) * 0.5f;
  EXPECT_TRUE(woody(at({gap_x, 60}))) << "plate";
  ASSERT_FALSE(main->ui->_wave_btns.empty());

  // An empty spot's ring: four build options.
  Holder* h = b()->holders[0].get();
  main->ui->open_ring(h);
  shot("ring_empty");
  ASSERT_EQ(main->ui->_ring_cells.size(), 4u);
  Button* up = main->ui->_ring_cells[0].b.get();
  glm::vec2 c = up->global_position() + up->size * 0.5f;
  EXPECT_GT(glm::length(at(c)), 0.3f);

  // An upgraded tower at the end of its line with a power bought: powers, sell.
  main->ui->close_ring();
  Holder* h2 = b()->holders[3].get();
  Tower* t = b()->_build(h2, "ranger", 0);
  b()->gold = 900;
  ASSERT_TRUE(b()->buy_power(t, "poison"));
  main->ui->open_ring(h2);
  shot("ring_tower");
  EXPECT_EQ(main->ui->_ring_cells.size(), 3u);

  // The countdown to the second group runs: the wave call shows its bonus.
  main->ui->close_ring();
  b()->call_wave();
  b()->runners.clear();
  b()->next_t = 14.0;
  steps(2);
  shot("wave_bonus");
  ASSERT_FALSE(main->ui->_wave_btns.empty());

  // The desktop advert card covers everything with its countdown.
  main->ui->toast("Tap the battlefield to cast");
  Adverts::get().show("bonus_gold", nullptr);
  ASSERT_TRUE(Adverts::get().showing());
  shot("advert");
  glm::vec3 corner = at({10, 10});
  EXPECT_LT(corner.r + corner.g + corner.b, 0.5f);
  Adverts::get().close_button()->on_pressed();
}

INSTANTIATE_TEST_SUITE_P(Sizes, UiLook, ::testing::Values(glm::ivec2(1920, 1080), glm::ivec2(1280, 720)),
                         [](const auto& info) {
                           return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });
