// The world map's view: its frame, theme bands, blobs, landmarks and dotted path, and where the level buttons
// stand.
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

// --- Landmark pictures, painted once into one sheet of SHEET_CELL-square cells ---

// A straight-alpha RGBA cell with antialiased shapes laid over each other.
struct Cell {
  std::vector<float> px;  // SIDE * SIDE * 4
  static constexpr int SIDE = UI::_MapView::SHEET_CELL;
  Cell() : px((size_t)SIDE * SIDE * 4, 0.0f) {}

  // Lays colour c over every pixel by its coverage, from a signed distance (negative inside).
  template <class F>
  void paint(const glm::vec4& c, glm::vec4 box, F dist) {
    int x0 = std::max(0, (int)std::floor(box.x) - 1), y0 = std::max(0, (int)std::floor(box.y) - 1);
    int x1 = std::min(SIDE - 1, (int)std::ceil(box.z) + 1), y1 = std::min(SIDE - 1, (int)std::ceil(box.w) + 1);
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) {
        float cov = std::clamp(0.5f - dist(glm::vec2(x + 0.5f, y + 0.5f)), 0.0f, 1.0f) * c.a;
        if (cov <= 0.0f) continue;
        float* q = &px[((size_t)y * SIDE + x) * 4];
        float a = cov + q[3] * (1.0f - cov);
        for (int k = 0; k < 3; k++) q[k] = (c[k] * cov + q[k] * q[3] * (1.0f - cov)) / std::max(a, 1e-6f);
        q[3] = a;
      }
  }
  void circle(glm::vec2 o, float r, const glm::vec4& c) {
    paint(c, {o.x - r, o.y - r, o.x + r, o.y + r}, [&](glm::vec2 p) { return glm::length(p - o) - r; });
  }
  void ellipse(glm::vec2 o, float rx, float ry, const glm::vec4& c) {
    paint(c, {o.x - rx, o.y - ry, o.x + rx, o.y + ry}, [&](glm::vec2 p) {
      glm::vec2 q = (p - o) / glm::vec2(rx, ry);
      return (glm::length(q) - 1.0f) * std::min(rx, ry);
    });
  }
  void tri(glm::vec2 a, glm::vec2 b, glm::vec2 c, const glm::vec4& col) {
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::abs(area) < 1e-6f) return;
    if (area < 0) std::swap(b, c);
    auto edge = [](glm::vec2 p, glm::vec2 u, glm::vec2 v) {  // positive outside
      glm::vec2 e = v - u;
      return -((e.x) * (p.y - u.y) - (e.y) * (p.x - u.x)) / glm::length(e);
    };
    glm::vec4 box(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
                  std::max({a.y, b.y, c.y}));
    paint(col, box, [&](glm::vec2 p) { return std::max({edge(p, a, b), edge(p, b, c), edge(p, c, a)}); });
  }
  void rect(glm::vec2 a, glm::vec2 b, const glm::vec4& c) {
    paint(c, {a.x, a.y, b.x, b.y}, [&](glm::vec2 p) {
      glm::vec2 m = (a + b) * 0.5f, h = (b - a) * 0.5f, d = glm::abs(p - m) - h;
      return std::max(d.x, d.y);
    });
  }
  void line(glm::vec2 a, glm::vec2 b, float w, const glm::vec4& c) {
    float r = w * 0.5f;
    paint(c, {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r},
          [&](glm::vec2 p) {
            glm::vec2 e = b - a;
            float t = std::clamp(glm::dot(p - a, e) / std::max(glm::dot(e, e), 1e-6f), 0.0f, 1.0f);
            return glm::length(p - (a + e * t)) - r;
          });
  }
  void ground_shadow(float y, float rx) { ellipse({48, y}, rx, 6, {0.0f, 0.0f, 0.0f, 0.22f}); }
};

glm::vec4 rgb(const char* hex) { return UIKit::hex(hex); }

void paint_landmark(Cell& c, int kind) {
  switch (kind) {
    case 0:  // a round tree
      c.ground_shadow(86, 24);
      c.rect({44, 56}, {52, 86}, rgb("#6b4a2b"));
      c.circle({48, 40}, 27, rgb("#3d8733"));
      c.circle({38, 32}, 13, rgb("#5aa845"));
      c.circle({60, 50}, 10, rgb("#33752b"));
      break;
    case 1:  // a cottage
      c.ground_shadow(86, 30);
      c.rect({24, 50}, {72, 84}, rgb("#f1e2c4"));
      c.tri({16, 52}, {80, 52}, {48, 20}, rgb("#c0452f"));
      c.tri({48, 20}, {80, 52}, {64, 52}, rgb("#9c3324"));
      c.rect({43, 64}, {53, 84}, rgb("#7a4b2a"));
      c.rect({29, 58}, {38, 67}, rgb("#6fa8dc"));
      c.rect({58, 58}, {67, 67}, rgb("#6fa8dc"));
      break;
    case 2:  // a windmill
      c.ground_shadow(88, 22);
      c.tri({32, 88}, {64, 88}, {48, 26}, rgb("#e9dbbd"));
      c.tri({48, 26}, {64, 88}, {56, 88}, rgb("#cdbb98"));
      c.rect({44, 72}, {52, 88}, rgb("#7a4b2a"));
      for (int k = 0; k < 4; k++) {
        float a = 0.35f + k * 1.5707963f;
        glm::vec2 d(std::cos(a), std::sin(a));
        c.line(glm::vec2(48, 34) + d * 4.0f, glm::vec2(48, 34) + d * 27.0f, 8, rgb("#8b5a2b"));
      }
      c.circle({48, 34}, 5, rgb("#5a3a1b"));
      break;
    case 3:  // a snowy mountain
      c.tri({4, 88}, {92, 88}, {50, 10}, rgb("#8795a8"));
      c.tri({50, 10}, {92, 88}, {64, 88}, rgb("#6f7c8e"));
      c.tri({50, 10}, {35, 37}, {66, 38}, rgb("#ffffff"));
      c.tri({35, 36}, {43, 36}, {39, 44}, rgb("#ffffff"));
      c.tri({48, 36}, {58, 36}, {53, 45}, rgb("#ffffff"));
      break;
    case 4:  // a snowy pine
      c.ground_shadow(88, 20);
      c.rect({44, 74}, {52, 88}, rgb("#5b3d24"));
      for (int k = 0; k < 3; k++) {
        float top = 12.0f + 20.0f * k, half = 16.0f + 7.0f * k;
        c.tri({48 - half, top + 30}, {48 + half, top + 30}, {48, top}, rgb("#2f5e4b"));
        c.tri({48, top}, {48 - half * 0.45f, top + 13}, {48 + half * 0.45f, top + 13}, rgb("#f4f9ff"));
      }
      break;
    case 5:  // a frozen pond with rocks
      c.ellipse({48, 62}, 40, 18, rgb("#7fb3d6"));
      c.ellipse({46, 60}, 33, 13, rgb("#b9dcf2"));
      c.line({30, 58}, {44, 56}, 3, glm::vec4(1.0f, 1.0f, 1.0f, 0.8f));
      c.circle({80, 70}, 8, rgb("#7c8796"));
      c.circle({14, 66}, 6, rgb("#8e99a8"));
      c.ellipse({80, 64}, 6, 3, rgb("#ffffff"));
      break;
    case 6:  // a volcano
      c.circle({42, 17}, 8, glm::vec4(0.45f, 0.42f, 0.42f, 0.8f));
      c.circle({53, 11}, 6, glm::vec4(0.5f, 0.47f, 0.46f, 0.7f));
      c.tri({5, 90}, {91, 90}, {58, 28}, rgb("#4d3f39"));
      c.tri({5, 90}, {58, 28}, {38, 28}, rgb("#5c4c44"));
      c.ellipse({48, 29}, 11, 4, rgb("#ff6a1a"));
      c.line({46, 30}, {36, 62}, 5, rgb("#ff7b22"));
      c.line({52, 30}, {60, 54}, 4, rgb("#ff9a3a"));
      break;
    case 7:  // a dead tree
      c.ground_shadow(88, 18);
      c.line({48, 88}, {48, 40}, 8, rgb("#3b2f2a"));
      c.line({48, 60}, {28, 40}, 5, rgb("#3b2f2a"));
      c.line({48, 50}, {66, 30}, 5, rgb("#3b2f2a"));
      c.line({28, 40}, {22, 26}, 3.5f, rgb("#3b2f2a"));
      c.line({66, 30}, {72, 18}, 3.5f, rgb("#3b2f2a"));
      c.line({48, 42}, {45, 22}, 4, rgb("#3b2f2a"));
      break;
    default:  // a heap of dark rocks
      c.ground_shadow(86, 32);
      c.circle({34, 72}, 15, rgb("#5f5652"));
      c.circle({60, 75}, 12, rgb("#6e6460"));
      c.circle({47, 58}, 11, rgb("#7a706b"));
      c.circle({43, 54}, 4, rgb("#958a84"));
      break;
  }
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

const std::shared_ptr<Texture2D>& UI::_MapView::landmark_sheet() {
  static const std::shared_ptr<Texture2D> sheet = [] {
    const int kinds = 3 * LANDMARKS_PER_BAND, S = SHEET_CELL;
    auto t = std::make_shared<Texture2D>();
    t->width = S * kinds, t->height = S;
    t->rgba.assign((size_t)t->width * S * 4, 0);
    for (int k = 0; k < kinds; k++) {
      Cell c;
      paint_landmark(c, k);
      for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
          const float* q = &c.px[((size_t)y * S + x) * 4];
          uint8_t* o = &t->rgba[((size_t)y * t->width + k * S + x) * 4];
          for (int j = 0; j < 4; j++) o[j] = (uint8_t)std::lround(std::clamp(q[j], 0.0f, 1.0f) * 255.0f);
        }
    }
    return t;
  }();
  return sheet;
}

void UI::_MapView::_place_landmarks() {
  landmarks.clear();
  Rect2 in{18, 18, size.x - 36, size.y - 36};
  if (in.w <= 0 || in.h <= 0) return;
  float band_w = in.w / 3.0f;
  float side = std::clamp(in.h * 0.2f, 56.0f, 124.0f);
  auto clear_of_path = [&](glm::vec2 p, float r) {
    for (size_t i = 0; i + 1 < pts.size(); i++) {
      glm::vec2 a = pts[i], e = pts[i + 1] - a;
      float t = std::clamp(glm::dot(p - a, e) / std::max(glm::dot(e, e), 1e-6f), 0.0f, 1.0f);
      if (glm::length(p - (a + e * t)) < r + 12.0f) return false;
    }
    return true;
  };
  // Candidate places across each band, tried in a fixed order so the map never changes between visits.
  static const glm::vec2 spots[] = {{0.25f, 0.16f}, {0.72f, 0.84f}, {0.5f, 0.5f},  {0.78f, 0.2f}, {0.22f, 0.82f},
                                    {0.5f, 0.12f},  {0.5f, 0.88f},  {0.2f, 0.5f},  {0.8f, 0.5f},  {0.35f, 0.32f},
                                    {0.65f, 0.68f}, {0.35f, 0.68f}, {0.65f, 0.32f}};
  for (int band = 0; band < 3; band++) {
    int placed = 0;
    for (const glm::vec2& f : spots) {
      if (placed == MOST_PER_BAND) break;
      float half = side * 0.5f;
      glm::vec2 p(in.x + band_w * ((float)band + f.x), in.y + in.h * f.y);
      // Whole inside its own band, clear of the frame's soft edge and of the seams.
      p.x = std::clamp(p.x, in.x + band_w * band + half + 14.0f, in.x + band_w * (band + 1) - half - 14.0f);
      p.y = std::clamp(p.y, in.y + half + 12.0f, in.y + in.h - half - 12.0f);
      glm::vec4 box(p.x - half, p.y - half, p.x + half, p.y + half);
      bool ok = clear_of_path(p, half * 0.85f);
      for (const glm::vec4& t : taken_boxes)
        if (ok) ok = !(box.x < t.z + 8 && t.x < box.z + 8 && box.y < t.w + 8 && t.y < box.w + 8);
      for (const Landmark& l : landmarks)
        if (ok) ok = glm::length(l.centre - p) > (l.side + side) * 0.55f;
      if (!ok) continue;
      // Past one of each, more trees: a second mill or volcano nearby looked copied.
      static const int FILLER[3] = {0, 1, 1};
      int kind = placed < LANDMARKS_PER_BAND ? placed : FILLER[band];
      landmarks.push_back({band * LANDMARKS_PER_BAND + kind, p, side});
      placed++;
    }
  }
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
  taken_boxes = taken;
  taken_boxes.insert(taken_boxes.end(), name_box.begin(), name_box.end());
  _won.assign((size_t)n, false);
  for (int i = 0; i < n; i++) _won[(size_t)i] = meta.stars_of(i + 1) > 0;
  _place_landmarks();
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
  c.push_scissor(in);
  // The regions fade into each other over a short stretch instead of meeting at a hard line.
  const float SOFT = std::min(36.0f, w * 0.15f);
  const int STRIPS = 18;
  for (int k = 0; k < 2; k++) {
    float seam = in.x + w * (k + 1);
    for (int i = 0; i < STRIPS; i++) {
      float f = ((float)i + 0.5f) / STRIPS;  // 0 on the left of the stretch, 1 on the right
      glm::vec4 col = glm::mix(bands[k], bands[k + 1], f);
      col.a = 1.0f - std::abs(f - 0.5f) * 2.0f * 0.999f;
      float x = seam - SOFT + 2.0f * SOFT * (float)i / STRIPS;
      c.fill_rect({x, in.y, 2.0f * SOFT / STRIPS + 0.5f, in.h}, col * mod);
    }
  }
  const std::shared_ptr<Texture2D>& sheet = landmark_sheet();
  const float cells = (float)(3 * LANDMARKS_PER_BAND);
  for (const Landmark& l : landmarks)
    c.image(sheet, {l.centre.x - l.side * 0.5f, l.centre.y - l.side * 0.5f, l.side, l.side},
            {(float)l.kind / cells, 0.0f, 1.0f / cells, 1.0f}, mod);
  // A soft inner frame: shade falling in from the wood on every side.
  const glm::vec4 shade(0.16f, 0.09f, 0.04f, 0.45f);
  const float B = 26.0f;
  c.shadow({in.x - 60, in.y - 60, in.w + 120, 60}, 0, B, shade * mod);
  c.shadow({in.x - 60, in.y + in.h, in.w + 120, 60}, 0, B, shade * mod);
  c.shadow({in.x - 60, in.y, 60, in.h}, 0, B, shade * mod);
  c.shadow({in.x + in.w, in.y, 60, in.h}, 0, B, shade * mod);
  c.pop_scissor();
  _draw_path(c, mod);
}

void UI::_MapView::_draw_path(Canvas2D& c, const glm::vec4& mod) {
  // A faint trodden track under the dots joins the buttons, so the way reads even where only a dot or two
  // shows between neighbours.
  const glm::vec4 track(0.96f, 0.88f, 0.7f, 0.28f);
  for (size_t i = 0; i + 1 < pts.size(); i++) {
    glm::vec2 a = pts[i], b = pts[i + 1];
    int n = std::max(1, (int)(glm::length(b - a) / 5.0f));
    for (int k = 0; k <= n; k++) {
      glm::vec2 d = a + (b - a) * ((float)k / (float)n);
      bool under_button = false;
      for (const glm::vec2& p : pts) under_button |= std::abs(d.x - p.x) < 50.0f && std::abs(d.y - p.y) < 50.0f;
      if (!under_button) c.circle(d, 9.0f, track * mod);
    }
  }
  glm::vec4 dot(0.45f, 0.3f, 0.16f, 0.9f);
  const glm::vec4 walked(1.0f, 0.84f, 0.3f, 1.0f);
  // No dots under a level's stars, where they read as a fourth, broken star.
  auto under_stars = [this](glm::vec2 d) {
    for (const glm::vec2& p : pts)
      if (std::abs(d.x - p.x) < 66.0f && d.y > p.y + 44.0f && d.y < p.y + 96.0f) return true;
    return false;
  };
  for (size_t i = 0; i + 1 < pts.size(); i++) {
    glm::vec2 a = pts[i], b = pts[i + 1];
    int steps = (int)(glm::length(b - a) / 22.0f);
    // The way on from a won level has been walked: its dots again, smaller and bright, over the brown ones.
    bool won = i < _won.size() && _won[i];
    for (int k = 0; k < steps; k++) {
      glm::vec2 d = a + (b - a) * ((k + 0.5f) / steps);
      if (under_stars(d)) continue;
      c.circle(d, 6.0f, dot * mod);
      if (won) c.circle(d, 4.0f, walked * mod);
    }
  }
}

}  // namespace pw
