// The world map's view: its frame, theme bands, blobs and dotted path, and where the level buttons stand.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/kit/ui_kit.h"
#include "engine/ui/font.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/ui/ui.h"
#include "game/ui/ui_map_view.h"

namespace pw {

namespace {

const json& level_entry(int id) {
  static const json none = json::object();
  const json& lv = DB::get().levels;
  if (!lv.is_array() || id < 1 || id > (int)lv.size()) return none;
  return lv[(size_t)id - 1];
}

}  // namespace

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

}  // namespace pw
