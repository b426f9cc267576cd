// The simulation's side of a figure: size, shown state and the timed death fade.
#include "game/sim/actor.h"

#include <cstdio>

#include "engine/core/scene_tree.h"
#include "game/data/figures.h"

namespace pw {

// The multiplier scales the height but not the hover. The look's id is kept because die_fx() looks
// up its clips later.
void Actor::setup_figure(const std::string& look, double scale_mul) {
  look_id = look;
  const Figures::Look& l = Figures::get_look(look);
  height = l.height * scale_mul;
  hover = l.hover;
  play("walk");
}

void Actor::play(const std::string& action, bool force, double speed) {
  // Repeating the current action without force changes nothing, not even the speed.
  if (!force && action == show.action) return;
  show.action = action;
  show.forced = force;
  show.speed = speed;
  show.serial++;
}

// Starts unconditionally; the inline play() has already made the check.
void Actor::_start(const char* action, bool force, double speed) {
  show.action = action;
  show.forced = force;
  show.speed = speed;
  show.serial++;
}

// The lock runs down only inside loop_anim(). With a lock of 0.5 and steps of 0.25, two calls are
// swallowed and the third starts the looping action.
void Actor::act(const std::string& action, double lock, double speed) {
  play(action, true, speed);
  _lock_t = lock;
}

void Actor::loop_anim(const std::string& action, double dt) {
  if (_lock_t > 0.0) {
    _lock_t -= dt;
    return;
  }
  play(action);
}

void Actor::face(const Vec3& dir) {
  show.facing = dir;
  show.turns++;
}

void Actor::make_bar(double width) {
  static const Color green = color_from_hex("#5ad04a");
  show.bar_w = width;
  set_bar(1.0, green);
}

void Actor::set_bar(double f, const Color& c) {
  show.bar_f = f;
  show.bar_c = c;
}

void Actor::set_bar(double f, const char* hex) { set_bar(f, color_from_hex(hex)); }

// With height 1.0 and hover 0.5 the point lies 1.1 above the origin.
Vec3 Actor::head_pos() const { return global_position() + Vec3(0.0f, (float)(hover + height * 0.6), 0.0f); }

// With 1.1 seconds and a "die" clip, 0.66 pass before a 0.44 shrink; without a clip the wait is
// 0.05, so the figure goes after 0.49.
void Actor::die_fx(double secs) {
  show.bar_shown = false;
  show.dying = true;
  bool has_death = Figures::has_action(Figures::get_look(look_id), "die");
  if (has_death) play("die", true);
  SceneTree* t = tree();
  // Outside a tree there is no tween to end the figure's life, so it is freed directly.
  if (!t) {
    queue_free();
    return;
  }
  Tween& tw = t->create_tween(this);
  tw.tween_interval(has_death ? secs * 0.6 : 0.05);
  tw.tween_value<Vec3>([this] { return scale; }, [this](const Vec3& v) { scale = v; }, Vec3(0.05f), secs * 0.4)
      .set_trans(Trans::BACK)
      .set_ease(Ease::IN);
  tw.tween_callback([this] { queue_free(); });
}

Color Actor::color_from_hex(const std::string& hex) {
  std::string h = !hex.empty() && hex[0] == '#' ? hex.substr(1) : hex;
  // Alpha stays 255 when only six digits are given: "#5ad04a" reads as 90, 208, 74, 255.
  unsigned v[4] = {255, 255, 255, 255};
  if (h.size() != 6 && h.size() != 8) return Color(1.0f);
  for (size_t i = 0; i < h.size() / 2; i++) {
    unsigned x = 0;
    if (std::sscanf(h.substr(i * 2, 2).c_str(), "%2x", &x) != 1) return Color(1.0f);
    v[i] = x;
  }
  return Color(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f);
}

}  // namespace pw
