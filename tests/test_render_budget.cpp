// What the cheap drawing paths must keep: a one-channel glyph atlas draws exactly as the white RGBA picture it
// replaced and its new rows reach the GPU; a scene drawn at a lower render scale still fills the full-size picture
// with the interface sharp on top; the full tier's picture is the one it was with every cheap option off; small figures
// draw through their coarse copies on the cheap tier alone; the scenery's casters merged cast the shadows they cast
// one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_tree.h"
#include "engine/kit/app_runner.h"
#include "engine/kit/look_gl.h"
#include "engine/platform/viewport.h"
#include "engine/render/canvas2d.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/multimesh.h"
#include "test_window.h"

using namespace pw;

namespace {

StandardMaterialPtr colour(float r, float g, float b) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo_color = Color(r, g, b, 1.0f);
  return m;
}

// Ground, a row of boxes and spheres lit by a shadowing sun, seen from the game's camera angle.
void build(SceneTree& tree) {
  Node* root = tree.root();
  LookKitGL look;
  LookRecord rec = look.setup_lighting(root, "day", json{{"amb_e", 0.5}, {"sun_e", 1.05}, {"shadow_dist", 70.0}});
  rec.sun->rotation = Vec3(glm::radians(-58.0f), glm::radians(-30.0f), 0.0f);
  auto* cam = root->make_child<Camera3D>("Cam");
  cam->keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
  cam->size = 24.0f;
  const float pitch = glm::radians(44.427f);
  cam->rotation = Vec3(-pitch, 0, 0);
  cam->position = Vec3(0, 0, 0.6f) + 60.0f * Vec3(0, std::sin(pitch), std::cos(pitch));
  cam->make_current();
  auto* ground = root->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(40, 26)));
  ground->material_override = colour(0.47f, 0.68f, 0.30f);
  for (int i = 0; i < 8; i++) {
    auto mesh = i % 2 ? primitives::box(Vec3(1.4f), colour(0.7f, 0.5f, 0.3f))
                      : primitives::sphere(0.8f, 1.6f, 24, 12, colour(0.85f, 0.85f, 0.9f));
    auto* m = root->make_child<MeshInstance3D>("Thing", mesh);
    m->position = Vec3(-14.0f + i * 4.0f, 0.8f, (i % 3) * 2.0f - 2.0f);
  }
}

class RenderBudgetTest : public pwtest::WindowSuite<640, 360> {
 protected:
  void SetUp() override {
    WindowSuite::SetUp();
    if (IsSkipped()) return;
    keep = app->renderer.settings;
  }
  void TearDown() override {
    if (app) app->renderer.settings = keep;
  }
  std::vector<uint8_t> shoot(SceneTree& tree, const RenderSettings& s) {
    glm::ivec2 size;
    std::vector<uint8_t> px = pwtest::settled_pixels(*app, tree, s, &size);
    EXPECT_EQ(size, glm::ivec2(640, 360));
    return px;
  }
  static double mean_diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    long long d = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      for (int c = 0; c < 3; c++) d += std::abs(int(a[i + c]) - int(b[i + c]));
    return double(d) / double(a.size() / 4);
  }
  RenderSettings keep;
};

// Coverage bytes in a one-channel atlas tint exactly like white RGBA pixels with that alpha; rows changed later
// (a glyph added) show up, and so does a whole new picture; a picture drawn without its CPU copy still draws.
TEST_F(RenderBudgetTest, OneChannelAtlasDrawsAsWhiteRgbaAndTakesNewRows) {
  const int W = 64, H = 64;
  auto r8 = std::make_shared<Texture2D>();
  r8->width = W;
  r8->height = H;
  r8->format = Texture2D::Format::R8;
  r8->mipmaps = false;
  r8->filter = false;
  r8->rgba.assign(W * H, 0);
  auto rgba = std::make_shared<Texture2D>();
  rgba->width = W;
  rgba->height = H;
  rgba->mipmaps = false;
  rgba->filter = false;
  rgba->rgba.assign(W * H * 4, 255);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      uint8_t a = uint8_t((x * 4 + y * 3) & 255);
      r8->rgba[y * W + x] = a;
      rgba->rgba[(y * W + x) * 4 + 3] = a;
    }
  SceneTree tree;
  const Color tint(0.9f, 0.4f, 0.2f, 0.8f);
  int conn = ui_draw_signal().connect([&](Canvas2D& c) {
    c.fill_rect({0, 0, 640, 360}, Color(0.1f, 0.2f, 0.3f, 1.0f));  // the same ground under both
    c.image(r8, {10, 10, W, H}, {0, 0, 1, 1}, tint);
    c.image(rgba, {100, 10, W, H}, {0, 0, 1, 1}, tint);
  });
  std::vector<uint8_t> px;
  glm::ivec2 size;
  auto same_blocks = [&] {
    app->draw(tree);
    EXPECT_TRUE(app->renderer.read_pixels(px, size));
    int off = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        for (int c = 0; c < 3; c++)
          off += std::abs(int(px[((10 + y) * size.x + 10 + x) * 4 + c]) -
                          int(px[((10 + y) * size.x + 100 + x) * 4 + c])) > 1;
    return off;
  };
  EXPECT_EQ(same_blocks(), 0);
  // A glyph lands in rows 20..29: only those rows are sent again.
  for (int y = 20; y < 30; y++)
    for (int x = 0; x < W; x++) {
      r8->rgba[y * W + x] = 255;
      rgba->rgba[(y * W + x) * 4 + 3] = 255;
    }
  r8->changed_rows(20, 29);
  rgba->changed();
  EXPECT_EQ(same_blocks(), 0);
  const uint8_t* full = &px[((10 + 25) * size.x + 10 + 5) * 4];
  EXPECT_NEAR(full[0], 189, 3);  // fully covered: the tint at its own alpha, no longer the old coverage
  // The atlas starting over: the whole picture again.
  std::fill(r8->rgba.begin(), r8->rgba.end(), 0);
  for (size_t i = 3; i < rgba->rgba.size(); i += 4) rgba->rgba[i] = 0;
  r8->changed();
  rgba->changed();
  EXPECT_EQ(same_blocks(), 0);
  // A picture whose owner lets its pixels go keeps drawing from the GPU's copy alone.
  rgba->keep_pixels = false;
  rgba->changed();
  EXPECT_EQ(same_blocks(), 0);
  EXPECT_TRUE(rgba->rgba.empty());
  EXPECT_EQ(same_blocks(), 0);
  ui_draw_signal().disconnect(conn);
}

// The full tier's picture is the picture with every cheap option off; a scaled scene still covers the whole
// picture and looks like the unscaled one, and the interface on top keeps its exact pixels.
TEST_F(RenderBudgetTest, RenderScaleKeepsPictureAndInterfaceAndFullTierUntouched) {
  SceneTree tree;
  build(tree);
  Kit::get().look->apply_toon(2.5f);
  RenderSettings high = settings_for(RenderQuality::HIGH, RenderSettings{});
  RenderSettings off = high;
  off.scale = 1.0f;
  EXPECT_EQ(high.scale, 1.0f);
  EXPECT_LT(mean_diff(shoot(tree, high), shoot(tree, off)), 0.01);

  int conn = ui_draw_signal().connect([&](Canvas2D& c) { c.fill_rect({101, 51, 37, 23}, Color(0, 0, 1, 1)); });
  RenderSettings low = settings_for(RenderQuality::LOW, RenderSettings{});
  low.scale = 1.0f;
  std::vector<uint8_t> full = shoot(tree, low);
  for (float k : {0.75f, 0.5f}) {
    SCOPED_TRACE(k);
    RenderSettings scaled = low;
    scaled.scale = k;
    std::vector<uint8_t> px = shoot(tree, scaled);
    EXPECT_EQ(app->renderer.stats().scene_size, glm::ivec2(glm::round(glm::vec2(640, 360) * k)));
    EXPECT_LT(mean_diff(px, full), 12.0);  // softer edges and lines, same picture
    auto blue = [&](int x, int y) {
      const uint8_t* p = &px[(size_t(y) * 640 + x) * 4];
      return p[0] < 3 && p[1] < 3 && p[2] > 252;
    };
    int inside = 0, outside = 0;
    for (int y = 45; y < 80; y++)
      for (int x = 95; x < 145; x++) {
        bool in = x >= 101 && x < 138 && y >= 51 && y < 74;
        (in ? inside : outside) += blue(x, y);
      }
    EXPECT_EQ(inside, 37 * 23);
    EXPECT_EQ(outside, 0);
  }
  ui_draw_signal().disconnect(conn);
}

// Scenery that settles is added to the cached shadow map by itself (one draw, not the whole scenery again), and
// scenery that goes takes its shadow with it.
TEST_F(RenderBudgetTest, SettledSceneryJoinsTheCachedShadowsAlone) {
  SceneTree tree;
  LookKitGL look;
  LookRecord rec = look.setup_lighting(tree.root(), "day", json::object());
  rec.sun->rotation = Vec3(glm::radians(-58.0f), glm::radians(150.0f), 0.0f);  // shadows fall towards the camera
  auto* cam = tree.root()->make_child<Camera3D>("Cam");
  const float pitch = glm::radians(44.427f);
  cam->rotation = Vec3(-pitch, 0, 0);
  cam->position = 60.0f * Vec3(0, std::sin(pitch), std::cos(pitch));
  cam->make_current();
  tree.root()->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(60, 40)))->material_override =
      colour(0.5f, 0.7f, 0.3f);
  // Posts of different heights: different shapes, one draw each.
  auto post = [&](float x, float h) {
    auto* m = tree.root()->make_child<MeshInstance3D>("Post", primitives::box(Vec3(1, h, 1), colour(0.8f, 0.8f, 0.8f)));
    m->position = Vec3(x, h * 0.5f, 0);
    return m;
  };
  for (int i = 0; i < 5; i++) post(-12.0f + i * 3.0f, 3.0f + i * 0.25f);
  auto* sun = dynamic_cast<DirectionalLight3D*>(rec.sun.get());
  ASSERT_NE(sun, nullptr);
  const Vec3 d = sun->direction();
  auto shade_of = [&](float x, float h) { return Vec3(x, h, 0) + d * (-h / d.y) * 0.85f; };
  std::vector<uint8_t> px;
  glm::ivec2 size;
  auto brightness = [&](Vec3 p) {
    app->renderer.read_pixels(px, size);
    Vec2 q = cam->unproject_position(p);
    const uint8_t* c = &px[(size_t(q.y) * size.x + size_t(q.x)) * 4];
    return (c[0] + c[1] + c[2]) / 765.0f;
  };
  RenderSettings s = settings_for(RenderQuality::HIGH, RenderSettings{});
  s.still_frames = 3;
  app->renderer.settings = s;
  for (int i = 0; i < 6; i++) app->draw(tree);
  const Vec3 open(8.0f, 0, 8.0f);
  const float lit = brightness(open);
  auto* late = post(9.0f, 4.0f);
  std::vector<int> shadow_draws;
  for (int i = 0; i < 6; i++) {
    app->draw(tree);
    shadow_draws.push_back(app->renderer.stats().shadow_draw_calls);
  }
  // New for three frames: one draw each; settled on the fourth: that one draw into the cache (not all seven);
  // then none.
  EXPECT_EQ(shadow_draws, std::vector<int>({1, 1, 1, 1, 0, 0}));
  EXPECT_LT(brightness(shade_of(9.0f, 4.0f)), lit - 0.1f);
  EXPECT_LT(brightness(shade_of(-12.0f, 3.0f)), lit - 0.1f);
  late->visible = false;
  app->draw(tree);
  EXPECT_EQ(app->renderer.stats().shadow_draw_calls, 1);  // ground and posts drawn again without it, in one draw
  EXPECT_NEAR(brightness(shade_of(9.0f, 4.0f)), lit, 0.05f);
  EXPECT_LT(brightness(shade_of(-12.0f, 3.0f)), lit - 0.1f);
}

// The scenery's casters merged into one buffer cast the same shadows as drawn shape by shape, on both tiers
// (the cheap one casts through coarse copies), after a caster went and after two moved and settled again; the
// map's redraw is one draw, and so are the moving pieces. Shapes: boxes, smooth spheres, a mesh of two colours, a
// multimesh, and a surface drawn without indices, some turned and scaled.
TEST_F(RenderBudgetTest, MergedSceneryCastersCastTheSameShadows) {
  struct Run {
    std::vector<std::vector<uint8_t>> shots;
    int redraw_shadow_draws = 0, moving_shadow_draws = 0;
  };
  auto run = [&](RenderQuality q, bool merge) {
    SceneTree tree;
    LookKitGL look;
    LookRecord rec = look.setup_lighting(tree.root(), "day", json::object());
    rec.sun->rotation = Vec3(glm::radians(-52.0f), glm::radians(150.0f), 0.0f);
    auto* cam = tree.root()->make_child<Camera3D>("Cam");
    const float pitch = glm::radians(44.427f);
    cam->rotation = Vec3(-pitch, 0, 0);
    cam->position = 60.0f * Vec3(0, std::sin(pitch), std::cos(pitch));
    cam->make_current();
    tree.root()->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(60, 40)))->material_override =
        colour(0.5f, 0.7f, 0.3f);
    std::vector<MeshInstance3D*> things;
    auto put = [&](MeshPtr mesh, Vec3 at, float turn, float scale) {
      auto* m = tree.root()->make_child<MeshInstance3D>("Thing", mesh);
      m->position = at;
      m->rotation.y = turn;
      m->scale = Vec3(scale);
      things.push_back(m);
      return m;
    };
    auto box = primitives::box(Vec3(1, 3, 1), colour(0.8f, 0.8f, 0.8f));
    auto ball = primitives::sphere(1.0f, 2.0f, 24, 12, colour(0.85f, 0.85f, 0.9f));
    for (int i = 0; i < 4; i++) put(box, Vec3(-14.0f + i * 3.0f, 1.5f, -3.0f), i * 0.4f, 1.0f + i * 0.1f);
    for (int i = 0; i < 3; i++) put(ball, Vec3(-2.0f + i * 3.5f, 1.0f, -4.0f), 0.0f, 1.0f);
    // Two colours: drawn as one merged surface.
    auto two = primitives::box(Vec3(1.2f, 2.0f, 1.2f), colour(0.7f, 0.3f, 0.3f));
    two->add_surface(primitives::cylinder(0.5f, 0.5f, 3.0f, 16, true, true, colour(0.3f, 0.3f, 0.7f))->surfaces[0]);
    two->commit();
    put(two, Vec3(9.0f, 1.0f, -2.0f), 0.3f, 1.0f);
    // A fin of loose triangles (no indices).
    auto fin = std::make_shared<Mesh>();
    Surface f;
    f.positions = {{-1, 0, 0}, {1, 0, 0}, {0, 3, 0}, {0, 0, -1}, {0, 0, 1}, {0, 3, 0}};
    f.normals.assign(6, Vec3(0, 0, 1));
    f.material = colour(0.9f, 0.8f, 0.4f);
    fin->add_surface(f);
    fin->commit();
    put(fin, Vec3(13.0f, 0.0f, 0.0f), 0.6f, 1.2f);
    auto mm = std::make_shared<MultiMesh>();
    mm->mesh = primitives::box(Vec3(0.8f, 1.6f, 0.8f), colour(0.6f, 0.5f, 0.4f));
    for (int i = 0; i < 6; i++)
      mm->transforms.push_back(
          glm::rotate(glm::translate(glm::mat4(1.0f), Vec3(-12.0f + i * 4.0f, 0.8f, 3.0f)), i * 0.5f, Vec3(0, 1, 0)));
    tree.root()->make_child<MultiMeshInstance3D>("Props")->multimesh = mm;

    RenderSettings s = settings_for(q, RenderSettings{});
    s.still_frames = 3;
    s.merge_still_casters = merge;
    app->renderer.settings = s;
    Run r;
    auto shot = [&] {
      std::vector<uint8_t> px;
      glm::ivec2 size;
      EXPECT_TRUE(app->renderer.read_pixels(px, size));
      r.shots.push_back(std::move(px));
    };
    for (int i = 0; i < 6; i++) app->draw(tree);
    shot();
    things[1]->visible = false;  // gone: the map is redrawn without it
    app->draw(tree);
    r.redraw_shadow_draws = app->renderer.stats().shadow_draw_calls;
    shot();
    things[5]->position.x += 7.0f;  // moved: cast as they move (one call merged), then settled into the map again
    things[2]->position.z += 6.0f;
    app->draw(tree);
    r.moving_shadow_draws = app->renderer.stats().shadow_draw_calls;
    shot();
    for (int i = 0; i < 5; i++) app->draw(tree);
    shot();
    // A shape new to the scenery settles, then the map is redrawn with it (its shape added to the buffer).
    put(primitives::torus(0.4f, 1.2f, 32, 12, colour(0.6f, 0.6f, 0.8f)), Vec3(4.0f, 1.2f, 4.0f), 0.0f, 1.0f)
        ->rotation.x = 1.2f;
    for (int i = 0; i < 5; i++) app->draw(tree);
    things[5]->visible = false;  // and gone from the redrawn map at its new place too
    app->draw(tree);
    shot();
    return r;
  };
  for (RenderQuality q : {RenderQuality::HIGH, RenderQuality::LOW}) {
    SCOPED_TRACE(q == RenderQuality::HIGH ? "high tier" : "low tier");
    Run apart = run(q, false), merged = run(q, true);
    ASSERT_EQ(apart.shots.size(), merged.shots.size());
    for (size_t i = 0; i < apart.shots.size(); i++) {
      SCOPED_TRACE("picture " + std::to_string(i));
      EXPECT_LT(mean_diff(apart.shots[i], merged.shots[i]), 0.02);
    }
    // The pictures do change with the casters: a gone shadow would show.
    EXPECT_GT(mean_diff(merged.shots[0], merged.shots[1]), 0.05);
    EXPECT_GT(mean_diff(merged.shots[3], merged.shots[4]), 0.05);
    // Ground and ten shapes at their places: one draw merged.
    EXPECT_EQ(merged.redraw_shadow_draws, 1);
    EXPECT_GE(apart.redraw_shadow_draws, 6);
    // Two pieces of scenery on the move (a box and a ball): one call for both, the map redrawn in another.
    EXPECT_EQ(merged.moving_shadow_draws, 2);
    EXPECT_EQ(apart.moving_shadow_draws, apart.redraw_shadow_draws + 2);
  }
}

// Figures' shadows on the full tier: the shapes of two models (posed, one of them merged from many parts) drawn
// in one call per side cast the shadows they cast model by model.
TEST_F(RenderBudgetTest, MergedFigureCastersCastTheSameShadows) {
  SceneTree tree;
  build(tree);
  Kit::get().look->apply_toon(2.5f);
  for (const char* name : {"chars/Warrior.glb", "mon/Flying_Dragon_Evolved.glb", "chars/Warrior.glb"}) {
    auto model = ModelScene::load(std::string(PW_SOURCE_DIR) + "/assets/q/" + name);
    ASSERT_TRUE(model) << name;
    for (int i = 0; i < 2; i++) {
      auto body = model->instantiate();
      ASSERT_TRUE(body) << name;
      body->position = Vec3(-8.0f + i * 7.0f + (name[0] == 'm' ? 3.0f : 0.0f), 0.0f, name[0] == 'c' ? 3.0f : 6.0f);
      body->rotation.y = 0.7f * i;
      tree.root()->add_child(std::move(body));
    }
  }
  RenderSettings apart = settings_for(RenderQuality::HIGH, RenderSettings{});
  apart.merge_still_casters = false;
  std::vector<uint8_t> one_by_one = shoot(tree, apart);
  const int apart_draws = app->renderer.stats().shadow_draw_calls;
  RenderSettings merged = apart;
  merged.merge_still_casters = true;
  std::vector<uint8_t> together = shoot(tree, merged);
  const int merged_draws = app->renderer.stats().shadow_draw_calls;
  EXPECT_LT(mean_diff(one_by_one, together), 0.02);
  EXPECT_LT(merged_draws, apart_draws);
  // Without the figures' shadows the picture is another one: the comparison sees them.
  RenderSettings none = apart;
  none.skinned_shadows = false;
  none.figure_blobs = false;
  EXPECT_GT(mean_diff(shoot(tree, none), together), 0.05);
}

// Small figures draw through their coarse copies on the cheap tier only: far fewer triangles, the same picture
// to a glance. One figure draws merged, one part by part (a glowing material keeps it from merging).
TEST_F(RenderBudgetTest, SmallFiguresDrawCoarseOnTheCheapTierAlone) {
  SceneTree tree;
  build(tree);
  Kit::get().look->apply_toon(2.5f);
  for (const char* name : {"chars/Warrior.glb", "mon/Flying_Dragon_Evolved.glb"}) {
    auto model = ModelScene::load(std::string(PW_SOURCE_DIR) + "/assets/q/" + name);
    ASSERT_TRUE(model) << name;
    for (int i = 0; i < 3; i++) {
      auto body = model->instantiate();
      ASSERT_TRUE(body) << name;
      body->position = Vec3(-6.0f + i * 6.0f, 0.0f, name[0] == 'c' ? 4.0f : 7.0f);
      tree.root()->add_child(std::move(body));
    }
  }
  RenderSettings low = settings_for(RenderQuality::LOW, RenderSettings{});
  ASSERT_TRUE(low.coarse_figures);
  std::vector<uint8_t> coarse = shoot(tree, low);
  const long long coarse_tris = app->renderer.stats().triangles;
  RenderSettings full = low;
  full.figure_lod_pixels = 0.0f;
  std::vector<uint8_t> fine = shoot(tree, full);
  const long long fine_tris = app->renderer.stats().triangles;
  // Six figures of about 2,200 triangles each: at least a third of them saved.
  EXPECT_LT(coarse_tris, fine_tris - 6 * 2200 / 3);
  EXPECT_LT(mean_diff(coarse, fine), 1.0);
  // The full tier draws the full figures, even those uploaded with coarse copies.
  RenderSettings high = settings_for(RenderQuality::HIGH, RenderSettings{});
  EXPECT_FALSE(high.coarse_figures);
  shoot(tree, high);
  const long long high_tris = app->renderer.stats().triangles;
  high.figure_lod_pixels = 0.0f;
  shoot(tree, high);
  EXPECT_EQ(high_tris, app->renderer.stats().triangles);
}

// Coarse copies made ahead on another thread (while the start's models are read) are taken by the first drawing
// and draw the very picture of those made there.
TEST_F(RenderBudgetTest, FiguresPreparedAheadDrawAsThoseMadeAtFirstSight) {
  RenderSettings low = settings_for(RenderQuality::LOW, RenderSettings{});
  std::vector<uint8_t> px[2];
  long long tris[2] = {0, 0};
  for (int ahead = 0; ahead < 2; ahead++) {
    SceneTree tree;
    build(tree);
    Kit::get().look->apply_toon(2.5f);
    // Loaded afresh each time: new meshes, nothing uploaded yet.
    auto model = ModelScene::load(std::string(PW_SOURCE_DIR) + "/assets/q/chars/Warrior.glb");
    ASSERT_TRUE(model);
    if (ahead) {
      const size_t before = Renderer::figures_prepared();
      std::thread t([&] {
        for (const ModelScene::Item& it : model->items)
          if (it.mesh) Renderer::prepare_figure(*it.mesh);
      });
      t.join();
      if (Renderer::figures_prepared() == before) GTEST_SKIP() << "this tier draws no coarse figures";
    }
    for (int i = 0; i < 3; i++) {
      auto body = model->instantiate();
      body->position = Vec3(-6.0f + i * 6.0f, 0.0f, 4.0f);
      tree.root()->add_child(std::move(body));
    }
    px[ahead] = shoot(tree, low);
    tris[ahead] = app->renderer.stats().triangles;
  }
  EXPECT_EQ(Renderer::figures_prepared(), 0u);  // taken, not kept
  EXPECT_EQ(tris[0], tris[1]);
  EXPECT_EQ(px[0], px[1]);
}

}  // namespace
