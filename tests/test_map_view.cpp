// The world map's view at every screen shape: landmarks inside their own region and clear of every button, star
// row, name and path dot; names clear of each other; the same map on every visit.
#include <gtest/gtest.h>

#include "engine/core/save_store.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/ui/widgets.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/ui/ui.h"
#include "game/ui/ui_map_view.h"
#include "test_support.h"

using namespace pw;

namespace {

struct MapViewTest : ::testing::Test {
  pwtest::TempDir dir{"map"};
  void SetUp() override {
    pwtest::load_shipped_data();
    files::set_save_dir(dir.str());
    Kit::get().save().load(dir.str() + "/save.json");
    Meta::get().setup(Kit::get().save());
    Language::get().set_current("en");
  }
  // The view as the map screen sizes it for a window of w x h: 60 pixels each side, 120 above and below.
  static std::unique_ptr<UI::_MapView> laid_out(float w, float h) {
    auto v = std::make_unique<UI::_MapView>();
    v->size = {w - 120, h - 240};
    v->_layout();
    return v;
  }
};

bool overlap(const glm::vec4& a, const glm::vec4& b) { return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w; }

glm::vec4 box_of(const Control* c) {
  return {c->position.x, c->position.y, c->position.x + c->size.x, c->position.y + c->size.y};
}

}  // namespace

TEST_F(MapViewTest, LandmarksKeepClearAtEveryScreenShape) {
  // The interface's own sizes of 16:9 windows (1920 x 1080, 1280 x 720), of 21:9 (2560 x 1080), 16:10 and 4:3
  // (1024 x 768): never narrower than 1920 nor lower than 1080.
  const glm::vec2 windows[] = {{1920, 1080}, {2560, 1080}, {1920, 1200}, {1920, 1440}};
  for (glm::vec2 win : windows) {
    SCOPED_TRACE(std::to_string((int)win.x) + "x" + std::to_string((int)win.y));
    auto v = laid_out(win.x, win.y);
    int n = DB::get().level_count();
    ASSERT_EQ((int)v->pts.size(), n);
    std::vector<glm::vec4> names, others;
    for (int id = 1; id <= n; id++) {
      auto* name = dynamic_cast<Label*>(v->find_child("Name" + std::to_string(id), false));
      auto* stars = dynamic_cast<Control*>(v->find_child("Stars" + std::to_string(id), false));
      auto* button = dynamic_cast<Control*>(v->find_child("Level" + std::to_string(id), false));
      ASSERT_TRUE(name && stars && button) << id;
      names.push_back(box_of(name));
      others.push_back(box_of(stars));
      others.push_back(box_of(button));
    }
    for (size_t i = 0; i < names.size(); i++)
      for (size_t j = i + 1; j < names.size(); j++) EXPECT_FALSE(overlap(names[i], names[j])) << i << " " << j;

    float band = (v->size.x - 36) / 3.0f;
    int per_band[3] = {0, 0, 0};
    for (const auto& l : v->landmarks) {
      glm::vec4 b(l.centre.x - l.side / 2, l.centre.y - l.side / 2, l.centre.x + l.side / 2, l.centre.y + l.side / 2);
      int k = l.kind / UI::_MapView::LANDMARKS_PER_BAND;
      per_band[k]++;
      // Inside its own region of the painted rectangle.
      EXPECT_GE(b.x, 18 + band * k);
      EXPECT_LE(b.z, 18 + band * (k + 1));
      EXPECT_GE(b.y, 18);
      EXPECT_LE(b.w, v->size.y - 18);
      for (const auto& o : names) EXPECT_FALSE(overlap(b, o)) << "landmark " << l.kind << " over a name";
      for (const auto& o : others) EXPECT_FALSE(overlap(b, o)) << "landmark " << l.kind << " over a button or stars";
      for (size_t i = 0; i + 1 < v->pts.size(); i++) {
        glm::vec2 a = v->pts[i], e = v->pts[i + 1] - a;
        float t = std::clamp(glm::dot(l.centre - a, e) / glm::dot(e, e), 0.0f, 1.0f);
        EXPECT_GT(glm::length(l.centre - (a + e * t)), l.side * 0.4f) << "landmark " << l.kind << " on the path";
      }
      for (const auto& m : v->landmarks)
        if (&m != &l) EXPECT_GT(glm::length(m.centre - l.centre), (m.side + l.side) * 0.5f);
    }
    // Every region shows something of itself.
    for (int k = 0; k < 3; k++) EXPECT_GE(per_band[k], 2) << "region " << k;

    // The same size lays the same map out again.
    auto again = laid_out(win.x, win.y);
    ASSERT_EQ(again->landmarks.size(), v->landmarks.size());
    for (size_t i = 0; i < v->landmarks.size(); i++) EXPECT_EQ(again->landmarks[i].centre, v->landmarks[i].centre);
  }
}

TEST_F(MapViewTest, LandmarkSheetHoldsOnePicturePerCell) {
  const auto& sheet = UI::_MapView::landmark_sheet();
  const int S = UI::_MapView::SHEET_CELL, kinds = 3 * UI::_MapView::LANDMARKS_PER_BAND;
  ASSERT_EQ(sheet->width, S * kinds);
  ASSERT_EQ(sheet->height, S);
  for (int k = 0; k < kinds; k++) {
    int solid = 0, edge = 0;
    for (int y = 0; y < S; y++)
      for (int x = 0; x < S; x++) {
        uint8_t a = sheet->rgba[((size_t)y * sheet->width + k * S + x) * 4 + 3];
        solid += a > 200;
        // Nothing touches the cell's border, so neighbours never bleed into each other when filtered.
        if (x == 0 || y == 0 || x == S - 1 || y == S - 1) edge += a > 0;
      }
    EXPECT_GT(solid, S * S / 12) << "picture " << k;
    EXPECT_EQ(edge, 0) << "picture " << k;
  }
}
