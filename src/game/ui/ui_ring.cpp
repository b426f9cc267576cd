// Field taps and the build ring: tap modes (spells, rally, hero), the ring of round buttons around a build spot,
// its enabled states that follow the gold, and the range ring on the ground.
#include <algorithm>
#include <cmath>

#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "engine/ui/font.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"
#include "game/ui/ui.h"
#include "game/view/picking.h"

namespace pw {

namespace {
float flat_dist(const Vec3& a, const Vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }
}  // namespace

double UI::_rally_range(const Tower* t) {
  double px = jnum(t->d, "rally_range", 145.0);
  const Progress& pr = t->b ? t->b->setup.progress : Progress::none();
  return DB::r(px) * pr.up_param("barrack_improved_deployment", "rally_range_factor", 1.0);
}

void UI::field_tap(const Vec2& pos) {
  Battle* b = main ? main->battle.get() : nullptr;
  if (!b) return;
  Camera3D* cam = main->cam;
  Vec3 g = ground_at(pos, cam);
  Language& lang = Language::get();

  // 1: a spell is armed.
  if (_mode == "meteor" || _mode == "reinforce") {
    if (_mode == "reinforce" && !b->on_road(g, 40.0)) {
      toast(lang.tr("NEED_ROAD"));
      return;
    }
    std::string m = _mode;
    _mode = "";
    _submit({BattleCommand::Kind::CAST, 0, 0, m, "", g});
    return;
  }
  // 2: rally mode for the open ring's barracks.
  Holder* rh = _ring_holder.get();
  Tower* rt = rh ? rh->tower.get() : nullptr;
  if (_mode == "rally" && _ring && rt) {
    double rr = _rally_range(rt);
    if (flat_dist(g, rt->global_position()) <= rr + 0.3 && b->on_road(g, 30.0)) {
      _submit({BattleCommand::Kind::RALLY, 0, rt->uid, "", "", g});
    } else {
      toast(lang.tr("RALLY_FAR"));
    }
    _mode = "";
    close_ring();
    return;
  }
  // 3: a build spot or the hero.
  Pick p = pick(*b, pos, cam);
  if (p.holder) {
    _mode = "";
    open_ring(p.holder);
    return;
  }
  if (p.hero) {
    _select_hero();
    return;
  }
  // 4: the hero walks there.
  Soldier* h = b->hero.get();
  if (_mode == "hero" && h && !h->dead) {
    _submit({BattleCommand::Kind::MOVE_HERO, 0, 0, "", "", g});
    _mode = "";
    return;
  }
  // 5: the armed mode and the ring go; an enemy there shows its card (else the card closes).
  _mode = "";
  close_ring();
  if (Enemy* e = pick_enemy(*b, pos, cam))
    _open_enemy_card(e, true);
  else
    _close_enemy_card();
}

void UI::_select_hero() {
  close_ring();
  Battle* b = main ? main->battle.get() : nullptr;
  Soldier* h = b ? b->hero.get() : nullptr;
  if (!h || h->dead) return;
  _mode = _mode == "hero" ? "" : "hero";
  if (_mode == "hero") toast(Language::get().tr("HERO_TAP"));
}

void UI::_spell(const std::string& sid) {
  close_ring();
  _mode = _mode == sid ? "" : sid;
  if (Battle* b = main ? main->battle.get() : nullptr)
    _submit({BattleCommand::Kind::ARM_SPELL, 0, 0, sid, "", Vec3(0.0f), _mode.empty() ? 0.0 : 1.0});
  if (!_mode.empty()) toast(Language::get().tr("SPELL_TAP"));
}

void UI::close_ring() {
  if (Control* r = _ring.get()) r->queue_free();
  _ring.reset();
  _ring_holder.reset();
  _ring_cells.clear();
  _hide_range();
  if (_mode == "rally") _mode = "";
}

void UI::_clear_field() {
  for (auto& c : field->children()) c->queue_free();
  _wave_btns.clear();
  _ring.reset();
  _ring_holder.reset();
  _ring_cells.clear();
  _hide_range();
}

UI::Option UI::_opt_build(const std::string& tid) {
  Battle* b = main->battle.get();
  const json& d = jget(DB::get().towers, tid.c_str());
  std::string fam = jstr(d, "family", "");
  auto fc = FAMILY_COLOR().find(fam);
  Option o;
  o.text = DB::get().tower_name(tid);
  o.icon = "ic_" + fam;
  o.colour = fc != FAMILY_COLOR().end() ? fc->second : "blue";
  o.price = b->price_of(tid);
  o.allowed = b->can_build(tid);
  EntityId spot = _ring_holder ? _ring_holder->uid : 0;
  o.action = [this, spot, tid] {
    Battle* bb = main ? main->battle.get() : nullptr;
    if (bb && _submit({BattleCommand::Kind::BUILD, 0, spot, tid}).ok) close_ring();
  };
  return o;
}

void UI::open_ring(Holder* h) {
  Battle* b = main ? main->battle.get() : nullptr;
  if (!h || !b) return;
  close_ring();
  _ring_holder = Ref<Holder>(h);
  auto* ring = field->make_child<Control>("Ring");
  ring->mouse_filter = Control::MouseFilter::PASS;
  _ring = Ref<Control>(ring);

  std::vector<Option> opts;
  Tower* t = h->tower.get();
  EntityId spot = h->uid;
  if (!t) {
    for (const std::string& fam : FAMILIES()) opts.push_back(_opt_build(fam + "_1"));
  } else {
    _show_range(t);
    EntityId rt = t->uid;
    const json& next = jget(t->d, "next");
    if (next.is_array())
      for (const json& n : next) {
        if (!n.is_string()) continue;
        std::string id = n.get<std::string>();
        Option o;
        o.text = DB::get().tower_name(id);
        o.icon = "ic_" + jstr(jget(DB::get().towers, id.c_str()), "family", "");
        o.colour = "green";
        o.price = b->price_of(id);
        o.allowed = b->can_build(id);
        o.action = [this, rt, spot, id] {
          Battle* bb = main ? main->battle.get() : nullptr;
          if (bb && _submit({BattleCommand::Kind::UPGRADE, 0, rt, id}).ok) open_ring(bb->spot_by_id(spot));
        };
        opts.push_back(std::move(o));
      }
    const json& powers = jget(t->d, "powers");
    if (powers.is_object())
      for (auto it = powers.begin(); it != powers.end(); ++it) {
        std::string pid = it.key();
        int level = t->level_of(pid);
        int mx = jint(it.value(), "max", 0);
        std::string pips;
        for (int i = 0; i < level; i++) pips += "I";
        for (int i = level; i < mx; i++) pips += "\u00b7";
        Option o;
        // No-break spaces keep the level marks with the name's last word when the name wraps.
        o.text = DB::get().name_of(it.value()) + "\u00a0\u00a0" + pips;
        o.icon = "ic_power";
        o.colour = "blue";
        o.price = level >= mx ? -1 : t->power_price(pid);
        o.allowed = level < mx;
        o.action = [this, rt, spot, pid] {
          Battle* bb = main ? main->battle.get() : nullptr;
          if (bb && _submit({BattleCommand::Kind::BUY_POWER, 0, rt, pid}).ok) open_ring(bb->spot_by_id(spot));
        };
        opts.push_back(std::move(o));
      }
    if (t->family == "barracks") {
      Option o;
      o.text = Language::get().tr("RALLY");
      o.icon = "ic_flag";
      o.colour = "yellow";
      o.action = [this] {
        _mode = "rally";
        toast(Language::get().tr("RALLY_TAP"));
      };
      opts.push_back(std::move(o));
    }
    Option s;
    s.text = Language::get().tr("SELL") + " +" + std::to_string(t->refund());
    s.icon = "icon_coin";
    s.colour = "red";
    s.action = [this, rt] {
      Battle* bb = main ? main->battle.get() : nullptr;
      if (bb) _submit({BattleCommand::Kind::SELL, 0, rt});
      close_ring();
    };
    opts.push_back(std::move(s));
  }

  int n = (int)opts.size();
  // Far enough out that no name tag runs under a neighbouring button, even with names of two lines.
  float radius = n <= 4 ? 175.0f : 195.0f;
  // Four cells leave room for wider tags than five or six, whose lower two stand close together.
  constexpr float TAG_FONT = 24.0f;
  const float TAG_WRAP = n <= 4 ? 220.0f : 200.0f;
  Font& f = Font::get();
  glm::vec2 lo(1e9f), hi(-1e9f);
  for (int i = 0; i < n; i++) {
    const Option& o = opts[i];
    double a = -M_PI / 2 + 2 * M_PI * i / n;
    // Two choices (the last upgrade) sit side by side above the spot, far enough apart for their tags.
    if (n == 2) a = -M_PI / 2 + (i - 0.5) * 1.6;
    auto* cell = ring->make_child<VBoxContainer>();
    cell->set_name("Cell");
    cell->alignment = BoxContainer::Align::CENTER;
    cell->separation = 0;
    cell->mouse_filter = Control::MouseFilter::PASS;
    cell->custom_minimum_size = {150, 150};
    auto btn = _round_button(_tex(o.icon), o.action, o.colour, 110);
    btn->size_flags_h = Control::SHRINK_CENTER;
    btn->tooltip = o.text;
    Button* br = cell->add_child(std::move(btn));
    std::string txt = o.price >= 0 ? o.text + "\n" + std::to_string(o.price) : o.text;
    // A dark tag behind the text keeps it readable over any ground; it is as wide as its text, up to the
    // width at which long names wrap.
    auto* tag = cell->make_child<PanelContainer>();
    tag->set_name("Tag");
    tag->mouse_filter = Control::MouseFilter::IGNORE;
    tag->size_flags_h = Control::SHRINK_CENTER;
    tag->style->bg_color = {0.12f, 0.07f, 0.04f, 0.7f};
    tag->style->corner_radius = 12;
    tag->style->set_margins(10, 2, 10, 4);
    auto lab = UIKit::label(txt, TAG_FONT, CREAM);
    float text_w = 0.0f;
    for (const std::string& line : f.wrap(txt, TAG_FONT, 0.0f)) text_w = std::max(text_w, f.measure(line, TAG_FONT));
    lab->custom_minimum_size = {std::min(std::ceil(text_w + lab->outline_size * 2.0f), TAG_WRAP), 0};
    lab->autowrap = true;
    lab->mouse_filter = Control::MouseFilter::IGNORE;
    Label* lr = tag->add_child(std::move(lab));
    // The button centred on its point, the tag below it.
    glm::vec2 cs = cell->get_combined_minimum_size();
    cs.x = 2.0f * std::ceil(cs.x * 0.5f);  // even, so the button's centre sits on a whole pixel
    cell->size = cs;
    glm::vec2 c((float)std::cos(a) * radius, (float)std::sin(a) * radius);
    cell->position = glm::floor(c - glm::vec2(cs.x * 0.5f, 75.0f));
    lo = glm::min(lo, cell->position);
    hi = glm::max(hi, cell->position + cs);
    _ring_cells.push_back({Ref<Button>(br), Ref<Label>(lr), o.price, o.allowed});
  }
  _ring_extent = n > 0 ? glm::vec4(lo, hi) : glm::vec4(0.0f);
  _refresh_ring_states();
  _update_field_widgets();
  UIKit::pop_in(ring);
}

void UI::_refresh_ring_states() {
  if (!_ring) return;
  Battle* b = main ? main->battle.get() : nullptr;
  int gold = b ? b->gold : 0;
  for (RingCell& c : _ring_cells) {
    Button* bt = c.b.get();
    if (!bt) continue;
    bt->disabled = !c.allowed || (c.price >= 0 && gold < c.price);
    if (Label* l = c.l.get()) l->color = bt->disabled ? glm::vec4(1.0f, 0.6f, 0.6f, 0.85f) : glm::vec4(1.0f);
  }
}

void UI::_update_field_widgets() {
  Control* ring = _ring.get();
  Holder* h = _ring_holder.get();
  if (!ring || !h || !main || !main->cam) return;
  glm::vec2 vp = _vp();
  glm::vec2 p = _to_logical(main->cam->unproject_position(h->global_position() + Vec3(0.0f, 0.8f, 0.0f)));
  // The whole ring stays on screen, below the plate and the pause button.
  const glm::vec4& e = _ring_extent;
  float x0 = EDGE - e.x, x1 = vp.x - EDGE - e.z, y0 = RING_TOP - e.y, y1 = vp.y - EDGE - e.w;
  p.x = std::clamp(p.x, x0, std::max(x0, x1));
  p.y = std::clamp(p.y, y0, std::max(y0, y1));
  // The HUD draws over the field and takes the presses first: a ring reaching under the hero, the spells
  // or the bonus gold rises above them.
  for (int pass = 0; pass < 3; pass++) {
    bool moved = false;
    for (auto& c : hud->children()) {
      auto* ctl = dynamic_cast<Control*>(c.get());
      if (!ctl || !ctl->visible || ctl->is_queued_for_deletion() || ctl->mouse_filter == Control::MouseFilter::IGNORE)
        continue;
      glm::vec2 a = ctl->position, z = ctl->position + ctl->size;
      if (a.y < vp.y * 0.5f) continue;  // the top row is kept clear by RING_TOP
      bool hit = p.x + e.x < z.x + 8 && a.x - 8 < p.x + e.z && p.y + e.y < z.y + 8 && a.y - 8 < p.y + e.w;
      if (hit && a.y - 8 - e.w >= y0) {
        p.y = a.y - 8 - e.w;
        moved = true;
      }
    }
    if (!moved) break;
  }
  ring->position = glm::floor(p);
}

void UI::_show_range(Tower* t) {
  _hide_range();
  Battle* b = main ? main->battle.get() : nullptr;
  if (!t || !b) return;
  double r = t->family == "barracks" ? _rally_range(t) : DB::r(t->range_px);
  if (!(r > 0.0)) return;
  auto mat = std::make_shared<StandardMaterial>();
  mat->unshaded = true;
  mat->transparency = StandardMaterial::Transparency::ALPHA;
  mat->albedo_color = Color(1.0f, 0.95f, 0.6f, 0.85f);
  mat->no_toon = true;
  mat->cast_shadow = false;
  auto* ring =
      b->make_child<MeshInstance3D>("RangeRing", primitives::torus((float)r - 0.07f, (float)r + 0.07f, 64, 8, mat));
  ring->scale = Vec3(1.0f, 0.05f, 1.0f);
  ring->position = t->position + Vec3(0.0f, 0.1f, 0.0f);
  ring->cast_shadow = false;
  ring->add_tag("no_toon");
  _range_ring = Ref<Node3D>(ring);
}

void UI::_hide_range() {
  if (Node3D* r = _range_ring.get())
    if (!r->is_queued_for_deletion()) r->queue_free();
  _range_ring.reset();
}

}  // namespace pw
