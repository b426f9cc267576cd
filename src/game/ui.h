#pragma once
// The interface layer over the 3D view. (First version: the calls the game shell and the battle make, without
// drawing anything; the screens come with the interface.)
#include <string>

#include "engine/core/node.h"
#include "engine/scene/node3d.h"

namespace pw {

class Main;

class UI : public Node {
 public:
  UI() : Node("UI") { process_mode = ProcessMode::ALWAYS; }
  Main* main = nullptr;
  bool visible = true;

  virtual void show_menu() { screen = "menu"; }
  virtual void show_hud() { screen = "hud"; }
  virtual void show_pause() { screen = "pause"; }
  virtual void show_results(bool win, int stars, bool record) {
    screen = "results";
    (void)win, (void)stars, (void)record;
  }
  virtual void wave_banner(int n, int total) { (void)n, (void)total; }
  virtual void banner(const std::string& text) { last_text = text; }
  virtual void toast(const std::string& text) { last_text = text; }
  virtual void field_tap(const Vec2& pos) { (void)pos; }
  virtual void float_gold(const Vec3& at, int gold) { (void)at, (void)gold; }
  virtual void float_word(const Vec3& at, const std::string& text) { (void)at, (void)text; }
  virtual void lives_hit() {}

  // Which screen shows now ("menu", "hud", "pause", "results"), for tests and the autopilot.
  std::string screen;
  std::string last_text;
};

}  // namespace pw
