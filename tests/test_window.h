#pragma once
// A hidden window with a GL context at a fixed drawing size, for tests that draw. Null when this machine
// cannot open one (the tests then skip).
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/kit/app_runner.h"
#include "engine/platform/viewport.h"

namespace pwtest {

inline pw::WindowedApp* open_hidden_window(int w, int h) {
  pw::Viewport::main().keep_size = true;
  pw::Viewport::main().set_size({w, h});
  pw::WindowOptions wo;
  wo.width = w;
  wo.height = h;
  wo.hidden = true;
  wo.vsync = false;
  auto* app = new pw::WindowedApp();
  if (!app->open(wo, false)) {
    delete app;
    return nullptr;
  }
  return app;
}

// A suite whose tests share one hidden W x H window; they skip where no GL context can be had.
template <int W, int H>
class WindowSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app = open_hidden_window(W, H); }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  void SetUp() override {
    if (!app) GTEST_SKIP() << "no GL context here";
  }
  static inline pw::WindowedApp* app = nullptr;
};

// The tree drawn at `s` twice (the second frame has every cache and upload settled) and its pixels read back.
inline std::vector<uint8_t> settled_pixels(pw::WindowedApp& app, pw::SceneTree& tree, const pw::RenderSettings& s,
                                           glm::ivec2* size = nullptr) {
  app.renderer.settings = s;
  app.draw(tree);
  app.draw(tree);
  std::vector<uint8_t> px;
  glm::ivec2 sz;
  EXPECT_TRUE(app.renderer.read_pixels(px, sz));
  if (size) *size = sz;
  return px;
}

}  // namespace pwtest
