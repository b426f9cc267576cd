#pragma once
// The 2D batch the interface draws with, in viewport pixels (origin top-left, y down), after the 3D scene.
//
//   Canvas2D& c = ...;                       // handed to every ui_draw listener once per drawn frame
//   c.rounded_rect({x, y, w, h}, fill, 12, 2, border);   // panels and buttons (anti-aliased edges)
//   c.shadow({x, y, w, h}, 12, 8, Color(0, 0, 0, 0.4));  // soft drop shadow under a panel
//   c.image(tex, {x, y, w, h});              // icons; text: glyph atlas as white RGBA with alpha, tinted
//   c.push_scissor({x, y, w, h}); ... c.pop_scissor();   // clip (nested clips intersect)
//   c.push_transform(m); ... c.pop_transform();          // 2D affine (pivot scaling of pop-ins)
//
// Consecutive quads with the same texture and clip go out in one draw call.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/signal.h"
#include "engine/scene/texture.h"

namespace pw {

struct Rect2 {
  float x = 0, y = 0, w = 0, h = 0;
};

class Canvas2D {
 public:
  using Color = glm::vec4;
  struct Vertex {
    glm::vec2 pos;
    glm::vec2 uv;
    glm::vec4 color;
    glm::vec2 local;  // position inside the shape relative to its centre, in shape pixels
    glm::vec2 half;   // half size of the shape
    glm::vec4 shape;  // x corner radius, y border width, z feather (edge softness), w mode (0 shape, 1 image, 2 shadow)
    glm::vec4 border_color;
  };

  void fill_rect(const Rect2& r, const Color& c) { rounded_rect(r, c, 0.0f); }
  // Rectangle with round corners, an optional inner border and anti-aliased edges `feather` pixels wide.
  void rounded_rect(const Rect2& r, const Color& fill, float radius, float border = 0.0f,
                    const Color& border_color = Color(0), float feather = 1.0f);
  // Blurred rounded box (drop shadows, glows): `blur` pixels of falloff outside the rectangle.
  void shadow(const Rect2& r, float radius, float blur, const Color& c);
  // A texture (or part of it: uv rectangle in 0..1) stretched over dst, multiplied by `modulate`.
  void image(const std::shared_ptr<Texture2D>& tex, const Rect2& dst, const Rect2& uv = {0, 0, 1, 1},
             const Color& modulate = Color(1));
  // Filled circle with soft edge.
  void circle(glm::vec2 centre, float radius, const Color& c) {
    rounded_rect({centre.x - radius, centre.y - radius, radius * 2, radius * 2}, c, radius);
  }

  void push_scissor(const Rect2& r);
  void pop_scissor();
  // Affine 2D transform (3x3, column vectors) applied to everything drawn until popped; stacks multiply.
  void push_transform(const glm::mat3& m);
  void pop_transform();

  glm::ivec2 size() const { return _size; }

  // A black veil of `alpha` over the whole canvas, drawn first: where the renderer offered it (begin()), the 3D
  // scene is darkened as it is stretched to full size instead of blending every pixel once more. False: the
  // caller draws the veil itself.
  bool dim_scene(const Rect2& r, float alpha);

  // Renderer side.
  struct Batch {
    std::shared_ptr<Texture2D> tex;
    bool scissor = false;
    glm::ivec4 clip{0};
    size_t first = 0, count = 0;  // vertices
  };
  // `can_dim`: the scene is still to be copied over the picture, so dim_scene() can be taken.
  void begin(glm::ivec2 size, bool can_dim = false);
  // What the scene's colour is multiplied by for the veils taken this frame (1: none).
  float scene_gain() const { return _scene_gain; }
  const std::vector<Vertex>& vertices() const { return _verts; }
  const std::vector<Batch>& batches() const { return _batches; }

 private:
  void _quad(const Rect2& r, const Rect2& uv, const Color& c, const glm::vec4& shape, const Color& border,
             const std::shared_ptr<Texture2D>& tex, float grow);
  glm::ivec2 _size{1};
  bool _can_dim = false;
  float _scene_gain = 1.0f;
  std::vector<Vertex> _verts;
  std::vector<Batch> _batches;
  std::vector<glm::vec4> _clips;
  std::vector<glm::mat3> _xf;
};

// Listeners draw the interface into the canvas; the renderer emits this once per frame after the 3D passes.
Signal<Canvas2D&>& ui_draw_signal();

}  // namespace pw
