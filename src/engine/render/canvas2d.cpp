/*
 * Collects one frame's interface quads as a flat vertex list, cut into batches by texture and
 * clip. begin() empties everything; the drawing calls end in _quad(), which applies the current
 * transform to the corners and the current clip to the batch. Each pushed clip or transform is
 * combined with the one beneath it, so the last entry alone holds the full state.
 */
#include "engine/render/canvas2d.h"

#include <algorithm>
#include <cmath>

namespace pw {

Signal<Canvas2D&>& ui_draw_signal() {
  static Signal<Canvas2D&> s;
  return s;
}

void Canvas2D::begin(glm::ivec2 size, bool can_dim) {
  _size = glm::max(size, glm::ivec2(1));
  _can_dim = can_dim;
  _scene_gain = 1.0f;
  _verts.clear();
  _batches.clear();
  _clips.clear();
  _xf.clear();
}

// The negated range test on alpha also refuses NaN, for which both comparisons are false.
bool Canvas2D::dim_scene(const Rect2& r, float alpha) {
  // Only under everything else and over the whole picture: then darkening the scene is the same picture.
  if (!_can_dim || !_verts.empty() || !_clips.empty() || !(alpha >= 0.0f && alpha <= 1.0f)) return false;
  glm::vec3 a(r.x, r.y, 1.0f), b(r.x + r.w, r.y + r.h, 1.0f);
  if (!_xf.empty()) {
    // glm indexes columns first; these two terms are the ones rotation or shear would set.
    const glm::mat3& m = _xf.back();
    // Scaled and moved only: a turned veil would leave corners uncovered.
    if (m[0][1] != 0.0f || m[1][0] != 0.0f) return false;
    a = m * a, b = m * b;
  }
  // Within half a pixel: the interface's scale rounds its logical size.
  if (std::min(a.x, b.x) > 0.5f || std::min(a.y, b.y) > 0.5f || std::max(a.x, b.x) < _size.x - 0.5f ||
      std::max(a.y, b.y) < _size.y - 0.5f)
    return false;
  // Veils multiply: 0.5 followed by 0.2 leaves a gain of 0.4. No vertices are added, so a further
  // veil can still be taken.
  _scene_gain *= 1.0f - alpha;
  return true;
}

void Canvas2D::push_scissor(const Rect2& r) {
  glm::vec4 c(r.x, r.y, r.x + r.w, r.y + r.h);
  if (!_xf.empty()) {  // clip the transformed rectangle's bounds
    glm::vec3 a = _xf.back() * glm::vec3(c.x, c.y, 1), b = _xf.back() * glm::vec3(c.z, c.w, 1);
    c = glm::vec4(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  }
  if (!_clips.empty()) {
    const auto& p = _clips.back();
    c = glm::vec4(std::max(c.x, p.x), std::max(c.y, p.y), std::min(c.z, p.z), std::min(c.w, p.w));
  }
  // An empty intersection is pushed too, so that pushes and pops stay paired; _quad() drops
  // whatever is drawn under it.
  _clips.push_back(c);
}

void Canvas2D::pop_scissor() {
  if (!_clips.empty()) _clips.pop_back();
}

// Multiplied on the right, so the new transform acts on points before the outer ones do.
void Canvas2D::push_transform(const glm::mat3& m) { _xf.push_back(_xf.empty() ? m : _xf.back() * m); }

void Canvas2D::pop_transform() {
  if (!_xf.empty()) _xf.pop_back();
}

void Canvas2D::rounded_rect(const Rect2& r, const Color& fill, float radius, float border, const Color& border_color,
                            float feather) {
  if (r.w <= 0 || r.h <= 0) return;
  // A 100 by 20 rectangle asked for radius 50 gets 10, half its shorter side.
  float rad = std::clamp(radius, 0.0f, std::min(r.w, r.h) * 0.5f);
  // The quad grows by half the feather to make room for the part of the soft edge outside the
  // rectangle.
  _quad(r, {0, 0, 1, 1}, fill, glm::vec4(rad, border, std::max(feather, 0.01f), 0.0f), border_color, nullptr,
        feather * 0.5f);
}

void Canvas2D::shadow(const Rect2& r, float radius, float blur, const Color& c) {
  if (r.w <= 0 || r.h <= 0) return;
  float rad = std::clamp(radius, 0.0f, std::min(r.w, r.h) * 0.5f);
  _quad(r, {0, 0, 1, 1}, c, glm::vec4(rad, 0.0f, std::max(blur, 0.5f), 2.0f), Color(0), nullptr, blur);
}

void Canvas2D::image(const std::shared_ptr<Texture2D>& tex, const Rect2& dst, const Rect2& uv, const Color& modulate) {
  if (!tex || dst.w <= 0 || dst.h <= 0) return;
  _quad(dst, uv, modulate, glm::vec4(0, 0, 1, 1.0f), Color(0), tex, 0.0f);
}

void Canvas2D::_quad(const Rect2& r, const Rect2& uv, const Color& c, const glm::vec4& shape, const Color& border,
                     const std::shared_ptr<Texture2D>& tex, float grow) {
  bool sc = !_clips.empty();
  glm::ivec4 clip(0);
  if (sc) {
    const auto& k = _clips.back();
    if (k.z <= k.x || k.w <= k.y) return;  // clipped away entirely
    clip = glm::ivec4(std::floor(k.x), std::floor(k.y), std::ceil(k.z - k.x), std::ceil(k.w - k.y));
  }
  // Shapes sample no texture: they join whatever batch is open; an image takes over a batch of shapes only.
  bool fresh = _batches.empty() || _batches.back().scissor != sc || (sc && _batches.back().clip != clip) ||
               (tex && _batches.back().tex && _batches.back().tex != tex);
  if (!fresh && tex && !_batches.back().tex) _batches.back().tex = tex;
  if (fresh) {
    Batch b;
    b.tex = tex;
    b.scissor = sc;
    b.clip = clip;
    // A batch is a contiguous run of vertices, so only the last one may still grow.
    b.first = _verts.size();
    _batches.push_back(b);
  }
  glm::vec2 half(r.w * 0.5f, r.h * 0.5f);
  glm::vec2 centre(r.x + half.x, r.y + half.y);
  glm::vec2 g(grow);
  glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  Vertex v[4];
  for (int i = 0; i < 4; i++) {
    glm::vec2 local = corners[i] * (half + g);
    glm::vec2 p = centre + local;
    if (!_xf.empty()) p = glm::vec2(_xf.back() * glm::vec3(p, 1.0f));
    // The rectangle's own edges map to 0 and 1, and a grown quad runs past them: with half width
    // 50 and grow 4, the left corner gets -0.04.
    float tu = (local.x / std::max(half.x, 1e-4f)) * 0.5f + 0.5f,
          tv = (local.y / std::max(half.y, 1e-4f)) * 0.5f + 0.5f;
    v[i].pos = p;
    v[i].uv = glm::vec2(uv.x + tu * uv.w, uv.y + tv * uv.h);
    v[i].color = c;
    // Kept untransformed, so radius, border and feather stay in the shape's own pixels under any
    // transform.
    v[i].local = local;
    v[i].half = half;
    v[i].shape = shape;
    v[i].border_color = border;
  }
  // Two triangles sharing the diagonal from corner 0 to corner 2.
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int i : order) _verts.push_back(v[i]);
  _batches.back().count += 6;
}

}  // namespace pw
