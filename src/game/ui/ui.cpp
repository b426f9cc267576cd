// The interface frame: sub-layers, toast and banner, the layer's own widgets, outside changes, shortcuts, and the
// interface's side of the battle: its commands go in through submit, its events come back to the layer.
#include "game/ui/ui.h"
#include "engine/core/files.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/clock.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/remote_config.h"
#include "engine/kit/ui_kit.h"
#include "engine/platform/viewport.h"
#include "engine/ui/font.h"
#include "game/data/db.h"
#include "game/data/hud_zones.h"
#include "game/shell/main.h"
#include "game/shell/settings.h"
#include "game/sim/battle.h"
#include "game/ui/ui_encyclopedia.h"
#include "game/ui/ui_settings.h"
#include "game/view/battle_view.h"

#include <algorithm>
#include <cmath>

namespace pw {

const glm::vec4 UI::GOLD = UIKit::hex("#ffd23f");
const glm::vec4 UI::CREAM = UIKit::hex("#fff4d6");
const glm::vec4 UI::SKY = UIKit::hex("#8fd3ff");

const std::vector<std::string>& UI::FAMILIES() {
  const std::vector<std::string>& f = tower_families();
  return f;
}

const std::map<std::string, std::string>& UI::FAMILY_COLOR() {
  static const std::map<std::string, std::string> m = {
      {"archer", "green"}, {"barracks", "blue"}, {"mage", "red"}, {"artillery", "yellow"}};
  return m;
}

const std::map<std::string, std::string>& UI::ROUND_COL() {
  static const std::map<std::string, std::string> m = {{"blue", "#2f8fd8"}, {"green", "#2fae5c"},
                                                       {"red", "#d8413f"},  {"yellow", "#e8a91f"},
                                                       {"grey", "#7d7f86"}, {"wood", "#8a5a2e"}};
  return m;
}

namespace {
// Escape is fixed (back and cancel); every other shortcut comes from the settings' bindings.
constexpr int KEY_ESCAPE = 27;

Control* make_layer(Control* parent, const char* name) {
  auto* c = parent->make_child<Control>(name);
  c->full_rect = true;
  c->mouse_filter = Control::MouseFilter::PASS;
  return c;
}

bool in_battle(const Main* m) { return m && m->state == Main::State::BATTLE && m->battle; }
}  // namespace

UI::UI() {
  set_name("UI");
  // Ring labels stay readable on small windows.
  UILayer::scale_floor = hud::SCALE_FLOOR;
  UILayer::floor_canvas = {hud::FLOOR_CANVAS_W, hud::FLOOR_CANVAS_H};
  process_mode = ProcessMode::ALWAYS;
  // Set-up steps 2 to 5: the theme and the sub-layers, lowest first.
  UIKit::set_theme(root, UIKit::make_theme(GOLD));
  field = make_layer(root, "Field");
  hud = make_layer(root, "Hud");
  panel = make_layer(root, "Panel");

  // Hidden dark tags that take no presses: under the toast and behind the tooltip.
  auto dark_tag = [&](const char* name, float alpha, int radius) {
    auto* t = root->make_child<PanelContainer>();
    t->set_name(name);
    t->mouse_filter = Control::MouseFilter::IGNORE;
    t->visible = false;
    t->style->bg_color = {0.12f, 0.07f, 0.04f, alpha};
    t->style->corner_radius = radius;
    return t;
  };
  // The toast's tag keeps it readable over snow and sand; it fades with the text.
  _toast_tag = dark_tag("ToastTag", 0.72f, 18);

  auto tl = UIKit::label("", 40, CREAM);
  tl->set_name("Toast");
  tl->mouse_filter = Control::MouseFilter::IGNORE;
  tl->modulate.a = 0.0f;
  _toast_l = root->add_child(std::move(tl));

  auto bl = UIKit::label("", 72, GOLD);
  bl->set_name("Banner");
  bl->outline_size = 18;
  bl->mouse_filter = Control::MouseFilter::IGNORE;
  bl->modulate.a = 0.0f;
  bl->display = true;
  _banner_l = root->add_child(std::move(bl));

  // The tooltip: a small dark tag that follows the mouse over controls that have one.
  _tip = dark_tag("Tooltip", 0.92f, 10);
  _tip->style->border_width = 2;
  _tip->style->border_color = {0.86f, 0.66f, 0.36f, 1.0f};
  _tip->style->set_margins(14, 6, 14, 8);
  auto tip = UIKit::label("", 26, CREAM);
  tip->mouse_filter = Control::MouseFilter::IGNORE;
  _tip_l = _tip->add_child(std::move(tip));

  // Icons every screen needs.
  _coin = _tex("icon_coin");
  _star = _tex("ic_power");
  _pause_tex = _tex("ic_pause");
  _gear = _tex("ic_gear");
  _home = _tex("ic_home");
  _lock = _tex("ic_locked");

  // The player's sound and language choices from earlier runs.
  _load_settings();

  // Set-up step 6: outside changes.
  _rc_conn = RemoteConfig::get().changed.connect([this] {
    if (main && main->state == Main::State::MENU && panel_menu) show_menu();
  });
  _lang_conn = Language::get().changed.connect([this] {
    if (main && main->state == Main::State::BATTLE) _build_hud();
  });
  _size_conn = Viewport::main().size_changed.connect([this](glm::ivec2) { _on_viewport_resized(); });
  _key_conn = Viewport::main().input.connect([this](InputEvent& ev) {
    if (ev.type == InputEvent::Type::KEY_UP) _keys_held.erase(ev.key);
    if (ev.consumed || ev.type != InputEvent::Type::KEY_DOWN) return;
    // A held key repeats its press; toggles (spells, hero, pause) act once per press.
    if (!_keys_held.insert(ev.key).second) return;
    if (_on_key(ev.key)) ev.consumed = true;
  });
}

UI::~UI() {
  RemoteConfig::get().changed.disconnect(_rc_conn);
  Language::get().changed.disconnect(_lang_conn);
  Viewport::main().size_changed.disconnect(_size_conn);
  Viewport::main().input.disconnect(_key_conn);
  if (Adverts::get().host.get() == root) Adverts::get().host.reset();
}

void UI::enter_tree() {
  // Lay out once now: the first screens are built before the first drawn frame, and a window that is not
  // 16:9 would otherwise get them laid out for the base size.
  layout();
  Adverts::get().host = Ref<Control>(root);
  ency_attach_portraits();
  RemoteConfig& rc = RemoteConfig::get();
  if (rc.path().empty()) rc.load();
}

void UI::process(double dt) {
  (void)dt;
  root->visible = visible;
  // The configuration file may be replaced while the game runs; look for it about every two seconds.
  if (SceneTree* t = tree()) {
    if (t->real_time() >= _poll_t) {
      _poll_t = t->real_time() + 2.0;
      RemoteConfig::get().poll();
    }
  }
  if (SceneTree::drawn) {  // a headless run shows nothing
    _refresh_hud();
    _update_tooltip();
  }
  _toast_tag->modulate.a = _toast_l->modulate.a;
  _toast_tag->visible = !_toast_l->text.empty() && _toast_l->modulate.a > 0.002f;
  UILayer::process(dt);
}

void UI::_update_tooltip() {
  SceneTree* t = tree();
  Control* h = hovered();
  if (!t || !h || h->tooltip.empty() || !visible || !h->is_visible_in_tree()) {
    _tip_for.reset();
    _tip->visible = false;
    return;
  }
  if (h != _tip_for.get()) {
    _tip_for = Ref<Control>(h);
    _tip_since = t->real_time();
    _tip->visible = false;
    return;
  }
  if (t->real_time() - _tip_since < 0.5) return;
  _tip_l->text = h->tooltip;
  _tip->visible = true;
  glm::vec2 s = _tip->get_combined_minimum_size(), vp = _vp();
  glm::vec2 p = pointer() + glm::vec2(22, 30);
  _tip->position = glm::clamp(p, glm::vec2(4.0f), glm::max(vp - s - glm::vec2(4.0f), glm::vec2(4.0f)));
}

void UI::_on_viewport_resized() {
  layout();
  if (!main) return;
  SceneTree* t = tree();
  if (main->state == Main::State::BATTLE && t && !t->paused) {
    _build_hud();
    return;
  }
  // Menu screens lay themselves out from the viewport when built: build the one showing again.
  if (main->state == Main::State::MENU) {
    if (screen == "menu") return show_menu();
    if (screen == "map") return show_map();
    if (screen == "level") return show_level(_level_shown);
    if (screen == "upgrades") return show_upgrades();
    if (screen == "detail" && !_detail_shown.empty()) return _up_detail(_detail_shown);
    if (screen == "settings") return show_settings();
    if (screen == "encyclopedia") return show_encyclopedia(_ency_tab);
    if (settings_ui::rebuild(*this)) return;
  }
  // The pause and results dialogs keep what they were built with (a running star reveal, a revive offer):
  // only their panel moves back to the middle.
  for (auto& c : panel->children())
    if (auto* p = dynamic_cast<CenterPanel*>(c.get()); p && !p->is_queued_for_deletion()) p->place();
}

glm::vec2 UI::_vp() const {
  if (root->size.x <= 0.0f) return {1920.0f, 1080.0f};
  return root->size;
}

glm::vec2 UI::_to_logical(glm::vec2 viewport_px) { return viewport_px / UILayer::screen_scale(); }

// --- the battle's commands and events ---

CommandResult UI::_submit(const BattleCommand& c) {
  Battle* b = main ? main->battle.get() : nullptr;
  if (!b) return CommandResult::refused("GONE");
  CommandResult r = b->submit(c);
  if (BattleView* v = main->view.get()) v->present();
  return r;
}

void UI::battle_event(const BattleEvent& ev) {
  using K = BattleEvent::Kind;
  Language& lang = Language::get();
  switch (ev.kind) {
    case K::BOSS_COMING:
      banner(lang.trf("BOSS_COMING", {DB::get().enemy_name(ev.id)}));
      break;
    case K::LIVES_LOST:
      lives_hit();
      break;
    case K::ENEMY_SPAWNED:
      _enemy_spawned(ev);
      break;
    case K::ENEMY_KILLED:
      if (ev.amount > 0) float_gold(ev.at, (int)ev.amount);
      break;
    case K::EARLY_BONUS:
      toast(lang.trf("EARLY_BONUS", {std::to_string((int)ev.amount)}));
      break;
    case K::WAVE_STARTED:
      wave_banner((int)ev.amount, (int)ev.total);
      break;
    case K::HERO_LEVELED:
      toast(lang.trf("HERO_LEVEL", {std::to_string((int)ev.amount)}));
      break;
    case K::WORD:
      float_word(ev.at, lang.tr(ev.id));
      break;
    case K::ENEMY_HIT:
      float_damage(ev);
      break;
    default:
      break;
  }
}

// --- toast and banner ---

void UI::toast(const std::string& text) {
  last_text = text;
  glm::vec2 vp = _vp();
  Label* l = _toast_l;
  l->text = text;
  l->autowrap = true;
  // Long texts wrap well inside the screen, so the tag under them keeps a margin.
  float w = std::min(vp.x - 120.0f, 1400.0f);
  l->custom_minimum_size = {w, 0};
  l->size = {w, 60};
  l->position = {std::floor((vp.x - w) * 0.5f), 0.2f * vp.y};
  Font& f = Font::get();
  float text_w = 0.0f;
  std::vector<std::string> lines = f.wrap(text, l->font_size, w);
  for (const std::string& line : lines) text_w = std::max(text_w, f.measure(line, l->font_size));
  float lh = f.line_height(l->font_size), text_h = lh * (float)std::max<size_t>(lines.size(), 1);
  float box_h = std::max(60.0f, text_h + l->outline_size);
  glm::vec2 tag_size(std::ceil(text_w + 56.0f), std::ceil(text_h + 14.0f));
  _toast_tag->custom_minimum_size = tag_size;
  _toast_tag->size = tag_size;
  _toast_tag->position =
      glm::floor(glm::vec2((vp.x - tag_size.x) * 0.5f, l->position.y + (box_h - text_h) * 0.5f - 6.0f));
  // A new toast takes over: the previous animation keeps running but no longer touches the label.
  uint64_t gen = ++_toast_gen;
  SceneTree* t = tree() ? tree() : SceneTree::current();
  if (!t) {
    l->modulate.a = 1.0f;
    return;
  }
  auto alpha = [this, gen](const double& v) {
    if (gen == _toast_gen) _toast_l->modulate.a = (float)v;
  };
  Tween& tw = t->create_tween(l);
  tw.tween_method(alpha, l->modulate.a, 1.0, 0.15);
  tw.tween_interval(1.5);
  tw.tween_method(alpha, 1.0, 0.0, 0.4);
}

void UI::banner(const std::string& text) {
  last_text = text;
  glm::vec2 vp = _vp();
  Label* l = _banner_l;
  l->text = text;
  l->size = {vp.x, 100};
  l->position = {0, 0.3f * vp.y};
  l->pivot_offset = l->size * 0.5f;
  l->scale = glm::vec2(0.6f);
  uint64_t gen = ++_banner_gen;
  SceneTree* t = tree() ? tree() : SceneTree::current();
  if (!t) {
    l->modulate.a = 1.0f;
    l->scale = glm::vec2(1.0f);
    return;
  }
  auto alpha = [this, gen](const double& v) {
    if (gen == _banner_gen) _banner_l->modulate.a = (float)v;
  };
  auto sc = [this, gen](const double& v) {
    if (gen == _banner_gen) _banner_l->scale = glm::vec2((float)v);
  };
  Tween& tw = t->create_tween(l);
  tw.tween_method(alpha, l->modulate.a, 1.0, 0.2);
  tw.parallel();
  tw.tween_method(sc, 0.6, 1.0, 0.35).set_trans(Trans::BACK).set_ease(Ease::OUT);
  tw.tween_interval(1.3);
  tw.tween_method(alpha, 1.0, 0.0, 0.4);
}

void UI::wave_banner(int n, int total) {
  banner(Language::get().trf("WAVE_N", {std::to_string(n), std::to_string(total)}));
}

// --- panel helpers ---

void UI::_clear() {
  for (auto& c : panel->children()) c->queue_free();
  panel_menu = false;
  close_ring();
}

ColorRect* UI::_dim(float a) {
  auto* d = panel->make_child<ColorRect>(glm::vec4(0.02f, 0.03f, 0.06f, a));
  d->set_name("Dim");
  d->full_rect = true;
  d->mouse_filter = Control::MouseFilter::STOP;
  return d;
}

std::shared_ptr<StyleBoxFlat> UI::_wood_box(float alpha) const {
  auto s = std::make_shared<StyleBoxFlat>();
  s->bg_color = {0.36f, 0.23f, 0.13f, alpha};
  s->corner_radius = 26;
  s->border_width = 7;
  s->border_color = {0.86f, 0.66f, 0.36f, 1.0f};
  s->shadow_color = {0.0f, 0.0f, 0.0f, 0.45f};
  s->shadow_size = 16;
  s->shadow_offset = {0, 6};
  s->anti_aliasing = true;
  s->set_margins(34, 26, 34, 26);
  return s;
}

void UI::CenterPanel::place() {
  glm::vec2 vp = ui->_vp();
  glm::vec2 s = glm::max(size, get_combined_minimum_size());
  position = {std::floor((vp.x - s.x) * 0.5f), top < 0 ? std::floor((vp.y - s.y) * 0.5f) : top};
}

VBoxContainer* UI::_center_panel(float w, float y) {
  auto* p = panel->make_child<CenterPanel>();
  p->set_name("CenterPanel");
  p->ui = this;
  p->top = y;
  p->style = _wood_box();
  p->custom_minimum_size = {w, 0};
  auto* box = p->make_child<VBoxContainer>();
  box->alignment = BoxContainer::Align::CENTER;
  box->separation = 18;
  Ref<Control> pr(p);
  auto place = [pr] {
    if (auto* c = dynamic_cast<CenterPanel*>(pr.get())) c->place();
  };
  place();
  p->resized.connect(place);
  if (SceneTree* t = tree()) t->create_timer(0.0, place);
  UIKit::pop_in(p);
  return box;
}

// --- widgets of the layer ---

std::unique_ptr<Control> UI::_ad_button(const std::string& placement, const std::string& text,
                                        std::function<void()> on_ok, int w) {
  int wait = Adverts::get().seconds_until_ready(placement);
  if (wait < 0) {
    auto none = std::make_unique<Control>("NoAdvert");
    none->mouse_filter = Control::MouseFilter::IGNORE;
    return none;
  }
  std::string label = wait == 0 ? text : text + "  " + Clock::format(wait);
  auto b = UIKit::button(
      label,
      [this, placement, on_ok] {
        Adverts::get().show(placement, [this, on_ok](bool ok) {
          if (ok) {
            if (on_ok) on_ok();
          } else {
            int away = (int)RemoteConfig::get().number("min_away_sec", 15.0);
            toast(Language::get().trf("AD_FAIL", {std::to_string(away)}));
          }
        });
      },
      (float)w, "yellow");
  b->set_name("AdButton");
  b->disabled = wait > 0;
  return b;
}

std::unique_ptr<Button> UI::_icon_button(std::shared_ptr<Texture2D> tex, std::function<void()> action,
                                         const std::string& colour, int sz) {
  auto b = UIKit::button("", std::move(action), (float)sz, colour);
  b->set_name("IconButton");
  b->custom_minimum_size = {(float)sz, (float)sz};
  float m = std::floor(sz * 0.12f);
  for (auto* st : {&b->style_normal, &b->style_hover, &b->style_pressed, &b->style_disabled})
    if (*st) (*st)->set_margin_all(m);
  b->icon = std::move(tex);
  b->icon_max_width = (float)(int)(sz * 0.55);
  return b;
}

std::unique_ptr<Button> UI::_round_button(std::shared_ptr<Texture2D> tex, std::function<void()> action,
                                          const std::string& colour, int sz) {
  auto b = std::make_unique<Button>("");
  b->set_name("RoundButton");
  float s = (float)sz;
  b->custom_minimum_size = {s, s};
  b->size = {s, s};
  b->icon = std::move(tex);
  b->icon_max_width = (float)(int)(sz * 0.78);
  auto it = ROUND_COL().find(colour);
  glm::vec4 c = UIKit::hex(it != ROUND_COL().end() ? it->second : ROUND_COL().at("blue"));
  auto box = [&](glm::vec4 bg, glm::vec4 border) {
    auto st = std::make_shared<StyleBoxFlat>();
    st->bg_color = bg;
    st->corner_radius = s;
    st->border_width = (float)std::max((int)(sz * 0.06), 4);
    st->border_color = border;
    st->shadow_color = {0, 0, 0, 0.45f};
    st->shadow_size = 6;
    st->shadow_offset = {0, 4};
    st->anti_aliasing = true;
    st->set_margin_all(s * 0.1f);
    return st;
  };
  glm::vec4 gold_edge(1.0f, 0.86f, 0.5f, 1.0f);
  b->style_normal = box(c, gold_edge);
  b->style_hover = box(UIKit::lighten(c, 0.08f), gold_edge);
  b->style_pressed = box(UIKit::darken(c, 0.2f), gold_edge);
  b->style_disabled = box(glm::vec4(0.32f, 0.32f, 0.36f, 1.0f), glm::vec4(0.6f, 0.6f, 0.6f, 1.0f));
  b->style_focus = std::make_shared<StyleBoxFlat>();
  b->style_focus->empty = true;
  b->icon_disabled_modulate = {1, 1, 1, 0.45f};
  b->pivot_offset = b->size * 0.5f;
  Button* raw = b.get();
  b->resized.connect([raw] { raw->pivot_offset = raw->size * 0.5f; });
  // Press animation, on the press scale so a pulsing button (wave calls) keeps its pulse underneath; a new
  // phase takes over from the one running.
  auto gen = std::make_shared<uint64_t>(0);
  auto anim = [raw, gen](std::vector<std::pair<float, double>> steps) {
    uint64_t g = ++*gen;
    SceneTree* t = raw->tree() ? raw->tree() : SceneTree::current();
    if (!t) return;
    Tween& tw = t->create_tween(raw);
    for (auto& [to, secs] : steps)
      tw.tween_value<glm::vec2>([raw] { return raw->press_scale; },
                                [raw, gen, g](const glm::vec2& v) {
                                  if (*gen == g) raw->press_scale = v;
                                },
                                glm::vec2(to), secs)
          .set_trans(Trans::QUAD)
          .set_ease(Ease::OUT);
  };
  b->button_down.connect([anim] { anim({{0.9f, 0.06}}); });
  b->button_up.connect([anim] { anim({{1.08f, 0.07}, {1.0f, 0.09}}); });
  b->on_pressed = [action = std::move(action)] {
    Kit::get().sound->play("click");
    UIKit::vibrate(10);
    if (action) action();
  };
  return b;
}

std::shared_ptr<Texture2D> UI::_tex(const std::string& name) {
  auto it = _tex_cache.find(name);
  if (it != _tex_cache.end()) return it->second;
  std::string res = "assets/ui/" + name + ".png";
  std::shared_ptr<Texture2D> t;
  if (files::exists(res)) t = Texture2D::load(files::resolve(res));
  // A missing or unreadable icon shows as the star.
  if (!t && name != "ic_power") t = _tex("ic_power");
  _tex_cache[name] = t;
  return t;
}

// --- keyboard shortcuts ---

bool UI::_on_key(int key) {
  // The controls page is waiting for a key to bind: it takes the next one, whatever it is.
  if (!settings_ui::capturing().empty()) return false;
  if (Adverts::get().showing()) {
    if (key != KEY_ESCAPE) return false;
    Adverts::get().close();
    return true;
  }
  if (screen == "encyclopedia")
    if (auto* e = dynamic_cast<EncyScreen*>(_ency.get()); e && e->key(key)) return true;
  // Escape on a menu screen goes one screen back, as its back or home button does.
  if (key == KEY_ESCAPE && main && main->state == Main::State::MENU) {
    if (screen == "level" || screen == "encyclopedia")
      show_map();
    else if (screen == "detail")
      show_upgrades();
    else if (screen == "map" || screen == "upgrades" || screen == "settings")
      show_menu();
    else
      return false;
    return true;
  }
  // The rebindable shortcuts (the controls page); a screenshot and the window mode work on every screen.
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  std::string action = Settings::get().action_for(key);
  if (action == "screenshot") return settings_ui::take_screenshot(*this), true;
  if (action == "fullscreen") return settings_ui::toggle_fullscreen(), true;
  if (!in_battle(main)) return false;
  SceneTree* t = tree();
  bool paused = t && t->paused;
  if (key == KEY_ESCAPE || action == "pause") {
    if (paused) {
      main->resume();
      return true;
    }
    // Escape first backs out of whatever the player was doing.
    if (key == KEY_ESCAPE && (_ring || !_mode.empty())) {
      _mode = "";
      close_ring();
      return true;
    }
    main->pause();
    return true;
  }
  if (paused) return false;
  Battle* b = main->battle.get();
  if (action == "call_wave") {
    if (!b->can_call_wave()) return false;
    _call_wave();
    return true;
  }
  if (action == "speed_1" || action == "speed_2") {
    int s = action == "speed_1" ? 1 : 2;
    main->set_speed(s);
    if (_speed_b) _speed_b->text = "x" + std::to_string(s);
    return true;
  }
  if (action == "spell_meteor" || action == "spell_reinforce") {
    std::string sid = action == "spell_meteor" ? "meteor" : "reinforce";
    auto it = _spell_b.find(sid);
    // Only what the button would allow.
    if (it == _spell_b.end() || !it->second || it->second->disabled) return false;
    _spell(sid);
    return true;
  }
  if (action == "hero") {
    _select_hero();
    return true;
  }
  return false;
}

}  // namespace pw
