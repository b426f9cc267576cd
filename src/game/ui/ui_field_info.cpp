// What the battle field tells on request: the next wave at a call button, enemy cards (hover, tap and the
// first meeting), the armed spell's marks under the pointer, and the boss's bar at the top.
#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "engine/scene/camera3d.h"
#include "game/data/db.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/ui/enemy_card.h"
#include "game/ui/ui.h"
#include "game/view/aim_marks.h"
#include "game/view/picking.h"

namespace pw {

namespace {

// Deletion is queued, not immediate, so the control may still be there for a while. The check
// avoids queueing it twice, and the reference is dropped in any case, so the caller can put a new
// control in its place at once.
void free_ref(Ref<Control>& r) {
  if (Control* c = r.get())
    if (!c->is_queued_for_deletion()) c->queue_free();
  r.reset();
}

// Where a panel goes beside `avoid` (a rectangle it must not cover): to its right, else to its left, inside
// the screen.
glm::vec2 fit_beside(glm::vec2 size, glm::vec2 vp, const Rect2& avoid, float gap) {
  const float edge = UI::EDGE;
  glm::vec2 p;
  p.x = avoid.x + avoid.w + gap;
  // On a screen 1920 wide, a panel 300 wide beside a rectangle at 1700 that is 80 wide, with gap
  // 24, would start at 1804 and run over. It goes to 1700 - 24 - 300 = 1376.
  if (p.x + size.x > vp.x - edge) p.x = avoid.x - gap - size.x;
  // For a panel wider than the screen the upper bound would fall below the lower one, which
  // std::clamp does not allow. The max keeps them in order and the panel starts at the edge.
  p.x = std::clamp(p.x, edge, std::max(edge, vp.x - edge - size.x));
  p.y = avoid.y + avoid.h * 0.5f - size.y * 0.5f;
  p.y = std::clamp(p.y, edge, std::max(edge, vp.y - edge - size.y));
  return p;
}

// Beside its enemy, clear of its body, inside the screen; false when there is no card to place.
bool place_enemy_card(UI& ui) {
  Enemy* e = ui._card_enemy.get();
  Control* card = ui._enemy_card.get();
  if (!e || !card || !ui.main || !ui.main->cam) return false;
  // Only the health changes while a card shows.
  EnemyFigures now;
  now.hp = std::max(0.0, e->hp);
  now.hp_max = e->hp_max;
  update_enemy_card(card, now);
  // The enemy's position and its head, projected to the screen, give the height of the body to
  // keep clear. With both at x 500 the kept area runs from 460 to 540, so a card on the right
  // starts at 564.
  glm::vec2 s = UI::_to_logical(ui.main->cam->unproject_position(e->global_position()));
  glm::vec2 h = UI::_to_logical(ui.main->cam->unproject_position(e->head_pos()));
  float top = std::min(s.y, h.y) - 10.0f, bottom = std::max(s.y, h.y) + 10.0f;
  card->size = card->get_combined_minimum_size();
  card->position = fit_beside(card->size, ui._vp(), {s.x - 40.0f, top, 80.0f, bottom - top}, 24.0f);
  return true;
}

// Whether the last press came from a finger: a long press looks at the preview only there (a mouse has the
// hover for that, and its held click still calls). The listener keeps nothing but this flag.
bool last_press_touch() {
  static bool touch = false;
  // The static makes the connection once, on the first call. Presses before that call are not
  // seen.
  static const int conn = Viewport::main().input.connect([](InputEvent& ev) {
    if (ev.type == InputEvent::Type::TOUCH_DOWN) touch = true;
    if (ev.type == InputEvent::Type::MOUSE_DOWN) touch = false;
  });
  (void)conn;
  return touch;
}

// An entry may name one kind or two. With one of them empty the other's name is used alone; with
// both set the text offers them as alternatives.
std::string entry_name(const Battle::WaveEntry& e) {
  DB& db = DB::get();
  if (e.creep.empty()) return db.enemy_name(e.alt);
  if (e.alt.empty()) return db.enemy_name(e.creep);
  return Language::get().trf("WAVE_OR", {db.enemy_name(e.creep), db.enemy_name(e.alt)});
}

}  // namespace

void UI::_update_field_info() {
  Battle* b = main ? main->battle.get() : nullptr;
  SceneTree* t = tree();
  if (!b || !t || !main->cam) return;
  double now = t->real_time();
  // Called for its side effect: it connects the press listener early, so the flag is already right
  // when a long press asks for it below.
  last_press_touch();
  // A new battle: nothing of the last one is waiting to be shown.
  if (_info_battle.get() != b) {
    _info_battle = Ref<Node>(b);
    // Waiting kinds are dropped only while next_group is 0. A battle first noticed later than that
    // keeps the ones already queued.
    if (b->next_group == 0) _new_kinds.clear();
  }

  // The wave calls: hover shows the preview, a held press shows it after a moment.
  int want = -1;
  for (size_t i = 0; i < _wave_btns.size(); i++) {
    Button* bt = _wave_btns[i].b.get();
    if (!bt || bt->is_queued_for_deletion()) continue;
    if (bt->_down) {
      // A negative time means no button is held. One timer serves all the call buttons, and it is
      // reset below once none of them is down.
      if (_wave_down_since < 0.0) _wave_down_since = now;
      if (now - _wave_down_since >= LONG_PRESS) {
        _wave_long = last_press_touch();
        want = (int)i;
      }
    }
    // Hover counts only while the button is up. Pressing it therefore hides the preview until the
    // hold has lasted LONG_PRESS.
    if (hovered() == bt && !bt->_down) want = (int)i;
  }
  bool any_down = false;
  for (auto& w : _wave_btns)
    if (w.b && w.b->_down) any_down = true;
  if (!any_down) {
    _wave_down_since = -1.0;
    _wave_long = false;
  }
  if (want >= 0)
    _show_wave_preview((size_t)want);
  else
    _hide_wave_preview();

  // Enemy cards: a pinned one follows its enemy; else the hovered enemy's (the field under the pointer only).
  Enemy* ce = _card_enemy.get();
  // This closes a pinned card too. Clearing ce lets another hovered enemy open its card in the
  // same pass.
  if (ce && (ce->dead || ce->is_queued_for_deletion())) {
    _close_enemy_card();
    ce = nullptr;
  }
  if (!_card_pinned) {
    Enemy* hov = nullptr;
    glm::vec2 ptr = pointer();
    glm::vec2 vp = _vp();
    // An armed mode, an open ring, a control under the pointer or a pointer outside the view
    // leaves hov null, which closes a card that is not pinned. The pointer is scaled to screen
    // pixels for picking.
    if (_mode.empty() && !_ring && !hovered() && ptr.x >= 0.0f && ptr.y >= 0.0f && ptr.x < vp.x && ptr.y < vp.y)
      hov = pick_enemy(*b, ptr * UILayer::screen_scale(), main->cam);
    // The card is rebuilt only when the hovered enemy changes; otherwise place_enemy_card below
    // just moves it and updates the health.
    if (hov != ce) {
      if (hov)
        _open_enemy_card(hov, false);
      else
        _close_enemy_card();
    }
  }
  if (!place_enemy_card(*this)) {
    _card_enemy.reset();
    _card_pinned = false;
  }

  // The "New enemy" cards, one after another, a few seconds each; they take no presses.
  if (_new_card && now >= _new_card_until) free_ref(_new_card);
  // An expired card has just been released above, so the next kind can follow in the same pass. At
  // 4.5 seconds each, three kinds take about 13.5 seconds.
  if (!_new_card && !_new_kinds.empty()) {
    std::string id = _new_kinds.front();
    _new_kinds.erase(_new_kinds.begin());
    auto card = make_enemy_card(enemy_figures(id, b->setup.progress), _tex("ic_skull"), Language::get().tr("NEW_ENEMY"),
                                400.0f);
    card->set_name("NewEnemyCard");
    Control* c = field->add_child(std::move(card));
    c->size = c->get_combined_minimum_size();
    c->position = {EDGE + 8.0f, std::max(150.0f, _vp().y * 0.5f - c->size.y * 0.5f)};
    UIKit::pop_in(c);
    _new_card = Ref<Control>(c);
    _new_card_until = now + 4.5;
  }

  _update_aim();
  _update_boss_bar();
}

// The old card goes first, so there is one card at a time. A null or dead enemy therefore just
// closes what was open.
void UI::_open_enemy_card(Enemy* e, bool pinned) {
  _close_enemy_card();
  if (!e || e->dead) return;
  auto card = make_enemy_card(enemy_figures(*e), _tex("ic_skull"));
  Control* c = field->add_child(std::move(card));
  c->size = c->get_combined_minimum_size();
  c->position = {-10000.0f, -10000.0f};  // placed beside its enemy on the next frame
  _enemy_card = Ref<Control>(c);
  _card_enemy = Ref<Enemy>(e);
  _card_pinned = pinned;
  // Tries to place the card at once. If there is no camera it stays far off the screen and does
  // not show up in a wrong spot.
  place_enemy_card(*this);
}

void UI::_close_enemy_card() {
  free_ref(_enemy_card);
  _card_enemy.reset();
  _card_pinned = false;
}

void UI::_show_wave_preview(size_t i) {
  Battle* b = main ? main->battle.get() : nullptr;
  if (!b || !b->lv || i >= _wave_btns.size()) return;
  Button* bt = _wave_btns[i].b.get();
  if (!bt) return;
  int flag = _wave_btns[i].flag;
  // The caller comes here on every pass while the preview is wanted, so the contents are built
  // only for a new flag. Size and position are refreshed each time.
  if (!_wave_pv || _wave_pv_flag != flag) {
    free_ref(_wave_pv);
    const json& flags = jget(*b->lv, "flags");
    // Paths count from 1 in the level data and from 0 in the battle, so 2 becomes 1. A missing
    // path, or a flag beyond the list, gives path 0.
    int path = flag < (int)flags.size() ? jint(flags[flag], "path", 1) - 1 : 0;
    std::vector<Battle::WaveEntry> list = b->next_wave_on(path);
    Language& lang = Language::get();
    auto* p = field->make_child<PanelContainer>();
    p->set_name("WavePreview");
    p->mouse_filter = Control::MouseFilter::IGNORE;
    auto st = std::make_shared<StyleBoxFlat>();
    st->bg_color = {0.16f, 0.11f, 0.07f, 0.93f};
    st->corner_radius = 14;
    st->border_width = 4;
    st->border_color = UIKit::hex("#dba85c");
    st->set_margins(16, 10, 16, 12);
    p->style = st;
    auto* box = p->make_child<VBoxContainer>();
    box->mouse_filter = Control::MouseFilter::IGNORE;
    box->separation = 4;
    auto head = UIKit::label(lang.tr("NEXT_WAVE"), 28, GOLD);
    head->display = true;
    head->align = Label::Align::LEFT;
    box->add_child(std::move(head));
    bool boss = false;
    for (auto& e : list) boss = boss || e.boss;
    if (boss) {
      auto w = UIKit::label(lang.tr("WAVE_BOSS"), 28, UIKit::hex("#ff6b5a"));
      w->set_name("BossWarning");
      w->align = Label::Align::LEFT;
      box->add_child(std::move(w));
    }
    for (auto& e : list) {
      auto* row = box->make_child<HBoxContainer>();
      row->mouse_filter = Control::MouseFilter::IGNORE;
      row->set_name("Entry");
      row->separation = 8;
      auto n = UIKit::label(std::to_string(e.count) + " x", 26, CREAM);
      n->custom_minimum_size = {58, 0};
      n->align = Label::Align::RIGHT;
      row->add_child(std::move(n));
      // When an entry offers two kinds the row shows the picture of creep, while entry_name gives
      // both names.
      const std::string& kind = e.creep.empty() ? e.alt : e.creep;
      std::shared_ptr<Texture2D> own = enemy_portrait(kind, nullptr);
      auto pic = std::make_unique<TextureRect>(own ? own : _tex("ic_skull"));
      pic->custom_minimum_size = {34, 34};
      // Only the shared skull is coloured, boss before flying, as it cannot show the kind by
      // itself. A real portrait keeps its own colours.
      if (!own) pic->modulate = e.boss ? UIKit::hex("#ff9a8a") : e.flying ? SKY : glm::vec4(1.0f);
      row->add_child(std::move(pic));
      auto nm = UIKit::label(entry_name(e), 26, e.boss ? UIKit::hex("#ff8a78") : CREAM);
      nm->set_name("Name");
      nm->align = Label::Align::LEFT;
      row->add_child(std::move(nm));
      if (e.flying) {
        auto f = UIKit::label("(" + lang.tr("WAVE_FLIES") + ")", 24, SKY);
        f->set_name("Flies");
        row->add_child(std::move(f));
      }
    }
    _wave_pv = Ref<Control>(p);
    _wave_pv_flag = flag;
  }
  Control* p = _wave_pv.get();
  p->size = p->get_combined_minimum_size();
  // Beside the button and its label, never over them.
  p->position = fit_beside(p->size, _vp(), {bt->position.x, bt->position.y, 96.0f, 132.0f}, 14.0f);
}

void UI::_hide_wave_preview() {
  free_ref(_wave_pv);
  // Forgetting the flag makes the next preview build its contents again, even for the same button.
  _wave_pv_flag = -1;
}

void UI::_update_aim() {
  Battle* b = main ? main->battle.get() : nullptr;
  bool armed = b && (_mode == "meteor" || _mode == "reinforce") && main->cam;
  glm::vec2 ptr = pointer();
  // A pointer left of the screen counts as no pointer, so the marks go away even though the spell
  // stays armed.
  if (!armed || ptr.x < 0.0f) {
    if (Node3D* n = _aim.get())
      if (!n->is_queued_for_deletion()) n->queue_free();
    _aim.reset();
    return;
  }
  // The marks are made once when a spell is armed and then moved on each pass, as long as the
  // reference holds.
  if (!_aim) _aim = Ref<Node3D>(b->make_child<AimMarks>());
  auto* marks = dynamic_cast<AimMarks*>(_aim.get());
  if (!marks) return;
  Vec3 g = ground_at(ptr * UILayer::screen_scale(), main->cam);
  marks->show(spell_aim(*b, _mode, g), g);
}

void UI::_update_boss_bar() {
  Battle* b = main ? main->battle.get() : nullptr;
  Enemy* boss = nullptr;
  // The first living boss in the battle's list gets the bar. When it dies, the next one found
  // takes over.
  if (b)
    for (auto& r : b->enemies)
      if (Enemy* e = r.get(); e && e->boss && !e->dead) {
        boss = e;
        break;
      }
  // The panel is built only for another boss or when the bar is missing. In other passes the code
  // goes straight to the values below.
  if (boss != _boss_shown.get() || !_boss_bar) {
    free_ref(_boss_bar);
    _boss_shown.reset();
    if (!boss) return;
    auto* p = hud->make_child<PanelContainer>();
    p->set_name("BossBar");
    p->mouse_filter = Control::MouseFilter::IGNORE;
    auto st = std::make_shared<StyleBoxFlat>();
    st->bg_color = {0.12f, 0.05f, 0.04f, 0.85f};
    st->corner_radius = 12;
    st->border_width = 3;
    st->border_color = UIKit::hex("#e5533d");
    st->set_margins(16, 6, 16, 10);
    p->style = st;
    auto* box = p->make_child<VBoxContainer>();
    box->mouse_filter = Control::MouseFilter::IGNORE;
    box->separation = 4;
    auto nm = UIKit::label(DB::get().enemy_name(boss->id), 28, UIKit::hex("#ffb2a6"));
    nm->align = Label::Align::CENTER;
    nm->display = true;
    box->add_child(std::move(nm));
    auto bar = std::make_unique<ProgressBar>();
    bar->set_name("Hp");
    bar->custom_minimum_size = {560, 22};
    bar->background->bg_color = {0.0f, 0.0f, 0.0f, 0.6f};
    bar->background->corner_radius = 6;
    bar->fill->bg_color = UIKit::hex("#e5533d");
    bar->fill->corner_radius = 6;
    box->add_child(std::move(bar));
    auto hl = UIKit::label("", 22, CREAM);
    hl->set_name("HpText");
    hl->align = Label::Align::CENTER;
    box->add_child(std::move(hl));
    _boss_bar = Ref<Control>(p);
    _boss_shown = Ref<Enemy>(boss);
  }
  Control* p = _boss_bar.get();
  // The bar takes a percentage: 150 of 600 health gives 25. A boss without maximum health gives 0,
  // which avoids a division by zero.
  if (auto* bar = dynamic_cast<ProgressBar*>(p->find_child("Hp", true)))
    bar->value = boss->hp_max > 0.0 ? 100.0 * std::clamp(boss->hp / boss->hp_max, 0.0, 1.0) : 0.0;
  // Rounded up, so a boss with 0.4 health left still reads 1. Health below zero reads 0.
  if (auto* l = dynamic_cast<Label*>(p->find_child("HpText", true)))
    l->text = card_number(std::ceil(std::max(0.0, boss->hp))) + " / " + card_number(std::ceil(boss->hp_max));
  // The numbers change the panel's width, so it is measured and centred again on each pass.
  p->size = p->get_combined_minimum_size();
  p->position = {_vp().x * 0.5f - p->size.x * 0.5f, 16.0f};
}

}  // namespace pw
