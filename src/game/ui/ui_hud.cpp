// The battle HUD: the plate with lives, gold and waves, pause and speed, the hero and spell buttons, the
// bonus-gold advert, the wave call buttons at the road flags, and floating amounts over the field.
#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "engine/scene/camera3d.h"
#include "engine/ui/font.h"
#include "game/data/db.h"
#include "game/data/hud_zones.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/ui/ui.h"

namespace pw {

namespace {
// The id ties a spell's parts together: it keys _spell_b and _spell_cd, goes to _spell on a press,
// ends the node names, and is compared with _mode to highlight the armed button.
struct SpellDef {
  const char* id;
  const char* icon;
  const char* colour;
};
// The order matters: _refresh_hud uses the same index to read the battle's spell_locked, so
// reordering the rows would put a lock on the wrong button.
const SpellDef SPELLS[2] = {{"meteor", "ic_meteor", "red"}, {"reinforce", "ic_reinforce", "green"}};

std::string fmt_x(int s) { return "x" + std::to_string(s); }

// A size whose x is zero or less leaves the control's size alone, which lets _place_hud move
// widgets without resizing them.
void place(Control* c, glm::vec2 pos, glm::vec2 size = glm::vec2(0.0f)) {
  c->position = pos;
  if (size.x > 0) c->size = size;
}
}  // namespace

void UI::show_hud() {
  _clear();
  screen = "hud";
  hud->visible = true;
  _build_hud();
}

// Builds every widget anew, both on entering the HUD and after the bonus gold is taken. Old
// children are only queued for deletion and may still be in the list for a while, so the cached
// pointers and maps are emptied first and then refilled with the new widgets.
void UI::_build_hud() {
  for (auto& c : hud->children()) c->queue_free();
  _spell_b.clear();
  _spell_cd.clear();
  _lives_l = _gold_l = _wave_l = nullptr;
  _speed_b = nullptr;
  _plate = nullptr;
  _pause_b = nullptr;
  _hero_b = nullptr;
  _hero_l = nullptr;
  _hero_bar = nullptr;
  _ad_gold_b.reset();
  glm::vec2 vp = _vp();

  // The plate.
  auto* plate = hud->make_child<PanelContainer>();
  plate->set_name("Plate");
  plate->style = _wood_box(0.88f);
  plate->style->set_margins(18, 10, 22, 10);
  plate->mouse_filter = Control::MouseFilter::PASS;
  place(plate, {22, 18});
  _plate = plate;
  auto* row = plate->make_child<HBoxContainer>();
  row->separation = 22;
  constexpr float PLATE_FONT = 44.0f;
  row->mouse_filter = Control::MouseFilter::PASS;
  // Each number keeps room for its usual widest value, so the plate does not twitch as gold comes and goes.
  auto add_item = [&](std::shared_ptr<Texture2D> icon, const char* first, glm::vec4 col, const char* widest) {
    auto it = UIKit::icon_text(std::move(icon), first, PLATE_FONT, col);
    auto* item = row->add_child(std::move(it));
    auto* l = static_cast<Label*>(item->find_child("Text", false));
    // The outline is drawn outside the measured glyphs, so its size is added before the width is
    // reserved.
    if (l) l->custom_minimum_size.x = std::ceil(Font::get().measure(widest, PLATE_FONT) + l->outline_size);
    return l;
  };
  Battle* bt = main ? main->battle.get() : nullptr;
  // Only the digit count matters here: 7 groups reserve "0/0", 12 reserve "00/00". With no battle,
  // 10 stands in and reserves two digits a side.
  std::string groups = std::to_string(bt ? std::max(bt->group_count(), 1) : 10);
  std::string widest_wave = std::string(groups.size(), '0') + "/" + std::string(groups.size(), '0');
  _lives_l = add_item(_tex("ic_heart"), "20", UIKit::hex("#ff8a8a"), "00");
  _gold_l = add_item(_coin, "0", GOLD, "000");
  _wave_l = add_item(_tex("ic_skull"), "0/0", CREAM, widest_wave.c_str());

  // Pause and speed.
  auto pb = _icon_button(
      _pause_tex,
      [this] {
        if (main) main->pause();
      },
      "blue", 100);
  pb->set_name("Pause");
  _pause_b = hud->add_child(std::move(pb));
  place(_pause_b, {vp.x - 124, 18});
  int speed = jint(Meta::get().m(), "speed", 1);
  auto sb = UIKit::button(fmt_x(speed), nullptr, 120, "yellow");
  sb->set_name("Speed");
  sb->custom_minimum_size = {120, 100};
  Button* sbr = sb.get();
  // The existing handler is copied before on_pressed is replaced, and the new one calls it first;
  // without that the click would be lost.
  auto inner = sb->on_pressed;  // the kit's click
  sb->on_pressed = [this, sbr, inner] {
    if (inner) inner();
    // A stored speed of 1 becomes 2, and any other value goes back to 1.
    int s = jint(Meta::get().m(), "speed", 1) == 1 ? 2 : 1;
    if (main) main->set_speed(s);
    sbr->text = fmt_x(s);
  };
  _speed_b = hud->add_child(std::move(sb));
  place(_speed_b, {vp.x - 260, 18});

  // Hero and spells along the bottom left.
  float bx = 26, by = vp.y - 150;
  auto hb = _round_button(
      _tex("ic_hero"), [this] { _select_hero(); }, "blue", 128);
  hb->set_name("Hero");
  _hero_b = hud->add_child(std::move(hb));
  place(_hero_b, {bx, by - 8});
  auto hl = UIKit::label("1", 34, GOLD);
  hl->set_name("HeroLevel");
  hl->mouse_filter = Control::MouseFilter::IGNORE;
  _hero_l = hud->add_child(std::move(hl));
  // The sizes given to this label, the health bar and the cooldown labels last, while the
  // positions are provisional: _place_hud runs at the end of the build and passes positions only.
  place(_hero_l, {bx + 84, by - 22}, {60, 40});
  auto* bar = hud->make_child<ProgressBar>();
  bar->set_name("HeroHealth");
  bar->background->bg_color = {0.1f, 0.06f, 0.04f, 0.85f};
  bar->background->corner_radius = 7;
  bar->background->border_width = 2;
  bar->background->border_color = {0.86f, 0.66f, 0.36f, 1.0f};
  bar->fill->bg_color = UIKit::hex("#5fd35a");
  bar->fill->corner_radius = 7;
  bar->value = 100;
  _hero_bar = bar;
  place(bar, {bx + 6, by + 118}, {116, 14});
  bx += 150;
  for (const SpellDef& sp : SPELLS) {
    // The callback captures its own string, as it outlives this loop.
    std::string sid = sp.id;
    auto b = _round_button(
        _tex(sp.icon), [this, sid] { _spell(sid); }, sp.colour, 128);
    b->set_name(std::string("Spell_") + sp.id);
    Button* br = hud->add_child(std::move(b));
    place(br, {bx, by - 8});
    auto cd = UIKit::label("", 40, CREAM);
    cd->set_name(std::string("Cd_") + sp.id);
    cd->mouse_filter = Control::MouseFilter::IGNORE;
    Label* cdl = hud->add_child(std::move(cd));
    place(cdl, {bx, by + 24}, {128, 50});
    _spell_b[sid] = br;
    _spell_cd[sid] = cdl;
    bx += 150;
  }

  // Bonus gold, once per battle.
  Battle* b = main ? main->battle.get() : nullptr;
  // A negative wait leaves the button out; zero or a positive wait still shows it, as long as this
  // battle's bonus has not been taken.
  if (b && Adverts::get().seconds_until_ready("bonus_gold") >= 0 && !b->ad_gold_taken) {
    int amt = Adverts::get().reward("bonus_gold");
    if (amt < 0) amt = 150;
    // The callback holds a Ref instead of the raw pointer, so a press after the battle is gone
    // finds null and does nothing.
    Ref<Battle> rb(b);
    auto ad = _ad_button(
        "bonus_gold", "+" + std::to_string(amt),
        [this, rb, amt] {
          Battle* bb = rb.get();
          if (!bb) return;
          _submit({BattleCommand::Kind::TAKE_GOLD, 0, 0, "", "", Vec3(0.0f), (double)amt});
          Kit::get().sound->play("coin");
          // This runs inside the button's own callback. The rebuild merely queues the button for
          // deletion, so the running handler is not destroyed under itself.
          _build_hud();
        },
        200);
    if (auto* ab = dynamic_cast<Button*>(ad.get())) {
      // The coin says what the advert pays; slimmer margins keep icon and amount inside the 200 pixels.
      ab->icon = _coin;
      ab->icon_max_width = 46;
      ab->icon_gap = 8;
      for (auto* st : {&ab->style_normal, &ab->style_hover, &ab->style_pressed, &ab->style_disabled})
        if (*st) (*st)->set_margins(16, 12, 18, 14);
    }
    Control* adc = hud->add_child(std::move(ad));
    place(adc, {vp.x - 230, vp.y - 130});
    _ad_gold_b = Ref<Control>(adc);
  }
  // The new label starts at "0"; -1 differs from any real amount, so the next _refresh_hud writes
  // the gold even if it has not changed since the rebuild.
  _last_gold = -1;
  _place_hud();
}

void UI::_place_hud() {
  // Each group keeps its corner on every level; the levels keep their spots and exits out from under them.
  glm::vec2 vp = _vp();
  const auto& g = hud::groups();
  hud::Box plate = hud::on_canvas(g[hud::PLATE], vp);
  if (_plate) place(_plate, {plate.x0, plate.y0});
  hud::Box top = hud::on_canvas(g[hud::PAUSE_SPEED], vp);
  if (_speed_b) place(_speed_b, {top.x0, top.y0});
  // 136 is the speed button's width of 120 plus a gap of 16.
  if (_pause_b) place(_pause_b, {top.x0 + 136, top.y0});
  hud::Box ad = hud::on_canvas(g[hud::BONUS_GOLD], vp);
  if (Control* a = _ad_gold_b.get()) place(a, {ad.x0, ad.y0});
  // The hero with his level above and his health below, then the spells.
  hud::Box low = hud::on_canvas(g[hud::HERO_SPELLS], vp);
  // The level label sits 22 above this line, so its top meets the box's top edge; the round
  // buttons then start 14 below that edge and the health bar 140 below.
  float bx = low.x0, by = low.y0 + 22;
  if (_hero_b) place(_hero_b, {bx, by - 8});
  if (_hero_l) place(_hero_l, {bx + 84, by - 22});
  if (_hero_bar) place(_hero_bar, {bx + 6, by + 118});
  // A step is the 128 pixel button plus a gap of 22; _build_hud uses the same step.
  bx += 150;
  for (const SpellDef& sp : SPELLS) {
    auto bi = _spell_b.find(sp.id);
    if (bi != _spell_b.end() && bi->second) place(bi->second, {bx, by - 8});
    auto ci = _spell_cd.find(sp.id);
    if (ci != _spell_cd.end() && ci->second) place(ci->second, {bx, by + 24});
    bx += 150;
  }
}

// Copies the battle's state into the widgets and then updates the wave calls and field widgets. It
// does nothing without a battle, with the HUD hidden, or outside the battle state.
void UI::_refresh_hud() {
  Battle* b = main ? main->battle.get() : nullptr;
  if (!b || !hud->visible || main->state != Main::State::BATTLE) return;
  if (_lives_l) {
    _lives_l->text = std::to_string(b->lives);
    // Gold is compared with the last shown amount, so the label and the open ring's states are
    // only redone when it changes.
    if (b->gold != _last_gold) {
      _gold_l->text = std::to_string(b->gold);
      _last_gold = b->gold;
      if (_ring) _refresh_ring_states();
    }
    _wave_l->text = std::to_string(b->next_group) + "/" + std::to_string(b->group_count());
  }
  // The speed may change from outside the button (keys, the autopilot): show the stored one.
  if (_speed_b) _speed_b->text = fmt_x(jint(Meta::get().m(), "speed", 1));
  for (int i = 0; i < 2; i++) {
    auto bi = _spell_b.find(SPELLS[i].id);
    if (bi == _spell_b.end()) continue;
    Button* btn = bi->second;
    Label* cdl = _spell_cd[SPELLS[i].id];
    auto ci = b->spell_cd.find(SPELLS[i].id);
    double cd = ci == b->spell_cd.end() ? 0.0 : ci->second;
    bool lock = b->spell_locked[i];
    btn->disabled = cd > 0.0 || lock;
    // Rounding up keeps the count at 1 or more for as long as the button is disabled: 3.2 seconds
    // shows "4" and 0.1 shows "1". A locked spell shows no number.
    if (cdl) cdl->text = (cd > 0.0 && !lock) ? std::to_string((int)std::ceil(cd)) : "";
    // The lock is tested first, so a locked spell stays faded even if its mode is armed.
    if (lock)
      btn->modulate = {1, 1, 1, 0.45f};
    else if (_mode == SPELLS[i].id)
      btn->modulate = {1.3f, 1.3f, 1.3f, 1.0f};
    else
      btn->modulate = glm::vec4(1.0f);
  }
  if (Soldier* h = b->hero.get()) {
    if (_hero_l) _hero_l->text = std::to_string(h->level);
    // A dead hero shows an empty bar whatever hp holds, and a maximum of zero is kept out of the
    // division. With 45 of 60 health the bar stands at 75.
    if (_hero_bar) _hero_bar->value = h->dead ? 0.0 : (h->hp_max > 0 ? 100.0 * h->hp / h->hp_max : 0.0);
    if (_hero_b) {
      if (_mode == "hero")
        _hero_b->modulate = {1.3f, 1.3f, 1.3f, 1.0f};
      else if (h->dead)
        _hero_b->modulate = {0.6f, 0.6f, 0.6f, 1.0f};
      else
        _hero_b->modulate = glm::vec4(1.0f);
    }
  }
  _update_wave_buttons();
  _update_field_widgets();
  _update_field_info();
}

// Makes the lives item, icon and number together, swell to 1.3 and settle back to 1. The pivot is
// set to its centre so that it grows evenly on all sides.
void UI::lives_hit() {
  if (!_lives_l) return;
  auto* item = dynamic_cast<Control*>(_lives_l->parent());
  SceneTree* t = tree();
  if (!item || !t) return;
  item->pivot_offset = item->size * 0.5f;
  // A HUD rebuild can free the item while the tween runs, so both closures go through a Ref and
  // cope with null.
  Ref<Control> r(item);
  auto get = [r] { return r ? r->scale : glm::vec2(1.0f); };
  auto set = [r](const glm::vec2& v) {
    if (Control* c = r.get()) c->scale = v;
  };
  Tween& tw = t->create_tween(item);
  tw.tween_value<glm::vec2>(get, set, glm::vec2(1.3f), 0.08);
  tw.tween_value<glm::vec2>(get, set, glm::vec2(1.0f), 0.15);
}

void UI::float_gold(const Vec3& world, int n) {
  if (!main || !main->cam || !visible) return;
  // When _merge_gold returns true the amount has been dealt with and no new text is made.
  // Otherwise the new text goes to _remember_gold with its place and amount.
  if (_merge_gold(world, n)) return;
  glm::vec2 p = _to_logical(main->cam->unproject_position(world));
  _remember_gold(UIKit::float_text(field, "+" + std::to_string(n), p, GOLD, 34), world, n);
}

void UI::float_word(const Vec3& world, const std::string& text) {
  if (!main || !main->cam) return;
  glm::vec2 p = _to_logical(main->cam->unproject_position(world));
  UIKit::float_text(field, text, p, UIKit::hex("#ff6b5a"), 40);
}

void UI::_call_wave() {
  // The release of a long press only ends the look at the preview.
  if (_wave_long) {
    // Clearing the flag here swallows just this one release, so the next press calls the wave.
    _wave_long = false;
    return;
  }
  _hide_wave_preview();
  if (main)
    if (Battle* b = main->battle.get()) _submit({BattleCommand::Kind::CALL_WAVE});
  for (auto& w : _wave_btns)
    if (Button* bt = w.b.get()) bt->queue_free();
  _wave_btns.clear();
}

// Works out which road flags need a call button, rebuilds the buttons when their number changes or
// one was freed, then places each one and rewrites its label on every refresh. The placing steps
// build on each other: clamp to the view, part from earlier buttons, avoid build spots, avoid HUD
// controls.
void UI::_update_wave_buttons() {
  Battle* b = main ? main->battle.get() : nullptr;
  if (!b) return;
  // Drop buttons freed from outside (a cleared field).
  std::vector<int> wanted;
  const json* flags = nullptr;
  if (b->can_call_wave() && b->lv) {
    const json& f = jget(*b->lv, "flags");
    if (f.is_array()) {
      flags = &f;
      std::vector<int> paths = b->next_paths();
      for (int i = 0; i < (int)f.size(); i++) {
        // Level data counts paths from 1 and next_paths from 0, so path 1 is looked up as 0. A
        // flag without a path counts as the first.
        int p = jint(f[i], "path", 1) - 1;
        if (std::find(paths.begin(), paths.end(), p) != paths.end()) wanted.push_back(i);
      }
    }
  }
  bool stale = false;
  for (auto& w : _wave_btns)
    if (!w.b) stale = true;
  if (wanted.size() != _wave_btns.size() || stale) {
    for (auto& w : _wave_btns)
      if (Button* bt = w.b.get()) bt->queue_free();
    _wave_btns.clear();
    for (int fi : wanted) {
      auto rb = _round_button(
          _tex("ic_skull"), [this] { _call_wave(); }, "red", 96);
      rb->set_name("WaveCall");
      Button* bt = field->add_child(std::move(rb));
      UIKit::pulse(bt);
      auto cd = UIKit::label("", 30, CREAM);
      cd->set_name("Cd");
      cd->mouse_filter = Control::MouseFilter::IGNORE;
      Label* cdl = bt->add_child(std::move(cd));
      // Wider than the button, centred under it: "Start" runs longer in some languages.
      cdl->position = {-42, 92};
      cdl->size = {180, 40};
      _wave_btns.push_back({Ref<Button>(bt), fi});
    }
  }
  if (_wave_btns.empty() || !flags || !main->cam) return;
  glm::vec2 vp = _vp();
  std::vector<glm::vec2> placed;
  double rate = jnum(DB::get().rules, "early_reward_per_sec", 0.0);
  for (auto& w : _wave_btns) {
    Button* bt = w.b.get();
    if (!bt || w.flag >= (int)flags->size()) continue;
    const json& fl = (*flags)[w.flag];
    Vec3 wp = DB::px_to_world(jnum(fl, "x", 0.0), jnum(fl, "y", 0.0)) + Vec3(0.0f, 1.2f, 0.0f);
    glm::vec2 sp = _to_logical(main->cam->unproject_position(wp));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires: in a view 200 wide, 30 is raised to 70.
    sp.x = std::clamp(sp.x, 70.0f, std::max(70.0f, vp.x - 170.0f));
    sp.y = std::clamp(sp.y, 150.0f, std::max(150.0f, vp.y - 150.0f));
    for (const glm::vec2& q : placed)
      if (glm::distance(sp, q) < 110.0f) sp.x += 120.0f;
    // A call clamped in from a road entry off the screen may land on a build spot, which it would hide and
    // whose taps it would take: it steps sideways to the nearest clear place, and keeps its step while that
    // stays clear, so it does not hop as the camera shakes.
    {
      std::vector<glm::vec2> spots;
      for (auto& h : b->holders)
        if (h) spots.push_back(_to_logical(main->cam->unproject_position(h->global_position())));
      // A spot is in the way when it lies less than 110 to either side and between 104 above and
      // 114 below the button's centre. The x must also stay within the limits of the clamp above.
      auto clear = [&](float x) {
        for (const glm::vec2& s : spots)
          if (std::abs(s.x - x) < 48.0f + 62.0f && s.y > sp.y - 48.0f - 56.0f && s.y < sp.y + 84.0f + 30.0f)
            return false;
        return x >= 70.0f && x <= std::max(70.0f, vp.x - 170.0f);
      };
      if (!clear(sp.x + w.dx)) {
        w.dx = 0.0f;
        // Tries 10 pixel steps up to 200, left before right, and stops at once if the unshifted
        // place is clear. With a single spot 30 to the right at the same height, left clears at 80
        // and right only at 140, so dx becomes -80. If nothing is clear, dx stays 0.
        for (float d = 10.0f; d <= 200.0f && !clear(sp.x); d += 10.0f) {
          if (clear(sp.x - d)) {
            w.dx = -d;
            break;
          }
          if (clear(sp.x + d)) {
            w.dx = d;
            break;
          }
        }
      }
    }
    sp.x += w.dx;
    // Near the top it drops below, near the bottom it rises above any HUD control it would meet, label
    // included (the button's top is 48 above its centre, the label's bottom 84 below).
    for (auto& c : hud->children()) {
      auto* ctl = dynamic_cast<Control*>(c.get());
      // Controls left over from a HUD rebuild can still be listed, and those that ignore the mouse
      // take no taps, so neither kind pushes a call away.
      if (!ctl || !ctl->visible || ctl->is_queued_for_deletion() || ctl->mouse_filter == Control::MouseFilter::IGNORE)
        continue;
      glm::vec2 a = ctl->position, z = ctl->position + ctl->size;
      // The half width of 90 is that of the label, which is wider than the button; 8 pixels of air
      // are kept on every side.
      bool across = sp.x - 90.0f < z.x + 8.0f && a.x - 8.0f < sp.x + 90.0f;
      if (!across || sp.y - 48.0f >= z.y + 8.0f || sp.y + 84.0f <= a.y - 8.0f) continue;
      // A control starting in the upper half of the view pushes the call down: with its bottom at
      // 100 the centre goes to 156 and the button's top to 108. One lower down pushes it up,
      // though never above 150.
      if (a.y < vp.y * 0.5f)
        sp.y = z.y + 8.0f + 48.0f;
      else
        sp.y = std::max(150.0f, a.y - 8.0f - 84.0f);
    }
    // Stored after all the shifts, so later buttons are parted from where this one really stands.
    placed.push_back(sp);
    bt->position = sp - glm::vec2(48.0f);
    if (auto* cdl = dynamic_cast<Label*>(bt->find_child("Cd", false))) {
      // The label shows the reward for calling now, rounded up: 12.3 seconds left at a rate of 1.5
      // gives "+19". With no countdown running it shows the translated start word.
      if (b->next_t > 0.0)
        cdl->text = "+" + std::to_string((int)std::ceil(b->next_t * rate));
      else
        cdl->text = Language::get().tr("START");
    }
  }
}

}  // namespace pw
