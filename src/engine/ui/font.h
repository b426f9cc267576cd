#pragma once
// Text: TrueType faces from fontconfig (DejaVu Sans Bold for body text, a bold rounded display face for titles,
// headings, banners and big numbers), glyphs rasterised on demand at the drawn pixel size into one atlas per
// face, with optional outlines. Sizes are in the caller's pixels; `scale` maps them to the
// screen so glyphs are rasterised at the size they appear.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/texture.h"

namespace pw {

class Canvas2D;

class Font {
 public:
  // The body face.
  static Font& get();
  // The display face (Comfortaa Bold, which covers every Vietnamese letter); the body face when it is missing.
  static Font& display();
  bool ok() const { return _face != nullptr; }
  const std::string& path() const { return _path; }
  // Whether the face draws this letter itself (not the empty box of a missing one).
  bool has_glyph(uint32_t cp) const;

  // Width of a single line in the caller's pixels.
  float measure(const std::string& text, float size) const;
  float line_height(float size) const { return size * 1.22f; }
  float ascent(float size) const { return size * 0.95f; }
  // Splits text into lines no wider than `width` (breaking at spaces; explicit "\n" always breaks).
  std::vector<std::string> wrap(const std::string& text, float size, float width) const;
  // Draws one line with its top-left at pos. `scale` is screen pixels per caller pixel.
  void draw(Canvas2D& c, glm::vec2 pos, const std::string& text, float size, const glm::vec4& color, float scale,
            float outline = 0.0f, const glm::vec4& outline_color = glm::vec4(0, 0, 0, 1)) const;

  static std::vector<uint32_t> decode_utf8(const std::string& s);
  const std::shared_ptr<Texture2D>& atlas() const { return _atlas; }

 private:
  explicit Font(const std::string& path);
  struct Glyph {
    float u0, v0, u1, v1;   // atlas uv
    int w = 0, h = 0;       // bitmap size in raster pixels
    int left = 0, top = 0;  // bearing in raster pixels
    float advance = 0;      // raster pixels
  };
  const Glyph& _glyph(uint32_t cp, int px, int outline_px) const;
  void _grow(int rows) const;  // at least `rows` tall
  float _advance(uint32_t cp, float size) const;
  void* _face = nullptr;  // FT_Face
  void* _lib = nullptr;   // FT_Library
  void* _stroker = nullptr;
  std::string _path;
  // Grows in height as glyphs fill it (replaced by a taller copy), up to a square; full, it starts over.
  mutable std::shared_ptr<Texture2D> _atlas;
  mutable std::unordered_map<uint64_t, Glyph> _glyphs;
  mutable std::unordered_map<uint64_t, float> _advances;
  mutable int _pen_x = 1, _pen_y = 1, _row_h = 0;
};

}  // namespace pw
