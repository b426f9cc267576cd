// A big mipmapped picture under the low tier's half-size scene goes to the GPU from its second level: the scene
// looks exactly as with the whole picture, and once the scene is drawn larger the whole picture is sent again.
// A picture loaded from a file lets its CPU copy go once drawn and reads the file again when it must be resent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <fstream>

#include "engine/core/scene_tree.h"
#include "engine/kit/app_runner.h"
#include "engine/render/canvas2d.h"
#include "engine/render/screenshot_write.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_instance.h"
#include "test_support.h"
#include "test_window.h"

using namespace pw;

namespace {

// One-texel checks in changing colours: the first level differs from every level below it wherever it is seen.
std::shared_ptr<Texture2D> checks(int side) {
  auto t = std::make_shared<Texture2D>();
  t->width = t->height = side;
  t->repeat = true;
  t->rgba.resize(size_t(side) * side * 4);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      uint8_t* p = &t->rgba[(size_t(y) * side + x) * 4];
      bool on = (x + y) & 1;
      p[0] = on ? 240 : uint8_t(x * 7);
      p[1] = on ? uint8_t(y * 5) : 20;
      p[2] = on ? 30 : 220;
      p[3] = 255;
    }
  return t;
}

double mean_diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  long long d = 0;
  for (size_t i = 0; i < a.size(); i += 4)
    for (int c = 0; c < 3; c++) d += std::abs(int(a[i + c]) - int(b[i + c]));
  return double(d) / double(a.size() / 4);
}

}  // namespace

TEST(TextureMemory, HalfSizeSceneTakesTheSecondLevelAndALargerSceneTheWholePicture) {
  std::unique_ptr<WindowedApp> app(pwtest::open_hidden_window(640, 360));
  if (!app) GTEST_SKIP() << "no GL context here";
  SceneTree tree;
  Node* root = tree.root();
  auto* sun = root->make_child<DirectionalLight3D>("Sun");
  sun->rotation = Vec3(glm::radians(-58.0f), glm::radians(-30.0f), 0.0f);
  auto* cam = root->make_child<Camera3D>("Cam");
  cam->keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
  cam->size = 24.0f;
  const float pitch = glm::radians(44.427f);
  cam->rotation = Vec3(-pitch, 0, 0);
  cam->position = 60.0f * Vec3(0, std::sin(pitch), std::cos(pitch));
  cam->make_current();
  auto mat = std::make_shared<StandardMaterial>();
  mat->albedo_texture = checks(512);
  auto* ground = root->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(40, 26)));
  ground->material_override = mat;

  auto shoot = [&](const RenderSettings& s) { return pwtest::settled_pixels(*app, tree, s); };
  RenderSettings low = settings_for(RenderQuality::LOW, app->renderer.settings);
  low.scale = 0.5f;
  RenderSettings full = low;
  full.scale = 1.0f;
  RenderSettings unhalved = low;  // the same half-size scene without the lighter upload
  unhalved.quality = RenderQuality::HIGH;

  const auto halved = shoot(low);  // sent at the half-size scene: from its second level
  // Drawn full size, the whole picture is sent again: its first level shows where the scene is fine enough, just
  // as with a copy that was only ever sent whole.
  const auto again = shoot(full);
  const auto first_level_seen = shoot(unhalved);
  EXPECT_LT(mean_diff(halved, first_level_seen), 0.01);  // the half-size scene never sampled the first level
  mat->albedo_texture = checks(512);
  EXPECT_LT(mean_diff(again, shoot(full)), 0.01);
  EXPECT_GT(mean_diff(again, shoot(low)), 1.0);  // the first level is seen at full size
}

TEST(TextureMemory, FilePictureLetsItsPixelsGoAndReadsTheFileWhenSentAgain) {
  std::unique_ptr<WindowedApp> app(pwtest::open_hidden_window(640, 360));
  if (!app) GTEST_SKIP() << "no GL context here";
  pwtest::TempDir dir("texmem");
  auto write = [&](int w, int h, uint8_t red) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = red, px[i + 1] = uint8_t(i / 4 % 97);
    std::string png;
    ASSERT_TRUE(encode_png_rgba(px, {w, h}, png));
    std::ofstream((dir.path / "icon.png").string(), std::ios::binary) << png;
  };
  write(64, 64, 200);
  auto t = Texture2D::load((dir.path / "icon.png").string());
  ASSERT_NE(t, nullptr);
  const std::vector<uint8_t> loaded = t->rgba;
  t->mipmaps = false;
  t->filter = false;
  SceneTree tree;
  int conn = ui_draw_signal().connect([&](Canvas2D& c) { c.image(t, {10, 10, 64, 64}); });
  auto shot = [&] {
    app->draw(tree);
    std::vector<uint8_t> px;
    glm::ivec2 size;
    EXPECT_TRUE(app->renderer.read_pixels(px, size));
    std::vector<uint8_t> block;
    for (int y = 10; y < 74; y++)
      for (int x = 10; x < 74; x++)
        block.insert(block.end(), &px[(size_t(y) * size.x + x) * 4], &px[(size_t(y) * size.x + x) * 4 + 3]);
    return block;
  };
  const auto first = shot();
  EXPECT_TRUE(t->rgba.empty());  // on the GPU only
  t->changed();                  // sent again: read from the file, the same picture
  EXPECT_EQ(shot(), first);
  EXPECT_TRUE(t->rgba.empty());
  ASSERT_TRUE(t->reload());
  EXPECT_EQ(t->rgba, loaded);
  // The file replaced by a picture of another size: no pixels rather than a picture drawn at the wrong size.
  write(32, 16, 10);
  EXPECT_FALSE(t->reload());
  EXPECT_TRUE(t->rgba.empty());
  EXPECT_EQ(t->width, 64);
  ui_draw_signal().disconnect(conn);
}
