// Textured models drawn by the real renderer: the picture shows the texture's colours, and a cut-out texture
// casts a shadow only where it is solid.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_tree.h"
#include "engine/kit/look_gl.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "gltf_writer.h"
#include "test_support.h"
#include "test_window.h"

using namespace pw;
using gltf_writer::Doc;

namespace {

// An 8x8 picture in four quadrants: red top left, green top right, blue bottom left; the bottom right is
// see-through (alpha 0), the rest opaque.
std::vector<uint8_t> quadrant_png() {
  std::vector<uint8_t> px(8 * 8 * 4);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint8_t* p = &px[(y * 8 + x) * 4];
      bool right = x >= 4, bottom = y >= 4;
      p[0] = !right && !bottom ? 230 : 20;
      p[1] = right && !bottom ? 230 : 20;
      p[2] = !right && bottom ? 230 : 20;
      p[3] = right && bottom ? 0 : 255;
    }
  std::vector<uint8_t> out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int n) {
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        o->insert(o->end(), (uint8_t*)data, (uint8_t*)data + n);
      },
      &out, 8, 8, 4, px.data(), 32);
  return out;
}

// A 2 x 2 upright quad (x -1..1, y 0..2) facing +z, textured with the quadrants, two-sided, alpha mask.
std::string write_quad(const std::string& dir) {
  Doc d;
  auto png = quadrant_png();
  d.add("images", {{"bufferView", d.view(png.data(), png.size())}, {"mimeType", "image/png"}});
  d.add("textures", {{"source", 0}});
  d.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}, {"metallicFactor", 0.0}}},
                      {"alphaMode", "MASK"},
                      {"doubleSided", true}});
  int mesh = d.quad(0);
  d.add("nodes", {{"name", "Quad"}, {"mesh", mesh}, {"scale", {2, 2, 1}}, {"translation", {-1, 0, 0}}});
  d.roots({0});
  std::string p = dir + "/quad.glb";
  EXPECT_TRUE(d.write_glb(p));
  return p;
}

class TexturedModel : public pwtest::WindowSuite<480, 360> {
 protected:
  std::vector<uint8_t> px;
  glm::ivec2 size{0};
  glm::vec3 at(Vec2 p) const {
    const uint8_t* c = &px[(size_t(p.y) * size.x + size_t(p.x)) * 4];
    return glm::vec3(c[0], c[1], c[2]) / 255.0f;
  }
};

}  // namespace

TEST_F(TexturedModel, ShowsItsColoursAndShadowsOnlyWhereSolid) {
  pwtest::TempDir dir("texdraw");
  auto model = ModelScene::load(write_quad(dir.str()));
  ASSERT_TRUE(model);
  SceneTree tree;
  LookKitGL look;
  LookRecord rec = look.setup_lighting(tree.root(), "day", nlohmann::json{{"shadow_dist", 30.0}});
  // A low sun along the quad's facing: long shadows that the steep camera sees past the quad.
  rec.sun->rotation = Vec3(glm::radians(-20.0f), 0.0f, 0.0f);
  auto* cam = tree.root()->make_child<Camera3D>("Cam");
  cam->keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
  cam->size = 7.0f;
  cam->rotation = Vec3(glm::radians(-60.0f), 0, 0);
  cam->position = Vec3(0, 0.0f, -1.0f) + 30.0f * Vec3(0, std::sin(glm::radians(60.0f)), std::cos(glm::radians(60.0f)));
  cam->make_current();
  auto ground_mat = std::make_shared<StandardMaterial>();
  ground_mat->albedo_color = Color(0.8f, 0.8f, 0.8f, 1.0f);
  auto* ground = tree.root()->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(30, 30)));
  ground->material_override = ground_mat;
  tree.root()->add_child(model->instantiate());
  for (int i = 0; i < 3; i++) app->draw(tree);
  ASSERT_TRUE(app->renderer.read_pixels(px, size));

  auto on_quad = [&](float u, float v) {
    return at(cam->unproject_position(Vec3(-1.0f + 2.0f * u, 2.0f - 2.0f * v, 0)));
  };
  glm::vec3 red = on_quad(0.25f, 0.25f), green = on_quad(0.75f, 0.25f), blue = on_quad(0.25f, 0.75f);
  EXPECT_GT(red.r, red.g + 0.3f) << "top left should be red, not white";
  EXPECT_GT(green.g, green.r + 0.3f);
  EXPECT_GT(blue.b, blue.r + 0.3f);
  // The cut-away corner shows the ground through it.
  glm::vec3 hole = on_quad(0.75f, 0.75f);
  glm::vec3 open_ground = at(cam->unproject_position(Vec3(6.0f, 0, 0)));
  EXPECT_NEAR(hole.r + hole.g + hole.b, open_ground.r + open_ground.g + open_ground.b, 0.15f);

  // Shadows on the ground behind the quad: under its solid left half dark, under the hole lit.
  auto* sun = dynamic_cast<DirectionalLight3D*>(rec.sun.get());
  ASSERT_TRUE(sun);
  Vec3 dir_to_ground = sun->direction();
  auto shadow_of = [&](Vec3 p) { return p + dir_to_ground * (-p.y / dir_to_ground.y); };
  glm::vec3 solid_shadow = at(cam->unproject_position(shadow_of(Vec3(-0.5f, 0.5f, 0))));
  glm::vec3 hole_shadow = at(cam->unproject_position(shadow_of(Vec3(0.5f, 0.5f, 0))));
  float lit = open_ground.r + open_ground.g + open_ground.b;
  EXPECT_LT(solid_shadow.r + solid_shadow.g + solid_shadow.b, lit - 0.2f);
  EXPECT_NEAR(hole_shadow.r + hole_shadow.g + hole_shadow.b, lit, 0.1f);
}
