#include "engine/ui/font.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H
#include FT_GLYPH_H

#include "engine/render/canvas2d.h"

namespace pw {

namespace {
constexpr int ATLAS = 2048;      // width, and the most height
constexpr int FIRST_ROWS = 256;  // the height it starts at: a screen's text seldom needs more

// The file fontconfig gives for a pattern; with `family` set, only a face of that family (else empty).
std::string find_font(const char* pattern, const char* family = nullptr) {
  std::string found;
  if (FcInit()) {
    FcPattern* pat = FcNameParse((const FcChar8*)pattern);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    if (m) {
      FcChar8* file = nullptr;
      FcChar8* fam = nullptr;
      bool same = !family || (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam &&
                              std::strcmp((const char*)fam, family) == 0);
      if (same && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file) found = (const char*)file;
      FcPatternDestroy(m);
    }
    FcPatternDestroy(pat);
  }
  return found;
}
}  // namespace

Font& Font::get() {
  static Font f([] {
    std::string p = find_font("DejaVu Sans:bold");
    return p.empty() ? std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf") : p;
  }());
  return f;
}

Font& Font::display() {
  // Without the rounded face the body face stands in, so measuring and drawing still agree.
  static Font* f = [] {
    std::string p = find_font("Comfortaa:bold", "Comfortaa");
    if (p.empty()) return &get();
    auto* own = new Font(p);
    return own->ok() ? own : &get();
  }();
  return *f;
}

Font::Font(const std::string& path) {
  _atlas = std::make_shared<Texture2D>();
  _atlas->width = ATLAS;
  _atlas->height = FIRST_ROWS;
  // Coverage only: glyphs are white, tinted when drawn.
  _atlas->format = Texture2D::Format::R8;
  _atlas->rgba.assign((size_t)ATLAS * FIRST_ROWS, 0);
  _atlas->mipmaps = false;
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    std::cerr << "font: FreeType failed to start; text will not show\n";
    return;
  }
  _lib = lib;
  _path = path;
  FT_Face face;
  if (FT_New_Face(lib, _path.c_str(), 0, &face)) {
    std::cerr << "font: cannot open " << _path << "; text will not show\n";
    return;
  }
  _face = face;
  FT_Stroker st;
  if (!FT_Stroker_New(lib, &st)) _stroker = st;
}

// Strict UTF-8: each ill-formed part (a stray continuation byte, a lead byte cut short, an overlong form, a
// surrogate, a value past U+10FFFF) becomes one U+FFFD, and the byte that broke a sequence starts the next one,
// so a damaged translation never eats the letter after the damage.
std::vector<uint32_t> Font::decode_utf8(const std::string& s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  const size_t n = s.size();
  auto byte = [&](size_t k) { return (unsigned char)s[k]; };
  for (size_t i = 0; i < n;) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int len = 0;
    uint32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      out.push_back(0xFFFD);  // continuation byte without a lead, C0, C1, F5..FF
      ++i;
      continue;
    }
    size_t k = i + 1;
    bool ok = true;
    for (int j = 1; j < len; ++j, ++k) {
      unsigned char lim_lo = j == 1 ? lo : 0x80, lim_hi = j == 1 ? hi : 0xBF;
      if (k >= n || byte(k) < lim_lo || byte(k) > lim_hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (byte(k) & 0x3F);
    }
    out.push_back(ok ? cp : 0xFFFD);
    i = k;
  }
  return out;
}

void Font::_grow(int rows) const {
  int h = _atlas->height;
  while (h < rows && h < ATLAS) h *= 2;
  // A new picture, not the old one resized: text already queued this frame keeps drawing from the old one with
  // the coordinates it was given.
  auto next = std::make_shared<Texture2D>();
  next->width = ATLAS;
  next->height = h;
  next->format = _atlas->format;
  next->mipmaps = _atlas->mipmaps;
  next->filter = _atlas->filter;
  next->repeat = _atlas->repeat;
  next->rgba = _atlas->rgba;
  next->rgba.resize((size_t)ATLAS * h, 0);
  // Heights are powers of two: the scaled coordinates are exact.
  const float k = (float)_atlas->height / (float)h;
  for (auto& e : _glyphs) {
    e.second.v0 *= k;
    e.second.v1 *= k;
  }
  _atlas = std::move(next);
}

const Font::Glyph& Font::_glyph(uint32_t cp, int px, int outline_px) const {
  uint64_t key = ((uint64_t)cp << 24) | ((uint64_t)(px & 0xFFF) << 12) | (uint64_t)(outline_px & 0xFFF);
  auto it = _glyphs.find(key);
  if (it != _glyphs.end()) return it->second;
  Glyph g{};
  FT_Face face = (FT_Face)_face;
  if (face && !FT_Set_Pixel_Sizes(face, 0, px) && !FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP)) {
    g.advance = face->glyph->advance.x / 64.0f;
    FT_Glyph glyph;
    if (!FT_Get_Glyph(face->glyph, &glyph)) {
      if (outline_px > 0 && _stroker) {
        FT_Stroker_Set((FT_Stroker)_stroker, outline_px * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        FT_Glyph_StrokeBorder(&glyph, (FT_Stroker)_stroker, 0, 1);
      }
      if (!FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1)) {
        FT_BitmapGlyph bg = (FT_BitmapGlyph)glyph;
        const FT_Bitmap& bm = bg->bitmap;
        g.w = (int)bm.width;
        g.h = (int)bm.rows;
        g.left = bg->left;
        g.top = bg->top;
        // A glyph bigger than the whole atlas cannot be placed: it keeps its advance and shows nothing.
        if (g.w + 2 >= ATLAS || g.h + 2 >= ATLAS) g.w = g.h = 0;
        if (g.w > 0 && g.h > 0) {
          if (_pen_x + g.w + 1 >= ATLAS) {
            _pen_x = 1;
            _pen_y += _row_h + 1;
            _row_h = 0;
          }
          if (_pen_y + g.h + 1 >= _atlas->height && _atlas->height < ATLAS) _grow(_pen_y + g.h + 2);
          if (_pen_y + g.h + 1 >= _atlas->height) {
            // Full: start over; glyphs in use are rasterised again on demand.
            _glyphs.clear();
            std::fill(_atlas->rgba.begin(), _atlas->rgba.end(), 0);
            _atlas->changed();
            _pen_x = _pen_y = 1;
            _row_h = 0;
          }
          for (int y = 0; y < g.h; y++)
            for (int x = 0; x < g.w; x++)
              _atlas->rgba[(size_t)(_pen_y + y) * ATLAS + _pen_x + x] = bm.buffer[y * bm.pitch + x];
          const float rows = (float)_atlas->height;
          g.u0 = (float)_pen_x / ATLAS;
          g.v0 = (float)_pen_y / rows;
          g.u1 = (float)(_pen_x + g.w) / ATLAS;
          g.v1 = (float)(_pen_y + g.h) / rows;
          _pen_x += g.w + 1;
          _row_h = std::max(_row_h, g.h);
          _atlas->changed_rows(_pen_y, _pen_y + g.h - 1);
        }
      }
      FT_Done_Glyph(glyph);
    }
  }
  return _glyphs[key] = g;
}

float Font::_advance(uint32_t cp, float size) const {
  // Advances measured once at a reference size, scaled: layout stays the same at every screen size.
  uint64_t key = cp;
  auto it = _advances.find(key);
  float a;
  if (it != _advances.end())
    a = it->second;
  else {
    FT_Face face = (FT_Face)_face;
    a = 0.6f;
    if (face && !FT_Set_Pixel_Sizes(face, 0, 64) && !FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP))
      a = face->glyph->advance.x / 64.0f / 64.0f;
    _advances[key] = a;
  }
  return a * size;
}

bool Font::has_glyph(uint32_t cp) const { return _face && FT_Get_Char_Index((FT_Face)_face, cp) != 0; }

namespace {
// The interface measures and wraps the same texts every frame (laid out as it steps, again as it draws, then
// drawn): widths and lines already found are kept, a slot per hash of face, text and size, last one wins. A face's
// advances never change, so a kept answer is the one measuring again would give. One table per thread.
struct TextMemo {
  struct Width {
    const void* font = nullptr;
    std::string text;
    float size = 0.0f, w = 0.0f;
  };
  struct Lines {
    const void* font = nullptr;
    std::string text;
    float size = 0.0f, width = 0.0f;
    std::vector<std::string> lines;
  };
  static constexpr size_t SLOTS = 1024;
  std::vector<Width> widths = std::vector<Width>(SLOTS);
  std::vector<Lines> lines = std::vector<Lines>(SLOTS);
};
TextMemo& text_memo() {
  thread_local TextMemo m;
  return m;
}
size_t text_slot(const void* font, const std::string& text, float size, float width) {
  uint32_t sb, wb;
  std::memcpy(&sb, &size, 4);
  std::memcpy(&wb, &width, 4);
  size_t h = std::hash<std::string>{}(text);
  h ^= ((uint64_t)sb * 0x9E3779B97F4A7C15ull) ^ ((uint64_t)wb * 0xC2B2AE3D27D4EB4Full) ^ (uintptr_t)font;
  h ^= h >> 29;
  return (size_t)((h * 0x9E3779B97F4A7C15ull) >> 54) & (TextMemo::SLOTS - 1);
}
// Bit for bit: sizes that only compare equal (-0 and 0) are kept apart.
bool same_float(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }
}  // namespace

float Font::measure(const std::string& text, float size) const {
  TextMemo::Width& e = text_memo().widths[text_slot(this, text, size, -1.0f)];
  if (e.font == this && same_float(e.size, size) && e.text == text) return e.w;
  float w = 0;
  for (uint32_t cp : decode_utf8(text)) w += _advance(cp, size);
  e.font = this;
  e.text = text;
  e.size = size;
  e.w = w;
  return w;
}

std::vector<std::string> Font::wrap(const std::string& text, float size, float width) const {
  TextMemo::Lines& e = text_memo().lines[text_slot(this, text, size, width)];
  if (e.font == this && same_float(e.size, size) && same_float(e.width, width) && e.text == text) return e.lines;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string line;
    size_t p = 0;
    while (p <= para.size()) {
      size_t sp = para.find(' ', p);
      std::string word = para.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
      std::string cand = line.empty() ? word : line + " " + word;
      if (!line.empty() && width > 0 && measure(cand, size) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = cand;
      }
      if (sp == std::string::npos) break;
      p = sp + 1;
    }
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  e.font = this;
  e.text = text;
  e.size = size;
  e.width = width;
  e.lines = lines;
  return lines;
}

void Font::draw(Canvas2D& c, glm::vec2 pos, const std::string& text, float size, const glm::vec4& color, float scale,
                float outline, const glm::vec4& outline_color) const {
  if (!_face || text.empty() || color.a <= 0.0f) return;
  int px = std::max(1, (int)std::lround(size * scale));
  float inv = 1.0f / (scale > 0 ? scale : 1.0f);
  auto cps = decode_utf8(text);
  float base = pos.y + ascent(size);
  for (int pass = (outline > 0 ? 0 : 1); pass < 2; pass++) {
    int opx = pass == 0 ? std::max(1, (int)std::lround(outline * scale)) : 0;
    glm::vec4 col = pass == 0 ? glm::vec4(glm::vec3(outline_color), outline_color.a * color.a) : color;
    float x = pos.x;
    for (uint32_t cp : cps) {
      const Glyph& g = _glyph(cp, px, opx);
      if (g.w > 0)
        c.image(_atlas, {x + g.left * inv, base - g.top * inv, g.w * inv, g.h * inv},
                {g.u0, g.v0, g.u1 - g.u0, g.v1 - g.v0}, col);
      x += _advance(cp, size);
    }
  }
}

}  // namespace pw
