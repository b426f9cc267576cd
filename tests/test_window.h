#pragma once
// A hidden window with a GL context at a fixed drawing size, for tests that draw. Null when this machine
// cannot open one (the tests then skip).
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

}  // namespace pwtest
