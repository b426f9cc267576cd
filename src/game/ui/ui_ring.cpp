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
#include "game/ui/info_card.h"
#include "game/ui/ui.h"
#include "game/view/picking.h"
#include "game/view/range_disc.h"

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
  _hide_ring_card();
  _hide_disc();
  if (_mode == "rally") _mode = "";
}

void UI::_clear_field() {
  for (auto& c : field->children()) c->queue_free();
  _wave_btns.clear();
  _ring.reset();
  _ring_holder.reset();
  _ring_cells.clear();
  _hide_range();
  _hide_ring_card();
  _hide_disc();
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
  o.card_tower = tid;
  EntityId spot = _ring_holder ? _ring_holder->uid : 0;
  o.action = [this, spot, tid] {
    Battle* bb = main ? main->battle.get() : nullptr;
    if (bb && _submit({BattleCommand::Kind::BUILD, 0, spot, tid}).ok) close_ring();
  };
  return o;
}

std::string UI::_tower_badge(const std::string& tid) {
  const json& p = jget(jget(DB::get().towers, tid.c_str()), "powers");
  return p.is_object() && !p.empty() ? "bd_" + tid : "";
}

std::vector<UI::Option> UI::_ring_options(Holder* h) {
  std::vector<Option> opts;
  Battle* b = main ? main->battle.get() : nullptr;
  if (!h || !b) return opts;
  Tower* t = h->tower.get();
  EntityId spot = h->uid;
  if (!t) {
    for (const std::string& fam : FAMILIES()) opts.push_back(_opt_build(fam + "_1"));
    return opts;
  }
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
      o.badge = _tower_badge(id);
      o.card_tower = id;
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
      o.badge = "bd_" + pid;
      o.card_power = pid;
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
    o.card_tower = t->id;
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
  s.card_tower = t->id;
  s.action = [this, rt] {
    Battle* bb = main ? main->battle.get() : nullptr;
    if (bb) _submit({BattleCommand::Kind::SELL, 0, rt});
    close_ring();
  };
  opts.push_back(std::move(s));
  return opts;
}

void UI::open_ring(Holder* h) {
  Battle* b = main ? main->battle.get() : nullptr;
  if (!h || !b) return;
  close_ring();
  _ring_holder = Ref<Holder>(h);
  auto* ring = field->make_child<Control>("Ring");
  ring->mouse_filter = Control::MouseFilter::PASS;
  _ring = Ref<Control>(ring);
  if (Tower* t = h->tower.get()) _show_range(t);
  std::vector<Option> opts = _ring_options(h);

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
    Control* badge = nullptr;
    if (!o.badge.empty()) {
      // Over the button's top-right corner, inside the cell; it takes no presses.
      auto* bd = br->make_child<TextureRect>(_tex(o.badge));
      bd->set_name("Badge");
      bd->size = {44, 44};
      bd->position = {110 - 40, -4};
      badge = bd;
    }
    const int ci = (int)_ring_cells.size();
    br->long_pressed.connect([this, ci] { _show_ring_card(ci, true); });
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
    _ring_cells.push_back(
        {Ref<Button>(br), Ref<Label>(lr), o.price, o.allowed, Ref<Control>(badge), o.card_tower, o.card_power});
  }
  _ring_extent = n > 0 ? glm::vec4(lo, hi) : glm::vec4(0.0f);
  if (Tower* t = h->tower.get()) _show_disc(t->family == "barracks" ? _rally_range(t) * DB::PX : t->range_px);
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
    if (Control* bd = c.badge.get()) bd->modulate = bt->disabled ? glm::vec4(1.0f, 1.0f, 1.0f, 0.5f) : glm::vec4(1.0f);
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
  _update_ring_card();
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

// ---------------------------------------------------------------- info cards and the range disc

void UI::_show_ring_card(int i, bool pinned) {
  Battle* b = main ? main->battle.get() : nullptr;
  Holder* h = _ring_holder.get();
  if (!b || !h || i < 0 || i >= (int)_ring_cells.size()) return;
  if (i == _ring_card_cell && _ring_card) {
    _ring_card_pinned = pinned;
    return;
  }
  _hide_ring_card();
  _ring_card_pinned = pinned;
  const RingCell& c = _ring_cells[(size_t)i];
  Tower* t = h->tower.get();
  const Progress& pr = b->setup.progress;
  PowerLevels none;
  std::unique_ptr<Control> card;
  double reach = 0.0;
  if (!c.card_power.empty() && t) {
    PowerFigures f = power_figures(t->id, c.card_power, pr, t->powers);
    card = power_card(f, _tex("ic_power"), _tex("bd_" + c.card_power), _coin);
    reach = f.reach_px > 0.0 ? f.reach_px : (t->family == "barracks" ? _rally_range(t) * DB::PX : t->range_px);
  } else if (!c.card_tower.empty()) {
    // The tower standing here shows what it does now, powers included; an upgrade or a build what it would do.
    bool here = t && t->id == c.card_tower;
    TowerFigures f = tower_figures(c.card_tower, pr, here ? t->powers : none);
    if (here) f.price = -1;  // bought already: its sale is on the option
    std::string bd = _tower_badge(f.id);
    // A type the level locks says so, or the player would wonder why the gold does not light it up.
    std::string note = !here && !c.allowed ? Language::get().tr("CARD_LOCKED") : "";
    // An upgrade also shows what changes from the tower standing here.
    TowerFigures was = t && !here ? tower_figures(t->id, pr, t->powers) : TowerFigures{};
    card = tower_card(f, _tex("ic_" + f.family), bd.empty() ? nullptr : _tex(bd), _coin, note,
                      t && !here ? &was : nullptr);
    reach = f.reach_px();
  } else {
    return;
  }
  _ring_card_cell = i;
  // Over the ring, under the HUD and the tooltip (which keeps showing the option's text by the pointer).
  Control* k = field->add_child(std::move(card));
  _ring_card = Ref<Control>(k);
  _show_disc(reach);
  _update_ring_card();
}

void UI::_hide_ring_card() {
  if (Control* c = _ring_card.get()) c->queue_free();
  _ring_card.reset();
  _ring_card_cell = -1;
  _ring_card_pinned = false;
}

void UI::_update_ring_card() {
  if (!_ring) {
    _hide_ring_card();
    return;
  }
  // The hovered option's card; a long-pressed one stays while nothing else is hovered.
  int hv = -1;
  if (Control* hc = hovered())
    for (size_t i = 0; i < _ring_cells.size(); i++)
      if (_ring_cells[i].b.get() == hc) hv = (int)i;
  if (hv >= 0) {
    _show_ring_card(hv, _ring_card_pinned && hv == _ring_card_cell);
  } else if (_ring_card && !_ring_card_pinned) {
    _hide_ring_card();
    // Back to the tower's own reach, or none on an empty spot.
    Holder* h = _ring_holder.get();
    Tower* t = h ? h->tower.get() : nullptr;
    if (t)
      _show_disc(t->family == "barracks" ? _rally_range(t) * DB::PX : t->range_px);
    else
      _hide_disc();
  }
  Control* card = _ring_card.get();
  const RingCell* c = _ring_card_cell >= 0 && _ring_card_cell < (int)_ring_cells.size()
                          ? &_ring_cells[(size_t)_ring_card_cell]
                          : nullptr;
  Button* bt = c ? c->b.get() : nullptr;
  if (!card || !bt) return;
  auto rect_of = [](const Control* ctl) {
    glm::mat3 m = ctl->global_xf();
    glm::vec2 a(m * glm::vec3(0, 0, 1)), z(m * glm::vec3(ctl->size, 1));
    return Rect2{std::min(a.x, z.x), std::min(a.y, z.y), std::fabs(z.x - a.x), std::fabs(z.y - a.y)};
  };
  // The option is its button with its name tag: the card covers neither.
  Rect2 opt = rect_of(bt->parent_control() ? bt->parent_control() : bt);
  glm::vec2 lo(1e9f), hi(-1e9f);
  std::vector<Rect2> avoid;
  for (const RingCell& rc : _ring_cells)
    if (const Button* rb = rc.b.get())
      if (const Control* cell = rb->parent_control()) {
        Rect2 r = rect_of(cell);
        lo = glm::min(lo, glm::vec2(r.x, r.y));
        hi = glm::max(hi, glm::vec2(r.x + r.w, r.y + r.h));
        if (rb != bt) avoid.push_back(r);
      }
  Rect2 ring{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  // The HUD's groups stay readable under a card.
  for (auto& ch : hud->children()) {
    auto* hc = dynamic_cast<Control*>(ch.get());
    if (hc && hc->visible && !hc->is_queued_for_deletion() && hc->size.x > 0) avoid.push_back(rect_of(hc));
  }
  // Where the tooltip shows beside the pointer, about.
  if (hovered() == bt) {
    glm::vec2 tp = pointer() + glm::vec2(22, 30);
    avoid.push_back({tp.x, tp.y, 360.0f, 56.0f});
  }
  glm::vec2 sz = card->get_combined_minimum_size();
  card->set_size(sz);
  card->position = glm::floor(place_card(sz, opt, ring, _vp(), avoid));
}

void UI::_show_disc(double radius_px) {
  Battle* b = main ? main->battle.get() : nullptr;
  Holder* h = _ring_holder.get();
  if (!b || !h || !(radius_px > 0.0)) {
    _hide_disc();
    return;
  }
  auto* disc = dynamic_cast<RangeDisc*>(_range_disc.get());
  if (!disc || disc->is_queued_for_deletion()) {
    disc = b->make_child<RangeDisc>();
    _range_disc = Ref<Node3D>(disc);
  }
  disc->position = h->position + Vec3(0.0f, 0.12f, 0.0f);
  disc->set_radius((float)DB::r(radius_px));
}

void UI::_hide_disc() {
  if (Node3D* d = _range_disc.get())
    if (!d->is_queued_for_deletion()) d->queue_free();
  _range_disc.reset();
}

}  // namespace pw
