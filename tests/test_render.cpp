// Draws a small lit scene offscreen and checks what came out: sky and ground where they belong, toon bands,
// overlays over geometry, instancing keeping draw calls low, screenshots on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <epoxy/gl.h>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/kit/app_runner.h"
#include "engine/kit/effects_gl.h"
#include "engine/kit/look_gl.h"
#include "engine/platform/viewport.h"
#include "engine/render/fx_nodes.h"
#include "engine/render/gl_util.h"
#include "engine/render/mipmaps.h"
#include "engine/scene/animation.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/multimesh.h"
#include "engine/ui/control.h"
#include "test_window.h"

using namespace pw;

namespace {

constexpr float PITCH = 44.427f;

StandardMaterialPtr colour(float r, float g, float b) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo_color = Color(r, g, b, 1.0f);
  return m;
}

StandardMaterialPtr bar_material(const Color& c) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo_color = c;
  m->unshaded = true;
  m->billboard = StandardMaterial::Billboard::ENABLED;
  m->billboard_keep_scale = true;
  m->transparency = StandardMaterial::Transparency::ALPHA;
  m->no_depth_test = true;
  m->render_priority = 10;
  m->cast_shadow = false;
  return m;
}

Node3D* add_bar(Node3D* on, float height, float fill, const Color& c) {
  auto* root = on->make_child<Node3D>("Bar");
  root->position = Vec3(0, height, 0);
  root->add_tag("no_toon");
  static auto bg = bar_material(Color(0.08f, 0.06f, 0.06f, 0.9f));
  auto* back = root->make_child<MeshInstance3D>("Bg", primitives::quad(glm::vec2(0.98f, 0.17f)));
  back->material_override = bg;
  back->cast_shadow = false;
  auto* fg = root->make_child<MeshInstance3D>("Fg", primitives::quad(glm::vec2(0.9f, 0.11f), Vec3(0.45f, 0, 0.001f)));
  fg->material_override = bar_material(c);
  fg->position.x = -0.45f;
  fg->scale.x = fill;
  fg->cast_shadow = false;
  return root;
}

struct Scene {
  SceneTree tree;
  Camera3D* cam = nullptr;
  Node3D* world = nullptr;
  Node3D* tall_box = nullptr;
  Node3D* bar = nullptr;
  bool skinned = false;
  std::shared_ptr<ModelScene> model;
};

// A miniature battlefield: grass, a road strip, props in a multimesh, towers, figures with bars and shadows.
void build(Scene& s) {
  Node* root = s.tree.root();
  LookKitGL look;
  LookRecord rec = look.setup_lighting(root, "day", json{{"amb_e", 0.5}, {"sun_e", 1.05}, {"shadow_dist", 70.0}});
  rec.sun->rotation = Vec3(glm::radians(-58.0f), glm::radians(-30.0f), 0.0f);

  s.cam = root->make_child<Camera3D>("Cam");
  s.cam->keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
  s.cam->size = 24.0f;
  s.cam->rotation = Vec3(glm::radians(-PITCH), 0, 0);
  Vec3 look_at(0, 0, 0.6f);
  s.cam->position = look_at + 60.0f * Vec3(0, std::sin(glm::radians(PITCH)), std::cos(glm::radians(PITCH)));
  s.cam->make_current();

  s.world = root->make_child<Node3D>("World");
  auto* ground = s.world->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(36, 16), Vec3(0, 0, -1)));
  ground->material_override = colour(0.47f, 0.68f, 0.30f);
  auto* road = s.world->make_child<MeshInstance3D>("Road", primitives::plane(glm::vec2(30, 2.2f)));
  road->material_override = colour(0.80f, 0.68f, 0.48f);
  road->position = Vec3(0, 0.01f, 2.0f);

  // Props: one multimesh of bushes and many single rocks that the renderer must batch by itself.
  auto bush = primitives::sphere(0.45f, 0.8f, 12, 6, colour(0.30f, 0.55f, 0.25f));
  auto mm = std::make_shared<MultiMesh>();
  mm->mesh = bush;
  for (int i = 0; i < 40; i++) {
    float x = -15.0f + (i % 10) * 3.2f + (i / 10) * 0.7f, z = -7.0f + (i / 10) * 1.2f;
    mm->transforms.push_back(glm::translate(glm::mat4(1.0f), Vec3(x, 0.3f, z)));
  }
  auto* mmi = s.world->make_child<MultiMeshInstance3D>("Bushes");
  mmi->multimesh = mm;
  auto rock = primitives::box(Vec3(0.5f, 0.35f, 0.45f), colour(0.62f, 0.6f, 0.58f));
  for (int i = 0; i < 30; i++) {
    auto* r = s.world->make_child<MeshInstance3D>("Rock", rock);
    r->position = Vec3(-14.0f + i * 0.95f, 0.17f, 5.5f + (i % 3) * 0.6f);
    r->rotation.y = i * 0.7f;
  }

  // Towers: stone base, coloured roofs.
  auto stone = colour(0.78f, 0.74f, 0.68f);
  const Color roofs[3] = {{0.85f, 0.3f, 0.25f, 1}, {0.3f, 0.45f, 0.85f, 1}, {0.9f, 0.7f, 0.2f, 1}};
  for (int i = 0; i < 3; i++) {
    auto* t = s.world->make_child<Node3D>("Tower");
    t->position = Vec3(-6.0f + i * 6.0f, 0, -2.0f);
    auto* base = t->make_child<MeshInstance3D>("Base", primitives::cylinder(0.9f, 1.1f, 2.4f, 16, true, true, stone));
    base->position.y = 1.2f;
    auto* roof = t->make_child<MeshInstance3D>(
        "Roof", primitives::cylinder(0.0f, 1.3f, 1.4f, 16, false, true, colour(roofs[i].r, roofs[i].g, roofs[i].b)));
    roof->position.y = 3.1f;
    if (i == 1) s.tall_box = t;
  }
  auto* crate = s.world->make_child<MeshInstance3D>("Crate", primitives::box(Vec3(1.2f), colour(0.7f, 0.5f, 0.3f)));
  crate->position = Vec3(9.0f, 0.6f, 2.2f);
  auto* orb =
      s.world->make_child<MeshInstance3D>("Orb", primitives::sphere(0.6f, 1.2f, 24, 12, colour(0.9f, 0.9f, 0.95f)));
  orb->position = Vec3(-9.0f, 0.6f, 2.0f);
  auto* plain = s.world->make_child<MeshInstance3D>("PlainOrb",
                                                    primitives::sphere(0.6f, 1.2f, 24, 12, colour(0.9f, 0.9f, 0.95f)));
  plain->position = Vec3(-11.0f, 0.6f, 2.0f);
  plain->add_tag("no_toon");

  // Figures: the skinned fixture when the model is there, else capsules.
  std::string path = std::string(PW_SOURCE_DIR) + "/assets/q/chars/Warrior.glb";
  auto model = std::ifstream(path).good() ? ModelScene::load(path) : nullptr;
  s.model = model;
  for (int i = 0; i < 5; i++) {
    auto* u = s.world->make_child<Node3D>("Unit");
    u->position = Vec3(-4.0f + i * 2.0f, 0, 2.0f);
    float h = 1.2f;
    if (model && !model->placeholder) {
      auto body = model->instantiate();
      Aabb box = tree_aabb(body.get());
      float k = box.empty || box.size.y <= 0 ? 1.0f : h / box.size.y;
      body->scale = Vec3(k);
      auto* b = u->add_child(std::move(body));
      if (auto* p = b->find_child_of_type<AnimationPlayer>()) {
        auto names = p->get_animation_list();
        for (auto& n : names)
          if (n.find("Walk") != std::string::npos || n.find("walk") != std::string::npos) p->play(n);
        if (!p->is_playing() && !names.empty()) p->play(names[0]);
      }
      s.skinned = true;
    } else {
      auto* b = u->make_child<MeshInstance3D>(
          "Body", primitives::cylinder(0.3f, 0.3f, h, 12, true, true, colour(0.8f, 0.3f, 0.3f)));
      b->position.y = h * 0.5f;
    }
    Kit::get().look->blob_shadow(u, 0.5f);
    Node3D* bar =
        add_bar(u, h + 0.35f, 1.0f - i * 0.2f, i % 2 ? Color(0.35f, 0.65f, 1.0f, 1) : Color(0.353f, 0.816f, 0.29f, 1));
    if (i == 0) s.bar = bar;
  }
  // A bar behind the middle tower: drawn over it because overlays ignore depth.
  auto* hidden = s.world->make_child<Node3D>("BehindTower");
  hidden->position = s.tall_box->position + Vec3(0, 0, -1.6f);
  add_bar(hidden, 1.0f, 1.0f, Color(1.0f, 0.2f, 0.9f, 1.0f));

  EffectsKitGL fx;
  fx.burst(s.world, Vec3(6.0f, 1.0f, 3.0f), "explode", Color(1, 1, 1, -1), 1.6f);
  fx.burst(s.world, Vec3(-2.0f, 1.5f, 4.0f), "magic", Color(1, 1, 1, -1), 1.4f);
  fx.burst(s.world, Vec3(2.0f, 1.5f, 4.0f), "coin", Color(1, 1, 1, -1), 1.4f);
  for (int i = 0; i < 6; i++) s.tree.step();
}

class RenderTest : public pwtest::WindowSuite<1280, 720> {
 protected:

  std::vector<uint8_t> px;
  glm::ivec2 size{0};
  glm::vec3 at(int x, int y) const {
    const uint8_t* p = &px[(size_t(y) * size.x + x) * 4];
    return glm::vec3(p[0], p[1], p[2]) / 255.0f;
  }
  glm::vec3 at(Vec2 p) const { return at(int(p.x), int(p.y)); }
};

std::string out_dir() {
  const char* d = std::getenv("PW_RENDER_OUT");
  return d ? d : ::testing::TempDir();
}

TEST_F(RenderTest, SceneDrawsSkyGroundBandsAndOverlays) {
  Scene s;
  build(s);
  Kit::get().look->apply_toon(2.5f);
  app->draw(s.tree);
  const FrameStats& st = app->renderer.stats();
  ASSERT_TRUE(app->renderer.read_pixels(px, size));
  ASSERT_EQ(size, glm::ivec2(1280, 720));

  // Not blank: plenty of distinct colours.
  std::vector<int> seen(4096, 0);
  int distinct = 0;
  for (size_t i = 0; i < px.size(); i += 4 * 7) {
    int k = (px[i] >> 4) << 8 | (px[i + 1] >> 4) << 4 | (px[i + 2] >> 4);
    if (!seen[k]++) distinct++;
  }
  EXPECT_GT(distinct, 60);

  // Sky above the far edge of the ground: bluish, brighter than the grass.
  glm::vec3 sky = at(640, 20);
  EXPECT_GT(sky.b, sky.r);
  EXPECT_GT(sky.b, 0.6f);
  // Grass in front of the towers, away from everything: green dominates.
  glm::vec3 grass = at(s.cam->unproject_position(Vec3(12.0f, 0, -4.0f)));
  EXPECT_GT(grass.g, grass.r + 0.08f);
  EXPECT_GT(grass.g, grass.b + 0.15f);

  // The bar behind the tower is drawn over it.
  Vec2 hidden = s.cam->unproject_position(s.tall_box->position + Vec3(0, 1.0f, -1.6f));
  glm::vec3 bar = at(hidden);
  EXPECT_GT(bar.r, 0.8f);
  EXPECT_GT(bar.b, 0.7f);
  EXPECT_LT(bar.g, 0.4f);
  // A figure's bar keeps its exact colour (unshaded, no toon).
  Vec2 green = s.cam->unproject_position(s.bar->global_position()) + Vec2(-10.0f, 0.0f);
  glm::vec3 g = at(green);
  EXPECT_NEAR(g.r, 0.353f, 0.06f);
  EXPECT_NEAR(g.g, 0.816f, 0.06f);

  EXPECT_GT(st.instances, 70);
  EXPECT_GT(st.particles, 10);
  // More of the same rocks and figures (thirteen materials each) cost no extra draw calls.
  app->draw(s.tree);  // the scenery's shadows are cached from the second frame on
  int calls = st.draw_calls;
  auto rock = dynamic_cast<MeshInstance3D*>(s.world->find_child("Rock", false))->mesh;
  for (int i = 0; i < 60; i++) {
    auto* r = s.world->make_child<MeshInstance3D>("MoreRock", rock);
    r->position = Vec3(-14.0f + i * 0.45f, 0.17f, 7.5f);
  }
  if (s.skinned) {
    auto* u = s.world->make_child<Node3D>("MoreUnit");
    u->position = Vec3(4.0f, 0, 4.0f);
    u->add_child(s.model->instantiate())->scale = Vec3(0.5f);
  }
  app->draw(s.tree);
  EXPECT_EQ(app->renderer.stats().draw_calls, calls);
  // Far outside the view and the sun's reach: nothing of it is drawn.
  long long tris = app->renderer.stats().triangles;
  auto* far = s.world->make_child<MeshInstance3D>("MoreRock", primitives::sphere(1.0f, 2.0f, 24, 12, colour(1, 0, 0)));
  far->position = Vec3(400.0f, 0, 0);
  app->draw(s.tree);
  EXPECT_EQ(app->renderer.stats().triangles, tris);
  app->draw(s.tree);  // the picture without the extra props for the file below
  for (const char* n : {"MoreRock", "MoreUnit"})
    while (Node* c = s.world->find_child(n, false)) s.world->remove_child(c);
  app->draw(s.tree);

  // Nothing the frame asked of GL was refused.
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  std::string path = out_dir() + "/render_scene.png";
  ASSERT_TRUE(app->renderer.save_screenshot(path));
  std::ifstream f(path, std::ios::binary);
  char sig[8] = {};
  f.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

TEST_F(RenderTest, ToonBandsFlattenTheShading) {
  Scene s;
  build(s);
  // Count distinct brightness levels across the lit sphere, toon on and off.
  auto levels = [&](float toon) {
    Kit::get().look->apply_toon(toon);
    app->draw(s.tree);
    app->renderer.read_pixels(px, size);
    Vec2 c = s.cam->unproject_position(Vec3(-9.0f, 0.6f, 2.0f));
    std::vector<int> hist(64, 0);
    int n = 0;
    for (int dy = -14; dy <= 14; dy += 2)
      for (int dx = -14; dx <= 14; dx += 2) {
        glm::vec3 p = at(int(c.x) + dx, int(c.y) + dy);
        if (!hist[int(p.g * 63.0f)]++) n++;
      }
    return n;
  };
  int smooth = levels(0.0f), toon = levels(2.5f);
  EXPECT_LT(toon, smooth);
  // The "no_toon" sphere next to it stays smooth with toon on.
  app->renderer.read_pixels(px, size);
  Vec2 c = s.cam->unproject_position(Vec3(-11.0f, 0.6f, 2.0f));
  std::vector<int> hist(64, 0);
  int plain = 0;
  for (int dy = -14; dy <= 14; dy += 2)
    for (int dx = -14; dx <= 14; dx += 2)
      if (!hist[int(at(int(c.x) + dx, int(c.y) + dy).g * 63.0f)]++) plain++;
  EXPECT_GT(plain, toon);
}

TEST_F(RenderTest, ScreenshotsPngJpegAndFailure) {
  Scene s;
  build(s);
  app->draw(s.tree);
  std::string dir = out_dir();
  ASSERT_TRUE(Viewport::main().save_screenshot);
  EXPECT_TRUE(Viewport::main().save_screenshot(dir + "/shot.png", false, 0.9f));
  EXPECT_TRUE(Viewport::main().save_screenshot(dir + "/shot.jpg", true, 0.9f));
  std::ifstream j(dir + "/shot.jpg", std::ios::binary);
  unsigned char soi[2] = {};
  j.read((char*)soi, 2);
  EXPECT_EQ(soi[0], 0xFF);
  EXPECT_EQ(soi[1], 0xD8);
  // An unwritable place fails without crashing.
  EXPECT_FALSE(Viewport::main().save_screenshot("/proc/no/such/dir/x.png", false, 0.9f));
}

TEST_F(RenderTest, CachedShadowsFollowMovedScenery) {
  SceneTree tree;
  LookKitGL look;
  LookRecord rec = look.setup_lighting(tree.root(), "day", json::object());
  // Sun from behind, so the shadow falls towards the camera where it can be seen.
  rec.sun->rotation = Vec3(glm::radians(-58.0f), glm::radians(150.0f), 0.0f);
  auto* cam = tree.root()->make_child<Camera3D>("Cam");
  cam->rotation = Vec3(glm::radians(-PITCH), 0, 0);
  cam->position = 60.0f * Vec3(0, std::sin(glm::radians(PITCH)), std::cos(glm::radians(PITCH)));
  cam->make_current();
  auto* ground = tree.root()->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(60, 40)));
  ground->material_override = colour(0.5f, 0.7f, 0.3f);
  auto* box = tree.root()->make_child<MeshInstance3D>("Box", primitives::box(Vec3(1, 4, 1), colour(0.8f, 0.8f, 0.8f)));
  box->position = Vec3(0, 2, 0);
  auto* sun = dynamic_cast<DirectionalLight3D*>(rec.sun.get());
  ASSERT_NE(sun, nullptr);
  Vec3 d = sun->direction();
  Vec3 spot = Vec3(0, 4, 0) + d * (-4.0f / d.y) * 0.85f;  // on the ground, inside the box's shadow
  Vec3 open(8.0f, 0, 6.0f);                               // lit ground
  auto brightness = [&](Vec3 p) {
    app->renderer.read_pixels(px, size);
    glm::vec3 c = at(cam->unproject_position(p));
    return c.r + c.g + c.b;
  };
  app->renderer.settings.still_frames = 3;
  for (int i = 0; i < 5; i++) app->draw(tree);  // long enough to count as scenery
  EXPECT_LT(brightness(spot), brightness(open) - 0.2f);
  box->position.x += 12.0f;
  app->draw(tree);
  EXPECT_NEAR(brightness(spot), brightness(open), 0.05f);
  for (int i = 0; i < 5; i++) app->draw(tree);  // settled again: the cache was redrawn without the old place
  EXPECT_NEAR(brightness(spot), brightness(open), 0.05f);
  EXPECT_LT(brightness(spot + Vec3(12.0f, 0, 0)), brightness(open) - 0.2f);
  app->renderer.settings.still_frames = 60;
}

// A second renderer on the same context (portraits) draws meshes the game's view shares between two of its
// frames: the game's next frame reads its own instances again, not the ones the other renderer left behind.
TEST_F(RenderTest, ASecondRendererBetweenFramesLeavesThePictureAlone) {
  SceneTree tree;
  LookKitGL look;
  look.setup_lighting(tree.root(), "day", json::object());
  auto* cam = tree.root()->make_child<Camera3D>("Cam");
  cam->rotation = Vec3(glm::radians(-PITCH), 0, 0);
  cam->position = 60.0f * Vec3(0, std::sin(glm::radians(PITCH)), std::cos(glm::radians(PITCH)));
  cam->make_current();
  auto crate = [] { return primitives::box(Vec3(1.5f), colour(0.8f, 0.5f, 0.3f)); };
  auto shared = crate();
  for (int i = 0; i < 6; i++)
    tree.root()->make_child<MeshInstance3D>("Crate", shared)->position = Vec3(-10.0f + i * 4.0f, 0.75f, 0.0f);
  std::vector<uint8_t> game_before, game_after, portrait_own, portrait_shared;
  glm::ivec2 sz;
  app->draw(tree);
  ASSERT_TRUE(app->renderer.read_pixels(game_before, sz));

  Renderer other;
  RenderSettings rs;
  rs.shadows = false;
  ASSERT_TRUE(other.init(rs));
  auto portrait = [&](MeshPtr mesh, std::vector<uint8_t>& out) {
    Node3D root("Elsewhere");
    auto* c = root.make_child<Camera3D>("Cam");
    c->position = Vec3(0, 2, 8);
    root.make_child<MeshInstance3D>("Crate", mesh)->position = Vec3(1.0f, 0.0f, 0.0f);
    other.stage.camera = c;
    other.stage.plain = true;
    other.render(&root, glm::ivec2(96, 96));
    ASSERT_TRUE(other.read_pixels(out, sz));
  };
  portrait(crate(), portrait_own);  // a mesh of its own: nothing shared with the game's renderer
  portrait(shared, portrait_shared);
  EXPECT_TRUE(portrait_own == portrait_shared) << "the other renderer drew the game's instances";
  EXPECT_EQ(Renderer::current(), &app->renderer);
  app->draw(tree);
  ASSERT_TRUE(app->renderer.read_pixels(game_after, sz));
  EXPECT_TRUE(game_before == game_after) << "the game's frame changed after another renderer drew its meshes";
  other.shutdown();
  gl::set_context_alive(true);  // the game's renderer still draws on the context
}

// Dense little spheres draw from a coarse copy while they are a few pixels across: far fewer triangles, and the
// same picture as a sphere built coarse in the first place.
TEST_F(RenderTest, SmallDenseShapesDrawCoarseAndLookTheSame) {
  SceneTree tree;
  LookKitGL look;
  look.setup_lighting(tree.root(), "day", json::object());
  auto* cam = tree.root()->make_child<Camera3D>("Cam");
  cam->rotation = Vec3(glm::radians(-PITCH), 0, 0);
  cam->position = 60.0f * Vec3(0, std::sin(glm::radians(PITCH)), std::cos(glm::radians(PITCH)));
  cam->size = 24.0f;
  cam->make_current();
  tree.root()->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(60, 40)))->material_override =
      colour(0.3f, 0.6f, 0.3f);
  auto red = colour(0.9f, 0.15f, 0.1f);
  auto dense = primitives::sphere(0.3f, 0.36f, 24, 12, red), coarse = primitives::sphere(0.3f, 0.36f, 12, 6, red);
  std::vector<MeshInstance3D*> pebbles;
  for (int i = 0; i < 40; i++) {
    auto* p = tree.root()->make_child<MeshInstance3D>("Pebble", dense);
    p->position = Vec3(-15.0f + (i % 10) * 3.0f, 0.18f, -6.0f + (i / 10) * 4.0f);
    p->cast_shadow = false;
    pebbles.push_back(p);
  }
  struct Look {
    long long tris;
    int red_px;
    glm::vec3 mean;
  };
  auto draw = [&]() {
    app->draw(tree);
    app->renderer.read_pixels(px, size);
    Look l{app->renderer.stats().triangles, 0, glm::vec3(0)};
    for (int y = 0; y < size.y; y++)
      for (int x = 0; x < size.x; x++) {
        glm::vec3 c = at(x, y);
        if (c.r > c.g + 0.25f) l.red_px++, l.mean += c;
      }
    if (l.red_px) l.mean /= (float)l.red_px;
    return l;
  };
  Look small = draw();
  for (auto* p : pebbles) p->mesh = coarse;  // 144 triangles: below the size that gets a coarse copy
  Look plain = draw();
  EXPECT_LT(small.tris, 40 * 576 / 2);
  EXPECT_GT(small.red_px, 0);
  EXPECT_NEAR(small.red_px, plain.red_px, plain.red_px * 0.12);
  EXPECT_LT(glm::length(small.mean - plain.mean), 0.04f);
  // Seen large, a dense shape keeps every triangle.
  for (auto* p : pebbles) p->mesh = dense, p->scale = Vec3(6.0f);
  EXPECT_GE(draw().tris, 40 * 576);
}

TEST_F(RenderTest, InterfaceQuadsLandInPixelsWithClips) {
  SceneTree tree;  // no 3D content: the sky alone
  auto tex = std::make_shared<Texture2D>();
  tex->width = tex->height = 2;
  tex->rgba = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  int conn = ui_draw_signal().connect([&](Canvas2D& c) {
    c.fill_rect({100, 50, 200, 100}, Color(0, 0, 1, 1));  // blue block, top left
    c.push_scissor({400, 0, 50, 720});                    // clip to a narrow column
    c.rounded_rect({300, 300, 400, 100}, Color(0, 1, 0, 1), 20.0f, 4.0f, Color(0, 0, 0, 1));
    c.pop_scissor();
    c.image(tex, {800, 600, 100, 100});  // red image, bottom right
  });
  app->draw(tree);
  ui_draw_signal().disconnect(conn);
  ASSERT_TRUE(app->renderer.read_pixels(px, size));
  auto near = [](glm::vec3 a, glm::vec3 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(0.02f))); };
  EXPECT_TRUE(near(at(150, 60), {0, 0, 1}));    // inside the block (rows count from the top)
  EXPECT_FALSE(near(at(150, 160), {0, 0, 1}));  // below it
  EXPECT_TRUE(near(at(425, 350), {0, 1, 0}));   // inside the clip
  EXPECT_FALSE(near(at(350, 350), {0, 1, 0}));  // clipped away
  EXPECT_TRUE(near(at(425, 302), {0, 0, 0}));   // the border
  EXPECT_TRUE(near(at(850, 650), {1, 0, 0}));
  EXPECT_EQ(app->renderer.stats().ui_draw_calls, 3);  // block, clipped panel, image (shapes join the image's batch)
}

// A black veil over the whole picture drawn first (the title menu's shade) is taken by a scene drawn smaller as it
// is stretched: the same picture within rounding, one draw fewer. Anything else stays a drawn rectangle.
TEST_F(RenderTest, AFullScreenVeilDarkensAHalfSizeSceneAsItIsStretched) {
  Canvas2D plain;
  plain.begin({100, 50});
  EXPECT_FALSE(plain.dim_scene({0, 0, 100, 50}, 0.18f));  // nothing offered: no stretch follows
  struct Case {
    const char* what;
    Rect2 veil;
    bool drawn_before, scaled, taken;
  };
  const Case cases[] = {{"whole picture", {0, 0, 100, 50}, false, false, true},
                        {"whole picture, under the interface's scale", {0, 0, 50, 25}, false, true, true},
                        {"a part only", {0, 0, 100, 40}, false, false, false},
                        {"over something drawn", {0, 0, 100, 50}, true, false, false}};
  for (const Case& k : cases) {
    Canvas2D c;
    c.begin({100, 50}, true);
    if (k.scaled) c.push_transform(glm::mat3(glm::vec3(2, 0, 0), glm::vec3(0, 2, 0), glm::vec3(0, 0, 1)));
    if (k.drawn_before) c.fill_rect({10, 10, 5, 5}, Color(1, 0, 0, 1));
    EXPECT_EQ(c.dim_scene(k.veil, 0.18f), k.taken) << k.what;
    EXPECT_FLOAT_EQ(c.scene_gain(), k.taken ? 0.82f : 1.0f) << k.what;
  }
  // A veil control draws nothing where the canvas took it, and a coloured one is always drawn.
  for (const Color& col : {Color(0, 0, 0, 0.18f), Color(0.2f, 0, 0, 0.18f)}) {
    ColorRect r(col);
    r.veil = true;
    r.size = {100, 50};
    Canvas2D c;
    c.begin({100, 50}, true);
    r._draw(c, Color(1));
    EXPECT_EQ(c.vertices().empty(), col.r == 0.0f);
  }

  Scene s;
  build(s);
  Kit::get().look->apply_toon(2.5f);
  const RenderSettings keep = app->renderer.settings;
  auto shoot = [&](float scale, bool veil_control, int& ui_draws) {
    RenderSettings rs = settings_for(RenderQuality::LOW, RenderSettings{});
    rs.scale = scale;
    ColorRect shade(Color(0, 0, 0, 0.18f));
    shade.veil = veil_control;
    shade.size = {1280, 720};
    int conn = ui_draw_signal().connect([&](Canvas2D& c) { shade._draw(c, Color(1)); });
    std::vector<uint8_t> out = pwtest::settled_pixels(*app, s.tree, rs);
    ui_draws = app->renderer.stats().ui_draw_calls;
    ui_draw_signal().disconnect(conn);
    return out;
  };
  int drawn_ui = 0, taken_ui = 0, full_ui = 0;
  std::vector<uint8_t> drawn = shoot(0.5f, false, drawn_ui), taken = shoot(0.5f, true, taken_ui);
  shoot(1.0f, true, full_ui);
  app->renderer.settings = keep;
  EXPECT_EQ(drawn_ui, 1);
  EXPECT_EQ(taken_ui, 0);
  EXPECT_EQ(full_ui, 1);  // nothing is stretched at full size: the veil is drawn
  ASSERT_EQ(drawn.size(), taken.size());
  int worst = 0;
  for (size_t i = 0; i < drawn.size(); i++)
    if (i % 4 != 3) worst = std::max(worst, std::abs(int(drawn[i]) - int(taken[i])));
  EXPECT_LE(worst, 2);
}

// Both tiers draw the same scene: the cheap one loses smoothing on edges and softness in shadows, nothing else.
// On a software driver the window starts in the cheap tier.
TEST_F(RenderTest, CheapTierDrawsThePictureOfTheFullOne) {
  const char* name = (const char*)glGetString(GL_RENDERER);
  EXPECT_EQ(app->renderer.settings.quality, pick_quality(name, std::getenv("PW_QUALITY")));
  Scene s;
  build(s);
  Kit::get().look->apply_toon(2.5f);
  const RenderSettings keep = app->renderer.settings;
  struct Shot {
    std::vector<uint8_t> px;
    int lines = 0, shaded = 0;
  };
  auto shoot = [&](RenderQuality q) {
    app->renderer.settings = settings_for(q, RenderSettings{});
    app->draw(s.tree);
    app->draw(s.tree);  // the second frame uses the cached scenery shadows
    Shot sh;
    app->renderer.read_pixels(sh.px, size);
    px = sh.px;
    for (int y = 0; y < size.y; y += 2)
      for (int x = 0; x < size.x; x += 2) {
        glm::vec3 c = at(x, y);
        if (c.r + c.g + c.b < 0.45f) sh.lines++;  // edge lines are near black
        glm::vec3 grass = c - glm::vec3(0.0f, 0.1f, 0.0f);
        if (c.g > c.r + 0.08f && c.g > c.b + 0.15f && grass.g < 0.45f) sh.shaded++;  // grass in shadow
      }
    return sh;
  };
  Shot high = shoot(RenderQuality::HIGH), low = shoot(RenderQuality::LOW);
  app->renderer.settings = keep;
  ASSERT_EQ(high.px.size(), low.px.size());
  long long diff = 0;
  int far_off = 0;
  for (size_t i = 0; i < high.px.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 3; c++) d += std::abs(int(high.px[i + c]) - int(low.px[i + c]));
    diff += d;
    far_off += d > 120;
  }
  double pixels = double(high.px.size() / 4);
  EXPECT_LT(diff / pixels, 4.0);      // mean difference per pixel, of 765
  EXPECT_LT(far_off / pixels, 0.02);  // only edge pixels may differ much
  EXPECT_GT(high.lines, 200);
  // Unsmoothed lines are darker all through, so more of their pixels pass as line.
  EXPECT_GT(low.lines, high.lines / 2);
  EXPECT_LT(low.lines, high.lines * 2);
  EXPECT_GT(high.shaded, 200);
  EXPECT_NEAR(low.shaded, high.shaded, high.shaded * 0.3);
}

// The window shows the final image texel for texel where the sizes agree (between black bars when only the height
// does) and filtered to fit where they do not; a blank window is one colour.
TEST_F(RenderTest, PresentShowsTheFinalImageInTheWindow) {
  Scene s;
  build(s);
  Renderer& r = app->renderer;
  const glm::ivec2 ws = app->window.drawable_size();
  ASSERT_EQ(ws, glm::ivec2(1280, 720));
  std::vector<uint8_t> win(size_t(ws.x) * ws.y * 4);
  auto show = [&](glm::ivec2 drawn) {
    r.render(s.tree.root(), drawn);
    ASSERT_TRUE(r.read_pixels(px, size));
    r.present(ws);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, ws.x, ws.y, GL_RGBA, GL_UNSIGNED_BYTE, win.data());
  };
  // Window pixel (x, y) counted from the top, like the image's rows.
  auto shown = [&](int x, int y) { return &win[(size_t(ws.y - 1 - y) * ws.x + x) * 4]; };
  auto image = [&](int x, int y) { return &px[(size_t(y) * size.x + x) * 4]; };

  show(ws);
  int off = 0;
  for (int y = 0; y < ws.y; y++)
    for (int x = 0; x < ws.x; x++) off += std::memcmp(shown(x, y), image(x, y), 3) != 0;  // the window may lack alpha
  EXPECT_EQ(off, 0);

  show({640, 720});
  off = 0;
  int lit_bars = 0;
  for (int y = 0; y < ws.y; y++)
    for (int x = 0; x < ws.x; x++) {
      const uint8_t* p = shown(x, y);
      if (x < 320 || x >= 960)
        lit_bars += p[0] + p[1] + p[2] > 0;
      else
        off += std::memcmp(p, image(x - 320, y), 3) != 0;
    }
  EXPECT_EQ(off, 0);
  EXPECT_EQ(lit_bars, 0);

  show({640, 360});
  long long diff = 0;
  for (int y = 0; y < ws.y; y++)
    for (int x = 0; x < ws.x; x++)
      for (int c = 0; c < 3; c++) diff += std::abs(int(shown(x, y)[c]) - int(image(x / 2, y / 2)[c]));
  EXPECT_LT(diff / double(ws.x * ws.y * 3), 3.0);  // doubled and smoothed, not shifted or stretched

  // The neutral picture shown before the first frame: one colour all over.
  r.clear_window(ws, glm::vec3(0.2f, 0.4f, 0.6f));
  glReadPixels(0, 0, ws.x, ws.y, GL_RGBA, GL_UNSIGNED_BYTE, win.data());
  off = 0;
  for (size_t i = 0; i < win.size(); i += 4) off += win[i] != 51 || win[i + 1] != 102 || win[i + 2] != 153;
  EXPECT_EQ(off, 0);
}

// The CPU's mip levels are the driver's own (llvmpipe's to the bit), within a step of rounding elsewhere, at even
// and odd sides alike, and the uploaded chain reaches 1x1.
TEST_F(RenderTest, CpuMipLevelsMatchTheDriversLinearHalving) {
  struct Case {
    int w, h;
  };
  const Case cases[] = {{64, 32}, {2064 / 8, 1490 / 8}, {10, 7}, {7, 5}, {1, 9}, {3, 1}};
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    std::vector<uint8_t> img(size_t(c.w) * c.h * 4);
    for (auto& v : img) {
      seed = seed * 1664525u + 1013904223u;
      v = uint8_t(seed >> 24);
    }
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.w, c.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    GLuint ours = 0;
    glGenTextures(1, &ours);
    glBindTexture(GL_TEXTURE_2D, ours);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c.w, c.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    upload_mip_levels(img.data(), c.w, c.h);
    std::vector<uint8_t> cur = img, next, chain = img, chain_next, got;
    int w = c.w, h = c.h, levels = 0;
    for (int level = 1; w > 1 || h > 1; level++, levels++) {
      int dw = 0, dh = 0;
      half_size(cur.data(), w, h, next, dw, dh);
      got.assign(next.size(), 0);
      glBindTexture(GL_TEXTURE_2D, tex);
      glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
      int worst = 0;
      for (size_t i = 0; i < got.size(); i++) worst = std::max(worst, std::abs(int(got[i]) - int(next[i])));
      EXPECT_LE(worst, 1) << "level " << level << " (" << dw << "x" << dh << ")";
      // Each level from the driver's own previous level, so differences do not add up down the chain.
      cur = got;
      // The uploaded chain is ours from the top.
      half_size(chain.data(), w, h, chain_next, dw, dh);
      chain.swap(chain_next);
      glBindTexture(GL_TEXTURE_2D, ours);
      glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
      EXPECT_EQ(got, chain) << "level " << level;
      w = dw;
      h = dh;
    }
    GLint last_w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &last_w);
    EXPECT_EQ(last_w, 1);
    GLuint gone[2] = {tex, ours};
    glDeleteTextures(2, gone);
  }
}

TEST(RenderQuality, PickedFromTheDriverUnlessTheEnvironmentSays) {
  struct Case {
    const char* renderer;
    const char* env;
    RenderQuality want;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, RenderQuality::LOW},
      {"softpipe", nullptr, RenderQuality::LOW},
      {"Google SwiftShader", nullptr, RenderQuality::LOW},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", nullptr, RenderQuality::HIGH},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "", RenderQuality::HIGH},
      {nullptr, nullptr, RenderQuality::HIGH},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "high", RenderQuality::HIGH},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "HIGH", RenderQuality::HIGH},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", "low", RenderQuality::LOW},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "ultra", RenderQuality::LOW},  // unknown words leave the guess alone
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", "medium", RenderQuality::HIGH},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pick_quality(c.renderer, c.env), c.want)
        << (c.renderer ? c.renderer : "(none)") << " / " << (c.env ? c.env : "(unset)");

  RenderSettings base;
  base.still_frames = 7;
  RenderSettings low = settings_for(RenderQuality::LOW, base), high = settings_for(RenderQuality::HIGH, base);
  EXPECT_EQ(low.quality, RenderQuality::LOW);
  EXPECT_LT(low.msaa, 2);
  EXPECT_EQ(low.shadow_size, 1024);
  EXPECT_FALSE(low.soft_shadows);
  EXPECT_TRUE(low.shadows);
  EXPECT_TRUE(low.outlines);
  EXPECT_EQ(low.still_frames, 7);
  EXPECT_EQ(high.quality, RenderQuality::HIGH);
  EXPECT_EQ(high.msaa, base.msaa);
  EXPECT_EQ(high.shadow_size, base.shadow_size);
  EXPECT_TRUE(high.soft_shadows);
  base.shadow_size = 512;  // already below the cheap size: kept
  EXPECT_EQ(settings_for(RenderQuality::LOW, base).shadow_size, 512);
}

TEST(CameraTest, OrthographicProjectionRoundTrips) {
  Camera3D cam;
  cam.keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
  cam.size = 24.0f;
  cam.rotation = Vec3(glm::radians(-PITCH), 0, 0);
  Vec3 target(0, 0, 0.6f);
  cam.position = target + 60.0f * Vec3(0, std::sin(glm::radians(PITCH)), std::cos(glm::radians(PITCH)));
  glm::ivec2 vp(1920, 1080);
  // The look-at point is the centre of the view; 12 units up the screen is the top edge.
  Vec2 c = cam.unproject_position(target, vp);
  EXPECT_NEAR(c.x, 960.0f, 0.01f);
  EXPECT_NEAR(c.y, 540.0f, 0.01f);
  Vec3 up = glm::normalize(Vec3(0, std::cos(glm::radians(PITCH)), -std::sin(glm::radians(PITCH))));
  EXPECT_NEAR(cam.unproject_position(target + up * 12.0f, vp).y, 0.0f, 0.05f);
  // With that pitch one map pixel spans the same on screen both ways: x 1/32 unit, map-y 1/22.4 of depth.
  Vec2 px_x = cam.unproject_position(target + Vec3(1.0f / 32.0f, 0, 0), vp) - c;
  Vec2 px_y = cam.unproject_position(target + Vec3(0, 0, -1.0f / 22.4f), vp) - c;
  EXPECT_NEAR(px_x.x, -px_y.y, 0.01f);
  // Rays through screen points come back to the ground where they started.
  for (Vec3 p : {Vec3(0, 0, 0), Vec3(10, 0, -5), Vec3(-7.5f, 0, 8)}) {
    Vec2 s = cam.unproject_position(p, vp);
    Vec3 o = cam.project_ray_origin(s, vp), d = cam.project_ray_normal(s, vp);
    EXPECT_NEAR(glm::dot(d, glm::normalize(target - cam.position)), 1.0f, 1e-4f);
    Vec3 hit = o + d * (-o.y / d.y);
    EXPECT_NEAR(glm::distance(hit, p), 0.0f, 1e-3f);
  }
  // Keep width: the width stays 19 units whatever the aspect.
  cam.keep_aspect = Camera3D::KeepAspect::KEEP_WIDTH;
  cam.size = 19.0f;
  EXPECT_NEAR(cam.view_extents({600, 1000}).x, 9.5f, 1e-5f);
  EXPECT_NEAR(cam.view_extents({600, 1000}).y, 9.5f * 1000.0f / 600.0f, 1e-4f);
}

TEST(EffectsTest, BurstsStepWithTheTreeAndPause) {
  SceneTree tree;
  EffectsKitGL fx;
  auto* parent = tree.root()->make_child<Node3D>("Battle");
  for (const char* kind : {"coin", "explode", "smoke", "hit", "magic", "heal", "dust", "confetti"}) {
    fx.burst(parent, Vec3(0, 1, 0), kind, Color(1, 1, 1, -1), 1.0f);
  }
  ASSERT_EQ(parent->child_count(), 8);
  auto* cloud = dynamic_cast<ParticleCloud*>(parent->child(0));
  ASSERT_NE(cloud, nullptr);
  ASSERT_FALSE(cloud->particles.empty());
  Vec3 before = cloud->particles[0].pos;
  tree.paused = true;
  for (int i = 0; i < 30; i++) tree.step();
  EXPECT_EQ(cloud->particles[0].pos, before) << "paused game, frozen particles";
  tree.paused = false;
  tree.step();
  EXPECT_NE(cloud->particles[0].pos, before);
  // Every burst is gone after a few seconds.
  for (int i = 0; i < 60 * 3; i++) tree.step();
  EXPECT_EQ(parent->child_count(), 0);

  // A given colour tints the burst; a negative alpha keeps the kind's own.
  ParticleCloud own, tinted;
  uint32_t seed = 7, seed2 = 7;
  spawn_burst_particles(own, Vec3(0), "magic", Color(1, 1, 1, -1), 1.0f, seed);
  spawn_burst_particles(tinted, Vec3(0), "magic", Color(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, seed2);
  EXPECT_GT(own.particles[0].color.r, own.particles[0].color.g);
  EXPECT_GT(tinted.particles[0].color.g, tinted.particles[0].color.r);
}

TEST(EffectsTest, PopReturnsToSizeFlashFadesShakeSettles) {
  SceneTree tree;
  EffectsKitGL fx;
  auto* n = tree.root()->make_child<Node3D>("Tower");
  n->scale = Vec3(2.0f);
  fx.pop(n, 1.2f, 0.3f);
  fx.pop(n, 1.2f, 0.3f);  // a second pop restarts instead of compounding
  float peak = 0.0f;
  for (int i = 0; i < 30; i++) {
    tree.step();
    peak = std::max(peak, n->scale.x);
  }
  EXPECT_NEAR(peak, 2.4f, 0.05f);
  EXPECT_EQ(n->scale, Vec3(2.0f));

  fx.flash(n, Color(1, 0.2f, 0.2f, 1), 0.2f);
  EXPECT_NE(FlashTable::get().find(n->id()), nullptr);
  for (int i = 0; i < 20; i++) tree.step();
  EXPECT_EQ(FlashTable::get().find(n->id()), nullptr);

  auto* cam = tree.root()->make_child<Camera3D>("Cam");
  cam->make_current();
  fx.shake(0.5f, 0.25f);
  tree.step();
  EXPECT_GT(glm::length(cam->shake_offset), 0.0f);
  EXPECT_LE(glm::length(cam->shake_offset), 0.5f * 1.5f);
  for (int i = 0; i < 20; i++) tree.step();
  EXPECT_EQ(cam->shake_offset, Vec3(0.0f));
}

}  // namespace
