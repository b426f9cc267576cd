// Battle readability: floating gold that arrives together merged into one number, and damage numbers at hits.
// Both follow the player's settings and only change what the interface draws.
#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/kit/ui_kit.h"
#include "engine/scene/camera3d.h"
#include "game/bot/autopilot.h"
#include "game/shell/main.h"
#include "game/shell/settings.h"
#include "game/ui/ui.h"

namespace pw {

namespace {
double now_of(UI& ui) {
  SceneTree* t = ui.tree();
  return t ? t->real_time() : 0.0;
}

// Drops the numbers that are gone or too old to take more.
void prune(std::vector<UI::Floating>& v, double now, double window) {
  v.erase(std::remove_if(v.begin(), v.end(), [&](const UI::Floating& f) { return !f.l.valid() || now - f.t > window; }),
          v.end());
}

// A new sum on a rising number, kept centred where it was.
void retext(Label* l, const std::string& text) {
  float cx = l->position.x + l->size.x * 0.5f;
  l->text = text;
  glm::vec2 sz = l->get_combined_minimum_size();
  l->size = sz;
  l->position.x = cx - sz.x * 0.5f;
}
}  // namespace

bool UI::_merge_gold(const Vec3& world, int n) {
  if (!Settings::get().merge_gold) return false;
  double now = now_of(*this);
  prune(_gold_floats, now, GOLD_MERGE_SECONDS);
  for (Floating& f : _gold_floats) {
    Label* l = f.l.get();
    if (!l || glm::length(f.at - world) > GOLD_MERGE_RANGE) continue;
    f.sum += n;
    retext(l, "+" + std::to_string(f.sum));
    return true;
  }
  return false;
}

void UI::_remember_gold(Label* l, const Vec3& world, int n) {
  if (!l || !Settings::get().merge_gold) return;
  _gold_floats.push_back({Ref<Label>(l), world, 0, n, now_of(*this)});
}

void UI::float_damage(const BattleEvent& ev) {
  // Off by default, and never for the autopilot: its runs draw nothing new.
  if (!Settings::get().damage_numbers || !visible || !main || !main->cam || main->bot.valid()) return;
  int dmg = std::max(1, (int)std::lround(ev.amount));
  if (!(ev.amount > 0.0)) return;
  double now = now_of(*this);
  // Blows on one enemy in quick succession add up, so a volley reads as one number.
  prune(_damage_floats, now, 0.25);
  for (Floating& f : _damage_floats)
    if (f.who == ev.who)
      if (Label* l = f.l.get()) {
        f.sum += dmg;
        retext(l, std::to_string(f.sum));
        return;
      }
  glm::vec2 p = _to_logical(main->cam->unproject_position(ev.at));
  glm::vec4 colour = ev.flag ? UIKit::hex("#ffb347") : glm::vec4(1.0f, 0.96f, 0.9f, 1.0f);
  Label* l = UIKit::float_text(field, std::to_string(dmg), p - glm::vec2(0.0f, 18.0f), colour, ev.flag ? 30 : 24);
  if (!l) return;
  l->set_name("DamageText");
  l->outline_size = 6;
  l->outline_color = glm::vec4(0.12f, 0.03f, 0.02f, 0.95f);
  _damage_floats.push_back({Ref<Label>(l), ev.at, ev.who, dmg, now});
}

}  // namespace pw
