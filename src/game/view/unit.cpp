/*
 * Drives a figure's model, turning and health bar from state held by an Actor. setup_body has to
 * come first: it fills the action-to-clip map, finds the animation player and sets the height and
 * hover that the bar and head point are placed by. From then on sync compares the Actor's show
 * state with the values it saw last and calls play, face, make_bar and set_bar where they differ.
 * Bar materials and meshes are shared between units, so altering one in place would show on other
 * bars too.
 */
#include "game/view/unit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "engine/scene/clip_warnings.h"
#include "game/sim/actor.h"

namespace pw {

std::shared_ptr<StandardMaterial> Unit::_bar_bg;
std::map<std::string, std::shared_ptr<StandardMaterial>> Unit::_bar_fg;

// Depth-first search that tests a child before that child's own subtree. The node passed in is not
// tested itself, and null means no player below it.
static AnimationPlayer* find_player(Node* n) {
  for (auto& c : n->children()) {
    if (auto* p = dynamic_cast<AnimationPlayer*>(c.get())) return p;
    if (auto* p = find_player(c.get())) return p;
  }
  return nullptr;
}

void Unit::setup_body(const std::string& look_id, double scale_mul) {
  look = &Looks::get_look(look_id);
  height = look->height * scale_mul;
  hover = look->hover;
  anims = *look->anims;
  std::unique_ptr<Node3D> b = Looks::make(look->model, height, look->tint);
  b->position.y = (float)hover;
  body = add_child(std::move(b));
  anim = find_player(body);
  // Clip numbers belong to one player, so the remembered ones are dropped before play("walk")
  // below. A matching old number would make play return without starting anything.
  _asked_valid = false;
  _cur_clip = -1;
  warn_missing_clips(look->model, anim, anims);
  if (anim)
    for (const char* a : {"walk", "idle", "run"}) {
      auto it = anims.find(a);
      if (it != anims.end() && anim->has_animation(it->second)) anim->set_loop(it->second, true);
    }
  if (hover > 0.6) Kit::get().look->blob_shadow(this, (float)(height * 0.55));
  play("walk");
}

// Needs a non-null anim, which play checks first. An unknown action falls back to "idle", and the
// outcome, even -1, is remembered under the name asked.
int Unit::_resolve(const std::string& action) {
  if (_asked_valid && action == _asked) return _asked_clip;
  int clip = -1;
  auto it = anims.find(action);
  if (it != anims.end()) clip = anim->clip_index(it->second);
  if (clip < 0) {
    it = anims.find("idle");
    if (it != anims.end()) clip = anim->clip_index(it->second);
  }
  _asked = action;
  _asked_clip = clip;
  _asked_valid = true;
  return clip;
}

// Without force, a clip that is already current is left alone, even if it has ended or the speed
// differs. The test is on resolved clips, so two actions that both fall back to "idle" count as
// the same.
void Unit::play(const std::string& action, bool force, double speed) {
  if (!anim) return;
  int clip = _resolve(action);
  if (clip < 0) return;
  if (clip == _cur_clip && !force) return;
  _cur_clip = clip;
  anim->play_index(clip, 0.12, speed);
  cur_anim = anim->current_animation();
}

void Unit::act(const std::string& action, double lock, double speed) {
  play(action, true, speed);
  _lock_t = lock;
}

// The call that uses up the lock still returns early: with a lock of 0.5 and dt of 0.25, two calls
// count down and the third plays.
void Unit::loop_anim(const std::string& action, double dt) {
  if (_lock_t > 0.0) {
    _lock_t -= dt;
    return;
  }
  play(action);
}

void Unit::face(const Vec3& dir) {
  if (!body) return;
  double x = dir.x, z = dir.z;
  // With almost no horizontal length the direction gives no usable angle, so the body keeps its
  // heading.
  if (x * x + z * z < 0.0001) return;
  double target = std::atan2(x, z);
  double from = body->rotation.y;
  // Shortest signed difference, wrapped into [-pi, pi).
  double diff = std::fmod(target - from, glm::two_pi<double>());
  // Example: from 3.0 to -3.0 gives diff -6.0; fmod(-12.0, 2 pi) is about -5.717, and subtracting
  // -6.0 leaves 0.283, the short way round.
  diff = std::fmod(2.0 * diff, glm::two_pi<double>()) - diff;
  body->rotation.y = (float)(from + diff * 0.35);
}

Color Unit::color_from_hex(const std::string& hex) { return Actor::color_from_hex(hex); }

// Channels round to 8 bits, so 0.5 becomes "80", and colours closer than one step can share a key
// and thereby a material in set_bar.
std::string Unit::hex_key(const Color& c) {
  auto b = [](float f) { return (unsigned)std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", b(c.r), b(c.g), b(c.b), b(c.a));
  return buf;
}

std::shared_ptr<StandardMaterial> Unit::_bar_mat(const Color& c) {
  auto m = std::make_shared<StandardMaterial>();
  m->unshaded = true;
  m->albedo_color = c;
  m->billboard = StandardMaterial::Billboard::ENABLED;
  // set_bar shortens the strip by scaling its node, so the billboard has to keep that scale.
  m->billboard_keep_scale = true;
  m->transparency = StandardMaterial::Transparency::ALPHA;
  m->no_depth_test = true;
  m->render_priority = 10;
  m->cast_shadow = false;
  m->no_toon = true;
  m->vertex_color_use_as_albedo = true;  // the strip's rim (the backing has no vertex colours)
  return m;
}

// Bar quads are shared by width (enemies use a handful of widths), so hundreds of bars upload a few meshes.
static MeshPtr bar_quad(float w, float h, bool strip) {
  static std::map<std::tuple<float, float, bool>, MeshPtr> cache;
  auto key = std::make_tuple(w, h, strip);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  MeshPtr m = strip ? primitives::quad(Vec2(w, h), Vec3(w * 0.5f, 0.0f, 0.001f)) : primitives::quad(Vec2(w, h));
  if (strip && !m->surfaces.empty()) {
    // The strip carries its own dark rim: where enemies bunch and bars overlap, each strip keeps its edges
    // instead of running into its neighbour's (strips draw after every backing, nearest last).
    Surface& sf = m->surfaces[0];
    const size_t n = sf.positions.size();
    const glm::vec4 ink(0.09f, 0.06f, 0.05f, 1.0f);
    // For the 0.11 high strip from make_bar, h * 0.3 is 0.033, so the 0.03 cap applies.
    float r = std::min(0.03f, h * 0.3f);
    std::vector<uint32_t> idx = sf.indices;
    if (idx.empty())
      for (uint32_t i = 0; i < n; i++) idx.push_back(i);
    Surface out = sf;
    out.colors.clear();
    out.positions.clear();
    out.normals.clear();
    out.uvs.clear();
    out.indices.clear();
    // Rim first (behind), then the coloured core inset by r, nudged toward the viewer.
    for (int pass = 0; pass < 2; pass++)
      for (size_t i = 0; i < n; i++) {
        glm::vec3 p = sf.positions[i];
        if (pass == 0) {
          p.z = 0.0f;
          // The rim grows by r above and below: 0.11 becomes 0.17, the height of the backing.
          p.y *= (h + 2.0f * r) / h;
        } else {
          // The ends are inset instead, so the strip keeps its width w. std::clamp needs w to be
          // at least 2 * r.
          p.x = std::clamp(p.x, r, w - r);
          p.z = 0.002f;
        }
        out.positions.push_back(p);
        if (!sf.normals.empty()) out.normals.push_back(sf.normals[i]);
        if (!sf.uvs.empty()) out.uvs.push_back(sf.uvs[i]);
        out.colors.push_back(pass == 0 ? ink : glm::vec4(1.0f));
      }
    for (int pass = 0; pass < 2; pass++)
      for (uint32_t i : idx) out.indices.push_back(i + (uint32_t)(pass * n));
    auto fresh = std::make_shared<Mesh>();
    fresh->name = "bar_strip";
    fresh->add_surface(std::move(out));
    m = fresh;
  }
  cache[key] = m;
  return m;
}

void Unit::make_bar(double width) {
  if (!_bar_bg) {
    _bar_bg = _bar_mat(Color(0.08f, 0.06f, 0.06f, 0.9f));
    // One below the strips: with no depth test, draw order alone keeps the strip in front.
    _bar_bg->render_priority = 9;
  }
  // queue_free leaves the old node to be deleted later, so both pointers are cleared here and then
  // set to the new bar.
  if (bar_root) {
    bar_root->queue_free();
    bar_root = nullptr;
    bar_fg = nullptr;
  }
  auto root = std::make_unique<Node3D>("Bar");
  root->position.y = (float)(hover + height + 0.35);
  root->add_tag("no_toon");
  float w = (float)width;
  auto bg = std::make_unique<MeshInstance3D>("BarBg", bar_quad(w + 0.08f, 0.17f, false));
  bg->material_override = _bar_bg;
  bg->cast_shadow = false;
  root->add_child(std::move(bg));
  auto fg = std::make_unique<MeshInstance3D>("BarFg", bar_quad(w, 0.11f, true));
  // The strip mesh runs from x = 0 to w, so this puts its left edge at the bar's left end and
  // scaling drains it from the right.
  fg->position.x = -w * 0.5f;
  fg->cast_shadow = false;
  bar_fg = root->add_child(std::move(fg));
  bar_root = add_child(std::move(root));
  set_bar(1.0, "#5ad04a");
}

void Unit::set_bar(double f, const Color& c) {
  if (!bar_fg) return;
  // The 0.001 floor keeps the scale from reaching zero, which would make the transform impossible
  // to invert.
  bar_fg->scale.x = (float)std::clamp(f, 0.001, 1.0);
  std::string key = hex_key(c);
  auto it = _bar_fg.find(key);
  if (it == _bar_fg.end()) it = _bar_fg.emplace(key, _bar_mat(c)).first;
  bar_fg->material_override = it->second;
}

void Unit::set_bar(double f, const std::string& hex) { set_bar(f, color_from_hex(hex)); }

Vec3 Unit::head_pos() const { return global_position() + Vec3(0.0f, (float)(hover + height * 0.6), 0.0f); }

void Unit::die_fx(double secs) {
  if (bar_root) bar_root->visible = false;
  bool has_death = false;
  if (anim) {
    auto it = anims.find("die");
    has_death = it != anims.end() && anim->has_animation(it->second);
  }
  if (has_death) play("die", true);
  SceneTree* t = tree();
  // Without a scene tree there is nothing to run a tween, so the unit is released straight away.
  if (!t) {
    queue_free();
    return;
  }
  Tween& tw = t->create_tween(this);
  // With secs at 1.1, a death clip gets 0.66 before a shrink of 0.44; without one the wait is just
  // 0.05.
  tw.tween_interval(has_death ? secs * 0.6 : 0.05);
  tw.tween_value<Vec3>([this] { return scale; }, [this](const Vec3& v) { scale = v; }, Vec3(0.05f), secs * 0.4)
      .set_trans(Trans::BACK)
      .set_ease(Ease::IN);
  tw.tween_callback([this] { queue_free(); });
}

void Unit::sync(const Actor& a) {
  const Actor::Show& sh = a.show;
  // Comparing a serial rather than the action name lets the same action shown twice in a row be
  // noticed.
  if (sh.serial != _seen_serial) {
    _seen_serial = sh.serial;
    if (!sh.action.empty()) play(sh.action, sh.forced, sh.speed);
  }
  if (sh.walk_rate != _seen_rate) {
    _seen_rate = sh.walk_rate;
    if (anim) anim->speed_scale = sh.walk_rate;
  }
  // Each turn eases the body a step towards where the figure faces, as many steps as it turned.
  if (sh.turns != _seen_turns) {
    // Unsigned subtraction survives the counter wrapping. Eight steps leave 0.65^8, about 3
    // percent, of the angle, so further ones would barely show.
    uint32_t n = std::min<uint32_t>(sh.turns - _seen_turns, 8);
    _seen_turns = sh.turns;
    for (uint32_t i = 0; i < n; i++) face(sh.facing);
  }
  if (sh.bar_w != _seen_bar_w) {
    _seen_bar_w = sh.bar_w;
    if (sh.bar_w > 0.0) make_bar(sh.bar_w);
    // make_bar leaves a full bar in its default colour; -1 differs from any real fill, so the
    // block below repaints it.
    _seen_bar_f = -1.0;
  }
  if (bar_fg && (sh.bar_f != _seen_bar_f || sh.bar_c != _seen_bar_c)) {
    _seen_bar_f = sh.bar_f;
    _seen_bar_c = sh.bar_c;
    set_bar(sh.bar_f, sh.bar_c);
  }
  if (bar_root) bar_root->visible = sh.bar_shown;
}

}  // namespace pw
