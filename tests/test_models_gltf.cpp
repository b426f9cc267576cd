// glTF files as other tools write them: every sampler mode, unnamed and repeated clips, base-colour textures
// embedded or beside the file, and damaged or escaping references.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include <stb/stb_image_write.h>

#include "engine/scene/gltf_clips.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "gltf_writer.h"
#include "test_support.h"

using namespace pw;
using gltf_writer::Doc;

namespace {

template <class T>
T* find_type(Node* n) {
  if (auto* t = dynamic_cast<T*>(n)) return t;
  return n->find_child_of_type<T>(true);
}

// A cube node "Cube" (under a "Holder" root, so node indices and importer names differ) with three clips:
// x goes 0 -> 2 over one second in each mode; the cubic one leaves key 0 with an out-tangent of 8.
Doc interp_doc() {
  Doc d;
  int mesh = d.cube();
  int cube = d.add("nodes", {{"name", "Cube"}, {"mesh", mesh}});
  int holder = d.add("nodes", {{"name", "Holder"}, {"children", {cube}}});
  d.roots({holder});
  const float h = 0.7071068f;
  d.animation("Steps", {{cube, "translation", "STEP", {0, 1}, {0, 0, 0, 2, 0, 0}},
                        {cube, "rotation", "STEP", {0, 1}, {0, 0, 0, 1, 0, h, 0, h}}});
  d.animation("Lines", {{cube, "translation", "LINEAR", {0, 1}, {0, 0, 0, 2, 0, 0}},
                        {cube, "rotation", "LINEAR", {0, 1}, {0, 0, 0, 1, 0, 1, 0, 0}},
                        {cube, "scale", "LINEAR", {0, 1}, {1, 1, 1, 3, 3, 3}}});
  // Each key: in-tangent, value, out-tangent.
  d.animation("Curves",
              {{cube, "translation", "CUBICSPLINE", {0, 1}, {0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
               {cube, "scale", "CUBICSPLINE", {0, 2}, {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0}}});
  return d;
}

struct Posed {
  std::shared_ptr<ModelScene> scene;
  std::unique_ptr<Node3D> copy;
  AnimationPlayer* player = nullptr;
  Node3D* cube = nullptr;
};

Posed pose(const std::string& path) {
  Posed p;
  p.scene = ModelScene::load(path);
  if (!p.scene) return p;
  p.copy = p.scene->instantiate();
  p.player = find_type<AnimationPlayer>(p.copy.get());
  p.cube = dynamic_cast<Node3D*>(p.copy->find_child("Cube", true));
  return p;
}

}  // namespace

TEST(GltfSamplers, EveryModeGivesTheValuesGltfDefines) {
  pwtest::TempDir dir("interp");
  Doc d = interp_doc();
  ASSERT_TRUE(d.write_gltf(dir.str() + "/cube.gltf"));
  ASSERT_TRUE(d.write_glb(dir.str() + "/cube.glb"));
  ASSERT_TRUE(d.write_gltf(dir.str() + "/split.gltf", "split.bin"));
  struct Case {
    const char* clip;
    float t;
    float x;      // translation x
    float angle;  // rotation about y, degrees (negative: not checked)
    float scale;  // uniform scale (negative: not checked)
  };
  const Case cases[] = {
      {"Steps", 0.0f, 0.0f, 0.0f, -1},     {"Steps", 0.25f, 0.0f, 0.0f, -1},    {"Steps", 0.999f, 0.0f, 0.0f, -1},
      {"Steps", 1.0f, 2.0f, 90.0f, -1},    {"Lines", 0.25f, 0.5f, 45.0f, 1.5f}, {"Lines", 0.5f, 1.0f, 90.0f, 2.0f},
      {"Lines", 1.0f, 2.0f, 180.0f, 3.0f}, {"Curves", 0.25f, 1.4375f, -1, -1},  {"Curves", 0.5f, 2.0f, -1, 1.15625f},
      {"Curves", 1.0f, 2.0f, -1, 1.5f},    {"Curves", 2.0f, 2.0f, -1, 2.0f},
  };
  for (const char* file : {"cube.gltf", "cube.glb", "split.gltf"}) {
    SCOPED_TRACE(file);
    Posed p = pose(dir.str() + "/" + file);
    ASSERT_TRUE(p.scene && p.player && p.cube);
    EXPECT_NEAR(p.player->get_animation("Curves")->length, 2.0, 1e-6);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.clip) + " at " + std::to_string(c.t));
      p.player->play(c.clip, 0.0);
      p.player->seek(c.t);
      EXPECT_NEAR(p.cube->position.x, c.x, 1e-4);
      if (c.angle >= 0) {
        // Rotation about y by `angle`: w = cos(a/2), y = sin(a/2); slerp keeps the 45 degree midpoint exact.
        glm::quat q = p.cube->quat;
        if (q.w < 0) q = -q;
        EXPECT_NEAR(q.w, std::cos(glm::radians(c.angle) / 2), 1e-4);
        EXPECT_NEAR(q.y, std::sin(glm::radians(c.angle) / 2), 1e-4);
      }
      if (c.scale >= 0) EXPECT_NEAR(p.cube->scale.y, c.scale, 1e-4);
    }
  }
}

TEST(GltfSamplers, HermiteAndSlerpDirectly) {
  // Two keys 0 -> 2 over one second with out-tangent 8 on the first: h10(0.25) * 8 + h01(0.25) * 2 = 1.4375.
  std::vector<float> t = {0, 1};
  std::vector<glm::vec3> cubic = {{0, 0, 0}, {0, 0, 0}, {8, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 0, 0}};
  EXPECT_NEAR(sample_track(t, cubic, Interp::CUBIC, 0.25f).x, 1.4375f, 1e-6);
  EXPECT_NEAR(sample_track(t, cubic, Interp::CUBIC, -1.0f).x, 0.0f, 1e-6);  // clamped to the first key
  EXPECT_NEAR(sample_track(t, cubic, Interp::CUBIC, 5.0f).x, 2.0f, 1e-6);   // and to the last
  std::vector<glm::vec3> two = {{0, 0, 0}, {2, 0, 0}};
  EXPECT_NEAR(sample_track(t, two, Interp::STEP, 0.25f).x, 0.0f, 1e-6);
  EXPECT_NEAR(sample_track(t, two, Interp::LINEAR, 0.25f).x, 0.5f, 1e-6);
  // A wide turn (120 degrees about z): the quarter point lies at 30 degrees on the arc.
  std::vector<glm::quat> q = {glm::angleAxis(0.0f, glm::vec3(0, 0, 1)),
                              glm::angleAxis(glm::radians(120.0f), glm::vec3(0, 0, 1))};
  glm::quat m = sample_track(t, q, Interp::LINEAR, 0.25f);
  EXPECT_NEAR(glm::degrees(glm::angle(m)), 30.0f, 1e-3);
}

TEST(GltfClips, UnnamedAndRepeatedClipsGetReachableNames) {
  struct Case {
    std::vector<std::string> given, want;
  };
  const Case cases[] = {
      {{"", "Walk", "", "Walk"}, {"animation_0", "Walk", "animation_2", "Walk_2"}},
      {{"Walk", "Walk", "Walk"}, {"Walk", "Walk_2", "Walk_3"}},
      // A name the file itself uses is never taken by a renamed clip.
      {{"Walk", "Walk", "Walk_2"}, {"Walk", "Walk_3", "Walk_2"}},
      {{"", "animation_0"}, {"animation_0_2", "animation_0"}},
      {{"Idle", "Run"}, {"Idle", "Run"}},
  };
  for (auto& c : cases) EXPECT_EQ(reachable_clip_names(c.given), c.want);

  // Through the loader, and playable: one unnamed clip per joint, as some exporters write them.
  pwtest::TempDir dir("names");
  Doc d;
  int mesh = d.cube();
  int a = d.add("nodes", {{"name", "A"}, {"mesh", mesh}});
  int b = d.add("nodes", {{"mesh", mesh}});  // unnamed node
  d.roots({a, b});
  d.animation("", {{a, "translation", "LINEAR", {0, 1}, {0, 0, 0, 1, 0, 0}}});
  d.animation("", {{b, "translation", "LINEAR", {0, 2}, {0, 0, 0, 0, 4, 0}}});
  d.animation("Walk", {{a, "scale", "STEP", {0, 1}, {1, 1, 1, 2, 2, 2}}});
  d.animation("Walk", {{a, "scale", "LINEAR", {0, 1}, {1, 1, 1, 2, 2, 2}}});
  std::string path = dir.str() + "/perjoint.glb";
  ASSERT_TRUE(d.write_glb(path));
  auto sc = ModelScene::load(path);
  ASSERT_TRUE(sc);
  std::vector<std::string> names;
  for (auto& c : sc->clips->clips) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"animation_0", "animation_1", "Walk", "Walk_2"}));
  auto copy = sc->instantiate();
  auto* player = find_type<AnimationPlayer>(copy.get());
  ASSERT_TRUE(player);
  player->play("animation_1", 0.0);
  player->seek(1.0);
  // The unnamed node's track follows it under the importer's name for it.
  auto* nb = dynamic_cast<Node3D*>(copy->find_child("nodes[1]", true));
  ASSERT_TRUE(nb);
  EXPECT_NEAR(nb->position.y, 2.0f, 1e-4);

  // Merging is off unless asked for; asked for, the two per-joint clips become one and "Walk" (same node) stays two.
  ModelLoadOptions opt;
  opt.merge_split_clips = true;
  auto merged = ModelScene::load(path, opt);
  ASSERT_TRUE(merged);
  names.clear();
  for (auto& c : merged->clips->clips) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"animation_0", "Walk", "Walk_2"}));
  EXPECT_EQ(merged->clips->clips[0].tracks.size(), 2u);
  EXPECT_NEAR(merged->clips->clips[0].length, 2.0, 1e-6);
}

namespace {

std::vector<uint8_t> png_2x2() {
  // Red, green / blue, half-transparent white.
  const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  std::vector<uint8_t> out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int n) {
        auto* o = static_cast<std::vector<uint8_t>*>(ctx);
        o->insert(o->end(), (uint8_t*)data, (uint8_t*)data + n);
      },
      &out, 2, 2, 4, px, 8);
  return out;
}

// A textured quad; the image embedded in the buffer (glb), or referenced by `uri`.
Doc textured_quad(const std::string& uri, const std::string& alpha_mode = "OPAQUE") {
  Doc d;
  nlohmann::json img;
  if (uri.empty()) {
    auto png = png_2x2();
    img = {{"bufferView", d.view(png.data(), png.size())}, {"mimeType", "image/png"}};
  } else {
    img = {{"uri", uri}};
  }
  d.add("images", img);
  d.add("samplers", {{"wrapS", 33071}, {"wrapT", 33071}, {"magFilter", 9728}});
  d.add("textures", {{"source", 0}, {"sampler", 0}});
  nlohmann::json mat = {
      {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}, {"baseColorFactor", {1, 1, 1, 1}}}},
      {"alphaMode", alpha_mode}};
  if (alpha_mode == "MASK") mat["alphaCutoff"] = 0.3;
  d.add("materials", mat);
  int mesh = d.quad(0);
  d.add("nodes", {{"name", "Quad"}, {"mesh", mesh}});
  d.roots({0});
  return d;
}

StandardMaterialPtr first_material(const ModelScene& sc) {
  for (auto& it : sc.items)
    if (it.mesh) return std::dynamic_pointer_cast<StandardMaterial>(it.mesh->surfaces[0].material);
  return nullptr;
}

}  // namespace

TEST(GltfTextures, EmbeddedAndExternalImagesAreLoadedAndShared) {
  pwtest::TempDir dir("tex");
  ASSERT_TRUE(textured_quad("").write_glb(dir.str() + "/embedded.glb"));
  auto png = png_2x2();
  pwtest::fs::create_directories(dir.path / "maps");
  std::ofstream(dir.str() + "/maps/checker 1.png", std::ios::binary).write((const char*)png.data(), png.size());
  ASSERT_TRUE(textured_quad("maps/checker%201.png", "MASK").write_gltf(dir.str() + "/external.gltf", "quad.bin"));

  auto a = ModelScene::load(dir.str() + "/embedded.glb");
  auto b = ModelScene::load(dir.str() + "/external.gltf");
  ASSERT_TRUE(a && b);
  auto ma = first_material(*a), mb = first_material(*b);
  ASSERT_TRUE(ma && mb);
  ASSERT_TRUE(ma->albedo_texture && mb->albedo_texture);
  EXPECT_EQ(ma->albedo_texture->width, 2);
  EXPECT_EQ(ma->albedo_texture->height, 2);
  // Rows top to bottom as stored, pixels untouched (sRGB).
  EXPECT_EQ(std::vector<uint8_t>(ma->albedo_texture->rgba.begin(), ma->albedo_texture->rgba.begin() + 4),
            (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(ma->albedo_texture->rgba[15], 128);
  EXPECT_FALSE(ma->albedo_texture->repeat);  // the sampler clamps
  EXPECT_FALSE(ma->albedo_texture->filter);  // and magnifies to the nearest texel
  // One picture, one texture, whichever file holds it.
  EXPECT_EQ(ma->albedo_texture.get(), mb->albedo_texture.get());
  EXPECT_EQ(mb->transparency, StandardMaterial::Transparency::ALPHA_SCISSOR);
  EXPECT_NEAR(mb->alpha_scissor_threshold, 0.3f, 1e-6);
  ASSERT_EQ(a->textures.size(), 1u);
  EXPECT_TRUE(a->warnings.empty());
  // Texture coordinates as the file has them (v down from the image's top).
  for (auto& it : a->items)
    if (it.mesh) EXPECT_NEAR(it.mesh->surfaces[0].uvs[0].y, 1.0f, 1e-6);
}

TEST(GltfTextures, MissingOrEscapingImagesLeaveTheColourAndWarn) {
  pwtest::TempDir dir("texbad");
  pwtest::fs::create_directories(dir.path / "pack");
  auto png = png_2x2();
  std::ofstream(dir.str() + "/secret.png", std::ios::binary).write((const char*)png.data(), png.size());
  for (const char* uri : {"nothere.png", "../secret.png", "/etc/passwd", "file:///etc/passwd", "http://x/y.png"}) {
    SCOPED_TRACE(uri);
    std::string path = dir.str() + "/pack/quad.gltf";
    ASSERT_TRUE(textured_quad(uri).write_gltf(path));
    auto sc = ModelScene::load(path);
    ASSERT_TRUE(sc) << "a bad texture must not lose the model";
    auto m = first_material(*sc);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->albedo_texture);
    ASSERT_EQ(sc->warnings.size(), 1u);
    EXPECT_NE(sc->warnings[0].find("texture"), std::string::npos);
  }
}

TEST(GltfTextures, APictureClaimingHugeSidesIsRefusedUndecoded) {
  // A PNG header saying 100000 x 100000: a few bytes that would ask for 40 GB.
  std::vector<uint8_t> png = png_2x2();
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) png[at + i] = (uint8_t)(v >> (24 - 8 * i));
  };
  put32(16, 100000), put32(20, 100000);
  EXPECT_FALSE(Texture2D::decode_shared(png.data(), png.size(), true));
  EXPECT_TRUE(Texture2D::decode_shared(png_2x2().data(), png_2x2().size(), true));
}

TEST(GltfUris, OnlyFilesBesideTheModel) {
  struct Case {
    const char* uri;
    const char* want;  // nullptr: refused
  };
  const Case cases[] = {
      {"a.png", "/p/m/a.png"}, {"tex/a%20b.png", "/p/m/tex/a b.png"}, {"tex\\a.png", "/p/m/tex/a.png"},
      {"../a.png", nullptr},   {"tex/../../a.png", nullptr},          {"/abs.png", nullptr},
      {"C:/x.png", nullptr},   {"http://host/a.png", nullptr},        {"%2e%2e/a.png", nullptr},
      {"", nullptr},
  };
  for (auto& c : cases) {
    std::string out;
    bool ok = gltf::resolve_beside("/p/m/model.gltf", c.uri, &out);
    EXPECT_EQ(ok, c.want != nullptr) << c.uri;
    if (ok && c.want) EXPECT_EQ(out, c.want) << c.uri;
  }
}

TEST(GltfSamplers, DamagedChannelsAreSkippedNotReadPast) {
  pwtest::TempDir dir("damaged");
  Doc d = interp_doc();
  // Curves' translation output claims more keys than its view holds; Steps' translation input points nowhere;
  // Lines' rotation has one value for two times.
  int curves_out = d.g["animations"][2]["samplers"][0]["output"];
  d.g["accessors"][curves_out]["count"] = 5000;
  d.g["animations"][0]["samplers"][0]["input"] = 999;
  int lines_rot_out = d.g["animations"][1]["samplers"][1]["output"];
  d.g["accessors"][lines_rot_out]["count"] = 1;
  std::string path = dir.str() + "/damaged.gltf";
  ASSERT_TRUE(d.write_gltf(path));
  gltf::Clips gc;
  std::string err;
  ASSERT_TRUE(gltf::read_clips(path, &gc, &err)) << err;
  ASSERT_EQ(gc.clips.size(), 3u);
  auto& steps = gc.clips[0].tracks.at(0);
  EXPECT_TRUE(steps.pos_times.empty());
  EXPECT_EQ(steps.rot_values.size(), 2u);
  auto& lines = gc.clips[1].tracks.at(0);
  EXPECT_TRUE(lines.rot_times.empty());
  EXPECT_EQ(lines.pos_values.size(), 2u);
  auto& curves = gc.clips[2].tracks.at(0);
  EXPECT_TRUE(curves.pos_times.empty());
  EXPECT_EQ(curves.scale_values.size(), 6u);
  EXPECT_EQ(gc.nodes[2], (std::vector<int>{0}));
  EXPECT_EQ(curves.target, "Cube");

  // Offsets and strides that would reach anywhere, and fields of the wrong type: skipped or refused, never
  // followed.
  struct Twist {
    const char* what;
    std::function<void(nlohmann::json&)> apply;
    bool reads;  // the file still reads (the bad channel dropped)
  };
  int lines_in = d.g["animations"][1]["samplers"][0]["input"];
  int view_of_in = d.g["accessors"][lines_in]["bufferView"];
  const Twist twists[] = {
      {"huge stride", [&](nlohmann::json& g) { g["bufferViews"][view_of_in]["byteStride"] = (uint64_t)1 << 62; }, true},
      {"negative offset", [&](nlohmann::json& g) { g["accessors"][lines_in]["byteOffset"] = -4; }, true},
      {"offset past the view", [&](nlohmann::json& g) { g["accessors"][lines_in]["byteOffset"] = 1 << 30; }, true},
      {"count as text", [&](nlohmann::json& g) { g["accessors"][lines_in]["count"] = "two"; }, true},
      {"name as a number", [&](nlohmann::json& g) { g["nodes"][0]["name"] = 7; }, false},
      {"node as text", [&](nlohmann::json& g) { g["animations"][1]["channels"][0]["target"]["node"] = "x"; }, false},
  };
  for (auto& tw : twists) {
    SCOPED_TRACE(tw.what);
    Doc t = interp_doc();
    tw.apply(t.g);
    std::string tp = dir.str() + "/twist.gltf";
    ASSERT_TRUE(t.write_gltf(tp));
    gltf::Clips tc;
    bool ok = gltf::read_clips(tp, &tc, &err);
    EXPECT_EQ(ok, tw.reads) << err;
    if (ok) EXPECT_TRUE(tc.clips.at(1).tracks.at(0).pos_times.empty());
    std::string lerr;
    ModelScene::load(tp, &lerr);  // whatever the importer makes of it, no crash
  }

  // A buffer that is not there fails the read with a reason, and the whole model load does not crash.
  d.write_gltf(dir.str() + "/nobin.gltf", "nobin.bin");
  pwtest::fs::remove(dir.path / "nobin.bin");
  EXPECT_FALSE(gltf::read_clips(dir.str() + "/nobin.gltf", &gc, &err));
  EXPECT_NE(err.find("buffer"), std::string::npos);
  std::string lerr;
  EXPECT_FALSE(ModelScene::load(dir.str() + "/nobin.gltf", &lerr));
}

TEST(GltfSkins, TwoSkinsOnOneRigPoseTheirOwnJoints) {
  // Legs (y 0..1) skinned to [root, tip] with top vertices on tip; a hat (y 1..2) skinned to [tip] alone, so
  // joint 0 means a different bone in each skin. One clip turns tip a quarter about z.
  pwtest::TempDir dir("twoskin");
  Doc d;
  auto box = [&](float y0, float y1, bool top_on_second) {
    std::vector<float> pos;
    std::vector<uint8_t> joints;
    std::vector<float> weights;
    for (int i = 0; i < 8; i++) {
      pos.insert(pos.end(), {i & 1 ? 0.5f : -0.5f, i & 2 ? y1 : y0, i & 4 ? 0.5f : -0.5f});
      joints.insert(joints.end(), {(uint8_t)(top_on_second && (i & 2) ? 1 : 0), 0, 0, 0});
      weights.insert(weights.end(), {1, 0, 0, 0});
    }
    int pa = d.accessor(pos, "VEC3", 3, {{"min", {-0.5, y0, -0.5}}, {"max", {0.5, y1, 0.5}}});
    d.g["accessors"].push_back({{"bufferView", d.view(joints.data(), joints.size())},
                                {"componentType", 5121},
                                {"count", 8},
                                {"type", "VEC4"}});
    int ja = (int)d.g["accessors"].size() - 1;
    int wa = d.accessor(weights, "VEC4", 4);
    int ia = d.indices(
        {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3});
    return d.add(
        "meshes",
        {{"primitives", {{{"attributes", {{"POSITION", pa}, {"JOINTS_0", ja}, {"WEIGHTS_0", wa}}}, {"indices", ia}}}}});
  };
  int legs = box(0.0f, 1.0f, true), hat = box(1.0f, 2.0f, false);
  int n_legs = d.add("nodes", {{"name", "Legs"}, {"mesh", legs}, {"skin", 0}});
  int n_hat = d.add("nodes", {{"name", "Hat"}, {"mesh", hat}, {"skin", 1}});
  int tip = d.add("nodes", {{"name", "tip"}, {"translation", {0, 1, 0}}});
  int root = d.add("nodes", {{"name", "root"}, {"children", {tip}}});
  int arm = d.add("nodes", {{"name", "Armature"}, {"children", {n_legs, n_hat, root}}});
  d.roots({arm});
  std::vector<float> ibm2 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                             1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
  std::vector<float> ibm1(ibm2.begin() + 16, ibm2.end());
  d.add("skins", {{"joints", {root, tip}}, {"inverseBindMatrices", d.accessor(ibm2, "MAT4", 16)}});
  d.add("skins", {{"joints", {tip}}, {"inverseBindMatrices", d.accessor(ibm1, "MAT4", 16)}});
  const float h = 0.7071068f;
  d.animation("Tilt", {{tip, "rotation", "LINEAR", {0, 1}, {0, 0, 0, 1, 0, 0, h, h}}});
  std::string path = dir.str() + "/twoskin.glb";
  ASSERT_TRUE(d.write_glb(path));

  auto sc = ModelScene::load(path);
  ASSERT_TRUE(sc);
  auto copy = sc->instantiate();
  std::vector<MeshInstance3D*> mis;
  auto walk = [&](auto&& self, Node* n) -> void {
    if (auto* m = dynamic_cast<MeshInstance3D*>(n)) mis.push_back(m);
    for (auto& c : n->children()) self(self, c.get());
  };
  walk(walk, copy.get());
  ASSERT_EQ(mis.size(), 2u);
  ASSERT_TRUE(mis[0]->is_skinned() && mis[1]->is_skinned());
  EXPECT_EQ(mis[0]->skeleton.get(), mis[1]->skeleton.get());
  auto* player = find_type<AnimationPlayer>(copy.get());
  ASSERT_TRUE(player);
  player->play("Tilt", 0.0);
  player->seek(1.0);
  // Both a legs top vertex and a hat top vertex follow tip: (0.5, y) about (0, 1) turns to (1 - y, 0.5) + (0, 1).
  struct Probe {
    MeshInstance3D* mi;
    glm::vec4 v;
    glm::vec3 want;
  };
  for (auto& pr : {Probe{mis[0], {0.5f, 1.0f, 0.5f, 1}, {0.0f, 1.5f, 0.5f}},
                   Probe{mis[1], {0.5f, 2.0f, 0.5f, 1}, {-1.0f, 1.5f, 0.5f}}}) {
    const Surface& s = pr.mi->mesh->surfaces[0];
    int vi = -1;
    for (size_t i = 0; i < s.positions.size(); i++)
      if (glm::length(s.positions[i] - glm::vec3(pr.v)) < 1e-5f) vi = (int)i;
    ASSERT_GE(vi, 0);
    glm::vec4 out = pr.mi->joint_matrices()[s.joints[vi][0]] * pr.v;
    EXPECT_NEAR(out.x, pr.want.x, 1e-4) << pr.mi->name();
    EXPECT_NEAR(out.y, pr.want.y, 1e-4) << pr.mi->name();
  }
}
