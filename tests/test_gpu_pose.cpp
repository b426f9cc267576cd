// Figures posed from baked clip frames: the frames agree with the pose the CPU computes, the picture drawn from
// them matches the one skinned on the CPU, one bone can be read without posing the rest, and the key search
// finds the same keys as a binary search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_tree.h"
#include "engine/kit/look_gl.h"
#include "engine/render/gl_util.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/pose_bake.h"
#include "test_support.h"
#include "test_window.h"

using namespace pw;

namespace {

template <class T>
T* find_type(Node* n, bool (*ok)(const T&) = nullptr) {
  if (auto* t = dynamic_cast<T*>(n))
    if (!ok || ok(*t)) return t;
  for (auto& c : n->children())
    if (auto* t = find_type<T>(c.get(), ok)) return t;
  return nullptr;
}

std::shared_ptr<ModelScene> load_model(const std::string& rel) {
  return ModelScene::load(std::string(PW_SOURCE_DIR) + "/assets/q/" + rel);
}

// Largest distance between where two sets of joint matrices put the mesh's vertices.
float spread(const Mesh& mesh, const std::vector<glm::mat4>& a, const std::vector<glm::mat4>& b) {
  float worst = 0.0f;
  for (const auto& s : mesh.surfaces) {
    if (s.weights.size() != s.positions.size()) continue;
    for (size_t i = 0; i < s.positions.size(); i++) {
      glm::vec4 p(s.positions[i], 1.0f), pa(0.0f), pb(0.0f);
      for (int k = 0; k < 4; k++) {
        int j = (int)s.joints[i][k];
        pa += a[j] * p * s.weights[i][k];
        pb += b[j] * p * s.weights[i][k];
      }
      worst = std::max(worst, glm::length(glm::vec3(pa - pb)));
    }
  }
  return worst;
}

struct Figure {
  std::unique_ptr<Node3D> root;
  AnimationPlayer* player = nullptr;
  Skeleton3D* skel = nullptr;
  MeshInstance3D* mesh = nullptr;
  explicit Figure(const ModelScene& m) : root(m.instantiate()) {
    player = find_type<AnimationPlayer>(root.get());
    skel = find_type<Skeleton3D>(root.get());
    mesh = find_type<MeshInstance3D>(root.get(), [](const MeshInstance3D& m) { return m.is_skinned(); });
  }
};

}  // namespace

// Every clip of a few figure models, stepped at an odd rate with speed scales, loops, one-shots and a clip played
// backwards: the baked frames blended as the shader blends them put every vertex within a hair of where the
// CPU pose puts it (a figure mid-fade is drawn from the CPU pose).
TEST(GpuPose, BakedFramesFollowTheCpuPose) {
  for (const char* path : {"chars/Warrior.glb", "mon/Big_Orc.glb", "mon/Flying_Ghost.glb", "mon/Blob_Orc.glb"}) {
    SCOPED_TRACE(path);
    auto model = load_model(path);
    ASSERT_TRUE(model);
    Figure f(*model);
    ASSERT_TRUE(f.player && f.skel && f.mesh);
    const float height = f.mesh->get_aabb().size.y;
    auto clips = f.player->get_animation_list();
    ASSERT_GE(clips.size(), 3u);
    float worst = 0.0f;
    int steps = 0;
    for (size_t c = 0; c < clips.size(); c++) {
      f.player->set_loop(clips[c], c % 2 == 0);
      f.player->speed_scale = c % 3 == 0 ? 1.0 : 0.7 + 0.2 * (double)c;
      f.player->play(clips[c], 0.0, c == 2 ? -1.0 : 1.0);
      for (int step = 0; step < 150; step++) {
        f.player->advance(1.0 / 53.0);
        const PoseBake* pb = PoseBake::for_mesh(*f.mesh);
        ASSERT_TRUE(pb) << "a figure moving only bones is baked";
        const AnimationPlayer::PoseState* ps = f.player->pose_on_demand();
        ASSERT_TRUE(ps);
        ASSERT_LT(ps->from, 0);
        std::vector<glm::mat4> gpu;
        for (int j = 0; j < pb->joints; j++) gpu.push_back(pb->joint(ps->clip, ps->t, j));
        worst = std::max(worst, spread(*f.mesh->mesh, gpu, f.mesh->joint_matrices()));
        steps++;
      }
    }
    EXPECT_LT(worst, 0.01f * height) << "over " << steps << " poses";
  }
}

// A figure whose clips move plain nodes keeps being posed on the CPU on every step.
TEST(GpuPose, NodeClipsStayOnTheCpu) {
  auto model = load_model("mon/Blob_GreenSpikyBlob.glb");
  ASSERT_TRUE(model);
  Figure f(*model);
  ASSERT_TRUE(f.player && f.mesh);
  f.player->play(f.player->get_animation_list()[0]);
  f.player->advance(0.1);
  EXPECT_EQ(f.player->pose_on_demand(), nullptr);
  EXPECT_EQ(PoseBake::for_mesh(*f.mesh), nullptr);
}

// Reading one bone answers for the recorded pose without writing the skeleton; reading them all then agrees.
TEST(GpuPose, OneBoneOnDemand) {
  auto model = load_model("chars/Warrior.glb");
  ASSERT_TRUE(model);
  Figure f(*model);
  auto clips = f.player->get_animation_list();
  f.player->play(clips[1]);
  f.player->advance(0.3);
  f.player->play(clips[2], 0.2);
  f.player->advance(0.05);  // mid-fade
  std::vector<glm::quat> before = f.skel->pose_rotation;
  uint64_t v = f.skel->pose_version();
  std::vector<glm::mat4> one;
  for (int b = 0; b < f.skel->bone_count(); b++) one.push_back(f.skel->bone_global(b));
  EXPECT_EQ(f.skel->pose_version(), v);
  EXPECT_TRUE(f.skel->pose_rotation == before) << "one bone must not pose the whole skeleton";
  const auto& all = f.skel->bone_globals();
  ASSERT_EQ(all.size(), one.size());
  bool moved = false;
  for (size_t b = 0; b < all.size(); b++) {
    for (int c = 0; c < 4; c++)
      for (int r = 0; r < 4; r++) EXPECT_NEAR(one[b][c][r], all[b][c][r], 1e-5f) << "bone " << b;
    moved |= f.skel->pose_rotation[b] != before[b];
  }
  EXPECT_TRUE(moved);
}

// Evenly spaced, uneven, repeated and two-key tracks: the key found for every time is the binary search's.
TEST(GpuPose, KeySearchMatchesBinarySearch) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<std::vector<float>> tracks = {{0.0f, 1.0f}, {0.0f, 0.0f, 0.5f, 0.5f, 1.0f}, {}, {}};
  for (int i = 0; i <= 40; i++) tracks[2].push_back(i / 24.0f);
  float t = 0.1f;
  for (int i = 0; i < 30; i++) tracks[3].push_back(t += u(rng) * (i % 7 == 0 ? 2.0f : 0.05f));
  for (const auto& ts : tracks) {
    std::vector<glm::vec3> vs;
    for (size_t i = 0; i < ts.size(); i++) vs.push_back(glm::vec3((float)i, u(rng), -u(rng)));
    for (int k = -5; k < 400; k++) {
      float q = ts.front() + (ts.back() - ts.front()) * (float)k / 390.0f;
      glm::vec3 want;
      if (q <= ts.front()) {
        want = vs.front();
      } else if (q >= ts.back()) {
        want = vs.back();
      } else {
        size_t i = std::upper_bound(ts.begin(), ts.end(), q) - ts.begin() - 1;
        float span = ts[i + 1] - ts[i];
        float fr = span > 0.0f ? (q - ts[i]) / span : 0.0f;
        want = fr > 0.0f ? glm::mix(vs[i], vs[i + 1], fr) : vs[i];
      }
      EXPECT_EQ(sample_track(ts, vs, Interp::LINEAR, q), want) << "t=" << q << " keys=" << ts.size();
    }
  }
}

namespace {

// A hidden window whose renderer runs at the given tier.
std::unique_ptr<WindowedApp> window_at(const char* tier) {
  setenv("PW_QUALITY", tier, 1);
  std::unique_ptr<WindowedApp> app(pwtest::open_hidden_window(320, 240));
  unsetenv("PW_QUALITY");
  return app;
}

// Figures of three models (one mid-fade, one slowed, one whose clips move plain nodes) in a lit, shadowed scene.
struct Scene {
  SceneTree tree;
  LookKitGL look;
  std::vector<std::shared_ptr<ModelScene>> models;
  std::vector<AnimationPlayer*> players;
  Scene() {
    look.setup_lighting(tree.root(), "day", nlohmann::json{{"shadow_dist", 20.0}});
    auto* cam = tree.root()->make_child<Camera3D>("Cam");
    cam->keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
    cam->size = 3.2f;
    cam->rotation = Vec3(glm::radians(-20.0f), 0, 0);
    cam->position = Vec3(0, 1.0f, 0) + 20.0f * Vec3(0, std::sin(glm::radians(20.0f)), std::cos(glm::radians(20.0f)));
    cam->make_current();
    auto* ground = tree.root()->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(30, 30)));
    auto gm = std::make_shared<StandardMaterial>();
    gm->albedo_color = Color(0.7f, 0.75f, 0.7f, 1.0f);
    ground->material_override = gm;
    const char* paths[] = {"chars/Warrior.glb", "mon/Big_Orc.glb", "mon/Blob_GreenSpikyBlob.glb"};
    for (int i = 0; i < 3; i++) {
      models.push_back(load_model(paths[i]));
      auto copy = models.back()->instantiate();
      copy->position = Vec3(-1.6f + 1.6f * i, 0, 0);
      copy->rotation.y = 0.6f - 0.5f * i;
      players.push_back(find_type<AnimationPlayer>(copy.get()));
      tree.root()->add_child(std::move(copy));
    }
  }
  // Poses as of `secs` into the scene's script.
  void pose(double secs) {
    for (size_t i = 0; i < players.size(); i++) {
      AnimationPlayer* p = players[i];
      auto clips = p->get_animation_list();
      p->speed_scale = i == 1 ? 0.6 : 1.0;
      p->play(clips[1 % clips.size()], 0.0);
      double first = i == 0 ? secs - 0.06 : secs;  // the first figure fades into its next clip at the end
      p->advance(first);
      if (i == 0) {
        p->play(clips[2 % clips.size()], 0.12);
        p->advance(0.06);
      }
    }
  }
};

std::vector<uint8_t> draw(WindowedApp* app, Scene& s) {
  std::vector<uint8_t> px;
  glm::ivec2 size;
  for (int i = 0; i < 2; i++) app->draw(s.tree);
  EXPECT_TRUE(app->renderer.read_pixels(px, size));
  return px;
}

// Pixels whose colour differs by more than 10/255 in a channel.
int differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int n = 0;
  for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4)
    for (int c = 0; c < 3; c++)
      if (std::abs((int)a[i + c] - (int)b[i + c]) > 10) {
        n++;
        break;
      }
  return n;
}

}  // namespace

// At either tier, the same scene drawn from baked frames and skinned on the CPU is the same picture; a picture
// a few frames of motion away is not, so the comparison would see a wrong pose.
TEST(PosedPicture, BakedMatchesCpuSkinning) {
  for (const char* tier : {"high", "low"}) {
    SCOPED_TRACE(tier);
    auto app = window_at(tier);
    if (!app) GTEST_SKIP() << "no GL context here";
    Scene s;
    for (auto& m : s.models) ASSERT_TRUE(m);
    s.pose(0.45);
    PoseBake::set_enabled(false);
    auto cpu = draw(app.get(), s);
    PoseBake::set_enabled(true);
    auto gpu = draw(app.get(), s);
    ASSERT_FALSE(cpu.empty());
    ASSERT_EQ(cpu.size(), gpu.size());
    s.pose(0.45 + 4.0 / 60.0);
    auto later = draw(app.get(), s);
    int total = (int)cpu.size() / 4;
    int off = differing(cpu, gpu), moved = differing(cpu, later);
    EXPECT_GT(moved, total / 500) << "the figures should move in four frames";
    EXPECT_LT(off, std::max(moved / 20, total / 5000)) << off << " pixels differ, " << moved << " move in four frames";
  }
}

// A second renderer on the same context (the portraits) sends baked frames of its own: the game's figures must
// still read the game's frames on the next frame, not the other renderer's.
TEST(PosedPicture, AnotherRenderersBakedFramesLeaveTheGamesFiguresAlone) {
  auto app = window_at("high");
  if (!app) GTEST_SKIP() << "no GL context here";
  Scene s;
  for (auto& m : s.models) ASSERT_TRUE(m);
  s.pose(0.45);
  auto before = draw(app.get(), s);
  ASSERT_FALSE(before.empty());

  Renderer other;
  RenderSettings rs;
  rs.shadows = false;
  ASSERT_TRUE(other.init(rs));
  {
    Node3D root("Elsewhere");
    auto* c = root.make_child<Camera3D>("Cam");
    c->position = Vec3(0, 1, 6);
    auto model = load_model("mon/Big_Bunny.glb");
    ASSERT_TRUE(model);
    auto copy = model->instantiate();
    AnimationPlayer* p = find_type<AnimationPlayer>(copy.get());
    ASSERT_NE(p, nullptr);
    auto clips = p->get_animation_list();
    p->play(clips.back(), 0.0);
    p->advance(0.3);
    root.add_child(std::move(copy));
    other.stage.camera = c;
    other.stage.plain = true;
    other.render(&root, glm::ivec2(96, 96));
  }
  EXPECT_EQ(Renderer::current(), &app->renderer);
  auto after = draw(app.get(), s);
  EXPECT_EQ(differing(before, after), 0) << "the game's figures read another renderer's frames";
  other.shutdown();
  gl::set_context_alive(true);  // the game's renderer still draws on the context
}
