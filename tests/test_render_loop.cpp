// The windowed loop: real-time fixed steps, input turned into viewport events, background notice, quitting.
#include <gtest/gtest.h>

#include <algorithm>

#include <SDL.h>

#include "engine/core/scene_tree.h"
#include "engine/kit/app_runner.h"
#include "engine/kit/effects_gl.h"
#include "engine/kit/look_gl.h"
#include "engine/platform/viewport.h"

using namespace pw;

namespace {

struct Counter : Node {
  int steps = 0;
  void process(double) override { steps++; }
};

TEST(WindowLoop, RunsRealTimeStepsInstallsKitAndQuits) {
  SceneTree tree;
  auto* c = tree.root()->make_child<Counter>();
  WindowOptions wo;
  wo.hidden = true;
  wo.vsync = false;
  double t = 0.0, due = 0.0, last = 0.0;
  int frames = 0;
  bool hook = false;
  Viewport::main().quit_requested = false;
  int code = run_windowed(tree, wo, [&](double dt) {
    t += dt;
    // A slow frame on a busy machine catches up by at most eight steps rather than spiralling.
    last = std::min(dt / SceneTree::STEP, 8.0);
    due += last;
    frames++;
    hook = hook || (bool)Viewport::main().save_screenshot;
    if (t >= 0.5) Viewport::main().quit_requested = true;
  });
  if (code == 1 && !hook) GTEST_SKIP() << "no window here";
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(hook);
  // Real time decides the steps (about thirty for half a second), up to eight a frame. The frame that asks to
  // quit ends before it steps: on a slow machine with a few long frames that one is a large share.
  EXPECT_GE(c->steps, (int)((due - last) * 0.6)) << frames << " frames";
  EXPECT_LE(c->steps, (int)(t / SceneTree::STEP) + 2);
  EXPECT_NE(dynamic_cast<LookKitGL*>(Kit::get().look.get()), nullptr);
  EXPECT_NE(dynamic_cast<EffectsKitGL*>(Kit::get().fx.get()), nullptr);
  // Once the loop has ended there is nothing to take pictures of.
  EXPECT_FALSE((bool)Viewport::main().save_screenshot);
}

TEST(WindowLoop, InputBecomesViewportEventsAndTaps) {
  WindowedApp app;
  WindowOptions wo;
  wo.width = 800;
  wo.height = 600;
  wo.hidden = true;
  wo.vsync = false;
  Viewport::main().keep_size = false;
  if (!app.open(wo, false)) GTEST_SKIP() << "no window here";
  SceneTree tree;
  auto& vp = Viewport::main();
  vp.quit_requested = false;
  std::vector<InputEvent> seen, unhandled;
  int a = vp.input.connect([&](InputEvent& e) {
    seen.push_back(e);
    if (e.type == InputEvent::Type::MOUSE_DOWN && e.pos.x > 700) e.consumed = true;  // a control takes it
  });
  int b = vp.unhandled_input.connect([&](const InputEvent& e) { unhandled.push_back(e); });
  int paused = 0;
  tree.app_paused.connect([&] { paused++; });

  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 120;
  e.button.y = 80;
  SDL_PushEvent(&e);
  e.button.x = 750;
  SDL_PushEvent(&e);
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.25f;
  SDL_PushEvent(&f);
  SDL_Event bg{};
  bg.type = SDL_APP_DIDENTERBACKGROUND;
  SDL_PushEvent(&bg);
  app.frame(tree, nullptr);

  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].type, InputEvent::Type::MOUSE_DOWN);
  EXPECT_EQ(seen[0].button, 1);
  EXPECT_NEAR(seen[0].pos.x, 120.0f, 1.0f);
  EXPECT_NEAR(seen[0].pos.y, 80.0f, 1.0f);
  // The touch arrives as itself and as a left press at the same point.
  bool touch = false, tap = false;
  for (auto& s : seen) {
    if (s.type == InputEvent::Type::TOUCH_DOWN) touch = true;
    if (s.type == InputEvent::Type::MOUSE_DOWN && std::abs(s.pos.x - 400.0f) < 2.0f &&
        std::abs(s.pos.y - 150.0f) < 2.0f)
      tap = true;
  }
  EXPECT_TRUE(touch);
  EXPECT_TRUE(tap);
  // What a control consumed does not fall through.
  for (auto& u : unhandled) EXPECT_LT(u.pos.x, 700.0f);
  EXPECT_EQ(paused, 1);

  // A resized window resizes the viewport; with a fixed drawing size it does not.
  glm::ivec2 got(0);
  int c = vp.size_changed.connect([&](glm::ivec2 s) { got = s; });
  app.window.set_size(640, 360);
  app.frame(tree, nullptr);
  EXPECT_EQ(vp.size(), glm::ivec2(640, 360));
  EXPECT_EQ(got, glm::ivec2(640, 360));
  vp.keep_size = true;
  vp.set_size({1280, 720});
  app.window.set_size(500, 500);
  app.frame(tree, nullptr);
  EXPECT_EQ(vp.size(), glm::ivec2(1280, 720));
  // The picture keeps the drawing size whatever the window.
  std::vector<uint8_t> px;
  glm::ivec2 sz;
  ASSERT_TRUE(app.renderer.read_pixels(px, sz));
  EXPECT_EQ(sz, glm::ivec2(1280, 720));
  vp.keep_size = false;
  vp.input.disconnect(a);
  vp.unhandled_input.disconnect(b);
  vp.size_changed.disconnect(c);

  // F11 belongs to the window (fullscreen on and off), not to the game.
  size_t before = seen.size();
  a = vp.input.connect([&](InputEvent& ev) { seen.push_back(ev); });
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_F11;
  SDL_PushEvent(&k);
  SDL_PushEvent(&k);
  k.key.keysym.sym = SDLK_SPACE;
  SDL_PushEvent(&k);
  app.frame(tree, nullptr);
  ASSERT_EQ(seen.size(), before + 1);
  EXPECT_EQ(seen.back().key, SDLK_SPACE);
  vp.input.disconnect(a);

  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  EXPECT_FALSE(app.frame(tree, nullptr));
  vp.quit_requested = false;
}

}  // namespace
