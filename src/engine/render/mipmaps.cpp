#include "engine/render/mipmaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <epoxy/gl.h>

namespace pw {

namespace {

// Where destination texel i of n samples a source side of `len` texels: the two taps and the weight of the second
// in 1/256 steps, as 8-bit filtering hardware and llvmpipe weigh them.
struct Tap {
  int a, b, w;
};

std::vector<Tap> taps(int len, int n) {
  std::vector<Tap> t(n);
  for (int i = 0; i < n; i++) {
    double s = (i + 0.5) * len / n - 0.5;
    double fl = std::floor(s);
    int a = (int)fl;
    t[i] = {std::clamp(a, 0, len - 1), std::clamp(a + 1, 0, len - 1), (int)std::lround((s - fl) * 256.0)};
  }
  return t;
}

inline int lerp8(int a, int b, int w) { return a + (((b - a) * w + 128) >> 8); }

// (x + y + 1) / 2 in each of four bytes at once.
inline uint32_t round_mean(uint32_t x, uint32_t y) { return (x | y) - (((x ^ y) & 0xFEFEFEFEu) >> 1); }

}  // namespace

void half_size(const uint8_t* src, int w, int h, std::vector<uint8_t>& dst, int& dw, int& dh) {
  dw = std::max(w / 2, 1);
  dh = std::max(h / 2, 1);
  dst.resize(size_t(dw) * dh * 4);
  const size_t row = size_t(w) * 4;
  if (w == dw * 2 && h == dh * 2) {
    // Even sides (nearly every level): each 2x2 block, the row pairs first, halves rounded.
    uint8_t* o = dst.data();
    for (int y = 0; y < dh; y++) {
      const uint8_t* r0 = src + size_t(2 * y) * row;
      const uint8_t* r1 = r0 + row;
      for (int x = 0; x < dw; x++, r0 += 8, r1 += 8, o += 4) {
        uint32_t a[2], b[2];
        std::memcpy(a, r0, 8);
        std::memcpy(b, r1, 8);
        uint32_t v = round_mean(round_mean(a[0], a[1]), round_mean(b[0], b[1]));
        std::memcpy(o, &v, 4);
      }
    }
    return;
  }
  std::vector<Tap> tx = taps(w, dw), ty = taps(h, dh);
  for (int y = 0; y < dh; y++) {
    const uint8_t* r0 = src + size_t(ty[y].a) * row;
    const uint8_t* r1 = src + size_t(ty[y].b) * row;
    uint8_t* o = &dst[size_t(y) * dw * 4];
    for (int x = 0; x < dw; x++) {
      const Tap& t = tx[x];
      for (int c = 0; c < 4; c++) {
        int top = lerp8(r0[t.a * 4 + c], r0[t.b * 4 + c], t.w);
        int bot = lerp8(r1[t.a * 4 + c], r1[t.b * 4 + c], t.w);
        o[x * 4 + c] = (uint8_t)lerp8(top, bot, ty[y].w);
      }
    }
  }
}

void upload_mip_levels(const uint8_t* rgba, int w, int h, bool into_storage) {
  std::vector<uint8_t> a, b;
  const uint8_t* cur = rgba;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int level = 1; w > 1 || h > 1; level++) {
    int dw = 0, dh = 0;
    half_size(cur, w, h, a, dw, dh);
    if (into_storage)
      glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, a.data());
    else
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, dw, dh, 0, GL_RGBA, GL_UNSIGNED_BYTE, a.data());
    std::swap(a, b);
    cur = b.data();
    w = dw;
    h = dh;
  }
}

}  // namespace pw
