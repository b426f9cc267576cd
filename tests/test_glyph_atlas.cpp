// The glyph atlas starts short and grows as text fills it: letters drawn before and after a growth show the same
// coverage, text queued before it keeps the picture it was placed in, and a glyph too big for any atlas is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/canvas2d.h"
#include "engine/ui/font.h"

using namespace pw;

namespace {

// Each image quad of the canvas as its texture and the coverage bytes under its uv rectangle.
struct Placed {
  std::shared_ptr<Texture2D> tex;
  std::vector<uint8_t> cover;
};

std::vector<Placed> placed(const Canvas2D& c) {
  std::vector<Placed> out;
  const auto& v = c.vertices();
  for (const auto& b : c.batches()) {
    if (!b.tex) continue;
    for (size_t q = b.first; q + 6 <= b.first + b.count; q += 6) {
      glm::vec2 lo(1e9f), hi(-1e9f);
      for (size_t i = q; i < q + 6; i++) lo = glm::min(lo, v[i].uv), hi = glm::max(hi, v[i].uv);
      const Texture2D& t = *b.tex;
      int x0 = (int)std::lround(lo.x * t.width), x1 = (int)std::lround(hi.x * t.width);
      int y0 = (int)std::lround(lo.y * t.height), y1 = (int)std::lround(hi.y * t.height);
      Placed p{b.tex, {}};
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) p.cover.push_back(t.rgba[(size_t)y * t.width + x]);
      out.push_back(std::move(p));
    }
  }
  return out;
}

}  // namespace

TEST(GlyphAtlas, GrowsKeepingPlacedLettersAndSkipsGlyphsBiggerThanIt) {
  const Font& f = Font::get();
  ASSERT_TRUE(f.ok());
  const glm::vec4 white(1.0f);
  Canvas2D before;
  before.begin({1280, 720});
  f.draw(before, {10, 10}, "Ag", 24, white, 1.0f);
  auto first = placed(before);
  ASSERT_EQ(first.size(), 2u);
  std::shared_ptr<Texture2D> short_atlas = f.atlas();
  const int h0 = short_atlas->height;
  EXPECT_LT(h0, short_atlas->width);  // not a full square from the start

  // Big letters in many sizes fill it until it grows.
  Canvas2D filler;
  filler.begin({1280, 720});
  for (int size = 40; size < 400 && f.atlas()->height == h0; size += 7)
    f.draw(filler, {0, 0}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", (float)size, white, 1.0f);
  ASSERT_GT(f.atlas()->height, h0);
  // A new picture: text queued before still draws the letters it was placed with.
  EXPECT_NE(f.atlas(), short_atlas);
  auto queued = placed(before);
  ASSERT_EQ(queued.size(), 2u);
  for (size_t i = 0; i < 2; i++) EXPECT_EQ(queued[i].cover, first[i].cover);

  // The same letters again come out of the cache at their new place, with the same coverage.
  Canvas2D after;
  after.begin({1280, 720});
  f.draw(after, {10, 10}, "Ag", 24, white, 1.0f);
  auto second = placed(after);
  ASSERT_EQ(second.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(first[i].tex, short_atlas);
    EXPECT_EQ(second[i].tex, f.atlas());
    EXPECT_FALSE(first[i].cover.empty());
    EXPECT_EQ(first[i].cover, second[i].cover) << "letter " << i;
  }

  // A letter taller than the whole atlas: nothing drawn, nothing written past it, the advance kept.
  Canvas2D huge;
  huge.begin({1280, 720});
  f.draw(huge, {0, 0}, "W", 4000, white, 1.0f);
  EXPECT_TRUE(placed(huge).empty());
  EXPECT_GT(f.measure("W", 4000), 1000.0f);
  EXPECT_EQ(f.atlas()->rgba.size(), (size_t)f.atlas()->width * f.atlas()->height);
}
