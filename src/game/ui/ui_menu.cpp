// The title menu over the backdrop battle, the world map, the level dialog and the pause screen.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/core/rng.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/remote_config.h"
#include "engine/kit/ui_kit.h"
#include "engine/platform/open_url.h"
#include "engine/ui/font.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/ui/ui.h"
#include "game/ui/ui_fit.h"
#include "game/ui/ui_map_view.h"

namespace pw {

namespace {

std::string fmt_int(const char* f, int v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// "UPGRADES", with the free stars when there are any.
std::string upgrades_text() {
  std::string t = Language::get().tr("UPGRADES");
  int free = Meta::get().free_stars();
  if (free >= 1) t += fmt_int("  (%d)", free);
  return t;
}

std::string star_count_text() {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d / %d", Meta::get().total_stars(), 3 * DB::get().level_count());
  return buf;
}

// A summary too long for one line breaks at its middle separator, so no line starts or ends with a dot.
std::string balanced_lines(const std::string& text, float size, float width) {
  static const std::string SEP = "  \u00b7  ";
  Font& f = Font::get();
  if (f.measure(text, size) <= width) return text;
  std::vector<size_t> at;
  for (size_t p = text.find(SEP); p != std::string::npos; p = text.find(SEP, p + SEP.size())) at.push_back(p);
  if (at.empty()) return text;
  size_t best = at[0];
  float best_w = 1e9f;
  for (size_t p : at) {
    float w = std::max(f.measure(text.substr(0, p), size), f.measure(text.substr(p + SEP.size()), size));
    if (w < best_w) best_w = w, best = p;
  }
  return text.substr(0, best) + "\n" + text.substr(best + SEP.size());
}

const json& level_entry(int id) {
  static const json none = json::object();
  const json& lv = DB::get().levels;
  if (!lv.is_array() || id < 1 || id > (int)lv.size()) return none;
  return lv[(size_t)id - 1];
}

}  // namespace

// --- title menu ---

void UI::show_menu() {
  _clear();
  panel_menu = true;
  screen = "menu";
  hud->visible = false;
  _clear_field();
  Language& l = Language::get();
  glm::vec2 vp = _vp();

  auto* shade = panel->make_child<ColorRect>(glm::vec4(0.0f, 0.0f, 0.0f, 0.18f));
  shade->set_name("Shade");
  shade->full_rect = true;
  shade->mouse_filter = Control::MouseFilter::PASS;

  auto stars = UIKit::icon_text(_star, star_count_text(), 46, GOLD);
  stars->set_name("StarCount");
  stars->position = {40, 34};
  panel->add_child(std::move(stars));

  auto gear = _icon_button(
      _gear, [this] { show_settings(); }, "blue");
  gear->set_name("Gear");
  gear->position = {vp.x - 140, 30};
  panel->add_child(std::move(gear));

  auto title = UIKit::label(l.tr("TITLE"), 132, GOLD);
  title->set_name("Title");
  title->outline_size = 26;
  title->align = Label::Align::CENTER;
  title->position = {0, 0.12f * vp.y};
  title->size = {vp.x, 160};
  UIKit::pop_in(panel->add_child(std::move(title)));

  auto sub = UIKit::label(l.tr("SUBTITLE"), 42, CREAM);
  sub->set_name("Subtitle");
  sub->outline_size = 12;
  sub->align = Label::Align::CENTER;
  sub->position = {0, 0.12f * vp.y + 150};
  sub->size = {vp.x, 60};
  panel->add_child(std::move(sub));

  auto* col = panel->make_child<VBoxContainer>();
  col->set_name("MenuColumn");
  col->separation = 18;
  col->custom_minimum_size = {640, 0};
  col->position = {std::floor((vp.x - 640) * 0.5f), 0.47f * vp.y};

  auto play = UIKit::button(
      l.tr("PLAY"), [this] { show_map(); }, 640, "green");
  play->set_name("Play");
  play->custom_minimum_size.y = 140;
  play->font_size = 64;
  UIKit::pulse(col->add_child(std::move(play)));

  auto* row = col->make_child<HBoxContainer>();
  row->separation = 20;
  auto ups = UIKit::button(
      upgrades_text(), [this] { show_upgrades(); }, 310, "blue");
  ups->set_name("Upgrades");
  row->add_child(std::move(ups));
  auto set = UIKit::button(
      l.tr("SETTINGS"), [this] { show_settings(); }, 310, "yellow");
  set->set_name("Settings");
  row->add_child(std::move(set));

  RemoteConfig& rc = RemoteConfig::get();
  if (rc.update_available()) {
    auto up = UIKit::button(
        l.tr("UPDATE_AVAIL"), [] { platform::open_url(RemoteConfig::get().update_url()); }, 640, "red");
    up->set_name("Update");
    col->add_child(std::move(up));
  }
  if (!rc.news().empty()) {
    // News comes from outside and may be long: on a dark tag that reads over the battle, in the room left
    // above the brand line (a smaller size first, then cut with an ellipsis).
    auto* tag = col->make_child<PanelContainer>();
    tag->set_name("NewsTag");
    tag->mouse_filter = Control::MouseFilter::IGNORE;
    tag->style->bg_color = {0.12f, 0.07f, 0.04f, 0.55f};
    tag->style->corner_radius = 16;
    tag->style->set_margins(18, 8, 18, 10);
    float used = 140 + 18 + 84 + 18 + (rc.update_available() ? 84 + 18 : 0);
    float room = std::max(60.0f, (vp.y - 84.0f) - (0.47f * vp.y + used) - 18.0f);
    float w = 640 - 36;
    Font& f = Font::get();
    std::string text = rc.news();
    float fs = 30.0f;
    auto lines_fit = [&](float size) { return (int)std::floor((room - 18.0f) / f.line_height(size)); };
    while (fs > 24.0f && (int)f.wrap(text, fs, w).size() > lines_fit(fs)) fs -= 2.0f;
    std::vector<std::string> lines = f.wrap(text, fs, w);
    int keep = std::max(1, lines_fit(fs));
    if ((int)lines.size() > keep) {
      std::string last = lines[(size_t)keep - 1];
      // Drop whole letters (UTF-8: continuation bytes, then the letter's first byte) until the ellipsis fits.
      while (!last.empty() && f.measure(last + "\u2026", fs) > w) {
        while (!last.empty() && ((unsigned char)last.back() & 0xC0) == 0x80) last.pop_back();
        if (!last.empty()) last.pop_back();
      }
      // No space or stray comma before the ellipsis.
      while (!last.empty() && (last.back() == ' ' || last.back() == ',' || last.back() == ';' || last.back() == ':'))
        last.pop_back();
      lines.resize((size_t)keep);
      lines.back() = last + "\u2026";
      text.clear();
      for (size_t i = 0; i < lines.size(); i++) text += (i ? " " : "") + lines[i];
    }
    auto news = UIKit::label(text, fs, CREAM);
    news->set_name("News");
    news->autowrap = true;
    news->align = Label::Align::CENTER;
    news->mouse_filter = Control::MouseFilter::IGNORE;
    news->custom_minimum_size = {w, 0};
    tag->add_child(std::move(news));
  }

  auto brand = UIKit::brand_line(28);
  brand->outline_size = 8;
  brand->align = Label::Align::CENTER;
  brand->position = {0, vp.y - 80};
  brand->size = {vp.x, 60};
  panel->add_child(std::move(brand));
  fit_button_texts(panel);
}

// --- world map ---

UI::_MapView::_MapView() : Control("MapView") {
  mouse_filter = MouseFilter::PASS;
  CREAM_C = UIKit::hex("#fff4d6");
}

std::vector<glm::vec2> UI::_MapView::points_for(int n, glm::vec2 size) {
  std::vector<glm::vec2> out;
  for (int i = 0; i < n; i++) {
    double f = (double)i / std::max(n - 1, 1);
    out.push_back(
        {(float)(size.x * (0.06 + 0.88 * f)), (float)(size.y * (0.5 + 0.28 * std::sin(f * 2.0 * M_PI * 1.5 + 0.4)))});
  }
  return out;
}

void UI::_MapView::_layout() {
  // Children follow the view's size: rebuilt on the first layout and after every resize.
  if (size != _built_for && size.x > 0 && size.y > 0) {
    _built_for = size;
    _rebuild();
  }
  Control::_layout();
}

void UI::_MapView::_rebuild() {
  for (auto& c : children()) c->queue_free();
  pts.clear();
  Meta& meta = Meta::get();
  int n = DB::get().level_count();
  pts = points_for(n, size);
  int unlocked = meta.unlocked_levels();
  float gap = n > 1 ? size.x * 0.88f / (float)(n - 1) : 220.0f;
  float name_w = std::clamp(gap - 8.0f, 90.0f, 220.0f);
  // Names stand above their buttons and grow upwards. Each first keeps within the gap to its neighbours,
  // which always fits; then, most lines first, a name widens where it stays clear of every other name,
  // button and star row (neighbours along the winding path often stand higher or lower, so a name may reach
  // over their column). One size for every name, so the map reads evenly: the largest with which every name
  // ends in at most two lines, else 22.
  Font& f = Font::get();
  const float outline = 8.0f, CLEAR = 10.0f;
  auto overlap = [CLEAR](const glm::vec4& a, const glm::vec4& b) {  // x0, y0, x1, y1
    return a.x - CLEAR < b.z && b.x < a.z + CLEAR && a.y - CLEAR < b.w && b.y < a.w + CLEAR;
  };
  std::vector<glm::vec4> taken;
  for (const glm::vec2& p : pts) {
    taken.push_back({p.x - 52, p.y - 52, p.x + 52, p.y + 52});
    taken.push_back({p.x - 60, p.y + 50, p.x + 60, p.y + 90});
  }
  std::vector<std::string> texts;
  for (int i = 0; i < n; i++) texts.push_back(DB::get().name_of(level_entry(i + 1)));
  std::vector<glm::vec4> name_box((size_t)n);
  auto lay_names = [&](float fs) {
    auto box_at = [&](int i, float w, size_t* lines_out) {
      std::vector<std::string> lines = f.wrap(texts[(size_t)i], fs, w);
      float tw = 0.0f;
      for (const std::string& line : lines) tw = std::max(tw, f.measure(line, fs));
      float bw = std::min(w, std::ceil(tw + outline * 2.0f + 2.0f));
      // The label grows by its outline below the lines.
      float h = std::max(40.0f, f.line_height(fs) * (float)lines.size() + outline);
      glm::vec2 p = pts[(size_t)i];
      // Centred over the button, pushed back inside the frame near its sides.
      float x0 = std::clamp(p.x - bw * 0.5f, 20.0f, std::max(20.0f, size.x - 20.0f - bw));
      *lines_out = lines.size();
      return glm::vec4(x0, p.y - 60.0f - h, x0 + bw, p.y - 60.0f);
    };
    std::vector<size_t> nlines((size_t)n);
    for (int i = 0; i < n; i++) name_box[(size_t)i] = box_at(i, name_w, &nlines[(size_t)i]);
    std::vector<int> order;
    for (int i = 0; i < n; i++) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return nlines[(size_t)a] > nlines[(size_t)b]; });
    for (int i : order) {
      // The fewest lines first, each at the narrowest width that gives them.
      for (size_t want = 1; want < nlines[(size_t)i]; want++) {
        glm::vec4 box(0.0f);
        bool have = false;
        for (float w = name_w + 10.0f; w <= 320.0f && !have; w += 10.0f) {
          size_t l = 0;
          box = box_at(i, w, &l);
          have = l == want;
        }
        if (!have || box.y < 20.0f) continue;
        bool clear = true;
        for (size_t k = 0; k < taken.size() && clear; k++)  // its own button and stars stand just below it
          if (k / 2 != (size_t)i) clear = !overlap(box, taken[k]);
        for (int j = 0; j < n && clear; j++)
          if (j != i) clear = !overlap(box, name_box[(size_t)j]);
        if (!clear) continue;
        name_box[(size_t)i] = box;
        nlines[(size_t)i] = want;
        break;
      }
    }
    size_t most = 0;
    for (size_t l : nlines) most = std::max(most, l);
    return most;
  };
  float fs = 26.0f;
  while (fs > 22.0f && lay_names(fs) > 2) fs -= 2.0f;
  if (fs <= 22.0f) lay_names(fs = 22.0f);
  for (int i = 0; i < n; i++) {
    int id = i + 1;
    int st = meta.stars_of(id);
    bool open = id <= unlocked;
    glm::vec2 p = pts[(size_t)i];
    std::string colour = !open ? "grey" : st > 0 ? "yellow" : "green";
    auto b = UIKit::button(
        open ? std::to_string(id) : "",
        [this, id] {
          if (ui) ui->show_level(id);
        },
        104, colour);
    b->set_name("Level" + std::to_string(id));
    b->custom_minimum_size = {104, 104};
    b->font_size = 46;
    b->position = p - glm::vec2(52, 52);
    if (!open) {
      b->disabled = true;
      b->icon = LOCK;
      b->icon_max_width = 44;
      b->icon_disabled_modulate = glm::vec4(1.0f);
    }
    Button* bb = add_child(std::move(b));
    if (open && st == 0) UIKit::pulse(bb);

    auto* row = make_child<HBoxContainer>();
    row->set_name("Stars" + std::to_string(id));
    row->separation = 0;
    row->alignment = BoxContainer::Align::CENTER;
    row->mouse_filter = MouseFilter::IGNORE;
    row->position = p + glm::vec2(-60, 50);
    row->size = {120, 40};
    for (int k = 0; k < 3; k++) {
      auto* s = row->make_child<TextureRect>(STAR);
      s->keep_aspect = false;
      s->custom_minimum_size = {38, 38};
      s->size_flags_v = SHRINK_CENTER;
      s->modulate = k < st ? glm::vec4(1.0f) : glm::vec4(0.1f, 0.1f, 0.1f, 0.55f);
    }

    const glm::vec4& nb = name_box[(size_t)i];
    auto name = UIKit::label(DB::get().name_of(level_entry(id)), fs, CREAM_C);
    name->set_name("Name" + std::to_string(id));
    name->align = Label::Align::CENTER;
    name->valign = Label::VAlign::BOTTOM;
    name->autowrap = true;
    name->outline_size = outline;
    name->mouse_filter = MouseFilter::IGNORE;
    name->custom_minimum_size = {nb.z - nb.x, 0};
    name->position = {nb.x, nb.y};
    name->size = {nb.z - nb.x, nb.w - nb.y};
    add_child(std::move(name));
  }
}

void UI::_MapView::_draw(Canvas2D& c, const glm::vec4& mod) {
  if (ui) ui->_wood_box(0.9f)->draw(c, {0, 0, size.x, size.y}, mod);
  Rect2 in{18, 18, size.x - 36, size.y - 36};
  if (in.w <= 0 || in.h <= 0) return;
  float w = in.w / 3.0f;
  const glm::vec4 bands[3] = {UIKit::hex("#6db356"), UIKit::hex("#d9e7f2"), UIKit::hex("#8c6b57")};
  // Each band overlaps the next by a pixel so no seam shows between them.
  for (int k = 0; k < 3; k++) c.fill_rect({in.x + w * k, in.y, w + (k < 2 ? 1.0f : 0.0f), in.h}, bands[k] * mod);
  // The same seed every time, so the blobs never move. Each is clipped to its own band: a grass blob
  // spilling onto the snow read as a stain.
  struct Blob {
    glm::vec2 p;
    float r;
    glm::vec4 col;
    int band;
  };
  std::array<Blob, 70> blobs;
  Rng rng(5);
  for (Blob& bl : blobs) {
    float x = (float)(rng.randf() * in.w);
    float y = (float)(rng.randf() * in.h);
    bl.band = std::clamp((int)(x / w), 0, 2);
    bl.col = UIKit::darken(bands[bl.band], (float)rng.randf_range(0.05, 0.18));
    bl.col.a = 0.6f;
    bl.r = (float)rng.randf_range(14.0, 40.0);
    bl.p = {in.x + x, in.y + y};
  }
  for (int k = 0; k < 3; k++) {
    c.push_scissor({in.x + w * k, in.y, w, in.h});
    for (const Blob& bl : blobs)
      if (bl.band == k) c.circle(bl.p, bl.r, bl.col * mod);
    c.pop_scissor();
  }
  glm::vec4 dot(0.45f, 0.3f, 0.16f, 0.9f);
  // No dots under a level's stars, where they read as a fourth, broken star.
  auto under_stars = [this](glm::vec2 d) {
    for (const glm::vec2& p : pts)
      if (std::abs(d.x - p.x) < 66.0f && d.y > p.y + 44.0f && d.y < p.y + 96.0f) return true;
    return false;
  };
  for (size_t i = 0; i + 1 < pts.size(); i++) {
    glm::vec2 a = pts[i], b = pts[i + 1];
    int steps = (int)(glm::length(b - a) / 22.0f);
    for (int k = 0; k < steps; k++) {
      glm::vec2 d = a + (b - a) * ((k + 0.5f) / steps);
      if (!under_stars(d)) c.circle(d, 6.0f, dot * mod);
    }
  }
}

void UI::show_map() {
  _clear();
  screen = "map";
  hud->visible = false;
  _dim(0.35f);
  glm::vec2 vp = _vp();
  Language& l = Language::get();

  auto view = std::make_unique<_MapView>();
  view->ui = this;
  view->STAR = _star;
  view->LOCK = _lock;
  view->position = {60, 120};
  view->size = {vp.x - 120, vp.y - 240};
  UIKit::pop_in(panel->add_child(std::move(view)));

  auto* top = panel->make_child<HBoxContainer>();
  top->set_name("MapTop");
  top->separation = 20;
  top->position = {60, 24};
  top->size = {vp.x - 120, 90};
  auto home = _icon_button(
      _home, [this] { show_menu(); }, "blue", 92);
  home->set_name("Home");
  home->size_flags_v = Control::SHRINK_CENTER;
  top->add_child(std::move(home));
  auto head = UIKit::label(l.tr("MAP_TITLE"), 56, GOLD);
  head->align = Label::Align::CENTER;
  head->outline_size = 14;
  head->size_flags_h = Control::FILL | Control::EXPAND;
  top->add_child(std::move(head));
  auto stars = UIKit::icon_text(_star, star_count_text(), 44, GOLD);
  stars->set_name("StarCount");
  stars->size_flags_v = Control::SHRINK_CENTER;
  top->add_child(std::move(stars));

  auto* bottom = panel->make_child<HBoxContainer>();
  bottom->set_name("MapBottom");
  bottom->alignment = BoxContainer::Align::CENTER;
  bottom->position = {0, vp.y - 116};
  bottom->size = {vp.x, 104};
  auto ups = UIKit::button(
      upgrades_text(), [this] { show_upgrades(); }, 420, "blue");
  ups->set_name("Upgrades");
  ups->size_flags_v = Control::SHRINK_CENTER;
  bottom->add_child(std::move(ups));
  fit_button_texts(panel);
}

// --- level dialog ---

void UI::show_level(int id) {
  _clear();
  screen = "level";
  _level_shown = id;
  hud->visible = false;
  _dim(0.6f);
  VBoxContainer* box = _center_panel(900);
  Language& l = Language::get();
  Meta& meta = Meta::get();
  const json& d = level_entry(id);

  auto head = UIKit::label(l.trf("LEVEL_N", {std::to_string(id)}) + "  ·  " + DB::get().name_of(d), 54, GOLD);
  head->align = Label::Align::CENTER;
  head->outline_size = 12;
  box->add_child(std::move(head));

  auto* stars = box->make_child<HBoxContainer>();
  stars->alignment = BoxContainer::Align::CENTER;
  stars->mouse_filter = Control::MouseFilter::IGNORE;
  int st = meta.stars_of(id);
  for (int k = 0; k < 3; k++) {
    auto* s = stars->make_child<TextureRect>(_star);
    s->keep_aspect = false;
    s->custom_minimum_size = {72, 72};
    s->modulate = k < st ? glm::vec4(1.0f) : glm::vec4(0.1f, 0.1f, 0.1f, 0.5f);
  }

  std::string info_text = l.trf("LEVEL_INFO", {std::to_string(jint(d, "groups")), std::to_string(jint(d, "paths")),
                                               std::to_string(jint(d, "holders")), std::to_string(jint(d, "cash"))});
  auto info = UIKit::label(balanced_lines(info_text, 32, 800), 32, CREAM);
  info->set_name("Info");
  info->align = Label::Align::CENTER;
  info->autowrap = true;
  info->custom_minimum_size = {820, 0};
  box->add_child(std::move(info));

  auto cap = UIKit::label(l.tr("DIFFICULTY"), 34, SKY);
  cap->align = Label::Align::CENTER;
  box->add_child(std::move(cap));

  auto* diffs = box->make_child<HBoxContainer>();
  diffs->set_name("Difficulty");
  diffs->alignment = BoxContainer::Align::CENTER;
  diffs->separation = 20;
  std::string cur = meta.difficulty();
  for (const char* dname : {"casual", "normal", "veteran"}) {
    std::string key = "DIFF_";
    for (const char* p = dname; *p; p++) key += (char)std::toupper((unsigned char)*p);
    std::string dn = dname;
    auto b = UIKit::button(
        l.tr(key),
        [this, id, dn] {
          Meta::get().m()["difficulty"] = dn;
          Kit::get().save().mark_changed();
          show_level(id);
        },
        260, dn == cur ? "green" : "blue");
    b->set_name("Diff_" + dn);
    diffs->add_child(std::move(b));
  }

  auto battle = UIKit::button(
      l.tr("BATTLE"),
      [this, id] {
        if (main) main->start_level(id);
      },
      820, "green");
  battle->set_name("Battle");
  battle->custom_minimum_size.y = 120;
  battle->font_size = 54;
  battle->size_flags_h = Control::SHRINK_CENTER;
  UIKit::pulse(box->add_child(std::move(battle)));

  auto back = UIKit::button(
      l.tr("BACK"), [this] { show_map(); }, 820, "blue");
  back->set_name("Back");
  back->size_flags_h = Control::SHRINK_CENTER;
  box->add_child(std::move(back));
  fit_button_texts(panel);
}

// --- pause ---

void UI::show_pause() {
  _clear();
  screen = "pause";
  _dim();
  // As wide as the other dialogs, with buttons of their width.
  VBoxContainer* box = _center_panel(900);
  Language& l = Language::get();

  auto head = UIKit::label(l.tr("PAUSED"), 64, GOLD);
  head->align = Label::Align::CENTER;
  head->outline_size = 14;
  box->add_child(std::move(head));

  auto add = [box](std::unique_ptr<Button> b, const char* name) {
    b->set_name(name);
    b->size_flags_h = Control::SHRINK_CENTER;
    box->add_child(std::move(b));
  };
  add(UIKit::button(
          l.tr("RESUME"),
          [this] {
            if (main) main->resume();
          },
          820, "green"),
      "Resume");
  add(UIKit::button(
          l.tr("RESTART"),
          [this] {
            if (main) main->start_level(main->level_id);
          },
          820, "yellow"),
      "Restart");
  SoundPlayer& sp = *Kit::get().sound;
  add(UIKit::button(
          l.tr("SOUND") + ": " + l.tr(sp.enabled ? "ON" : "OFF"),
          [this] {
            _set_sound(!Kit::get().sound->enabled);
            show_pause();
          },
          820, "blue"),
      "Sound");
  add(UIKit::button(
          l.tr("QUIT_MAP"),
          [this] {
            if (main) main->to_menu();
            show_map();
          },
          820, "red"),
      "QuitMap");
  fit_button_texts(panel);
}

}  // namespace pw
