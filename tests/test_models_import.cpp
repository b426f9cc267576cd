// Scene pieces and model import: primitives and bounds, skinned clips, the animation player, copies.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/multimesh.h"
#include "gltf_writer.h"
#include "test_support.h"

using namespace pw;

namespace {

void expect_box(const Aabb& b, glm::vec3 lo, glm::vec3 hi, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(b.empty);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(b.position[i], lo[i], 1e-4);
    EXPECT_NEAR(b.end()[i], hi[i], 1e-4);
  }
}

template <class T>
T* find_type(Node* n) {
  if (auto* t = dynamic_cast<T*>(n)) return t;
  return n->find_child_of_type<T>(true);
}

std::string write_fixture(const pwtest::TempDir& dir, const std::string& name, const gltf_writer::Spec& s) {
  std::string p = dir.str() + "/" + name;
  EXPECT_TRUE(gltf_writer::write(p, s));
  return p;
}

gltf_writer::Spec walker_spec() {
  gltf_writer::Spec s;
  s.boxes = {{0.0f, 2.0f}};
  s.skinned = true;
  s.clips = {{"Walk", 0.5f}, {"Idle", 1.0f}, {"Bite_Front", 0.8f}};
  return s;
}

}  // namespace

TEST(Primitives, SizesFollowTheirParameters) {
  struct Case {
    const char* what;
    MeshPtr mesh;
    glm::vec3 lo, hi;
  };
  Case cases[] = {
      {"box", primitives::box({1, 2, 3}), {-0.5f, -1, -1.5f}, {0.5f, 1, 1.5f}},
      {"sphere", primitives::sphere(0.5f, 2.0f), {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
      {"cone", primitives::cylinder(0.0f, 0.6f, 1.5f), {-0.6f, -0.75f, -0.6f}, {0.6f, 0.75f, 0.6f}},
      {"torus", primitives::torus(0.6f, 1.0f), {-1, -0.2f, -1}, {1, 0.2f, 1}},
      {"prism", primitives::prism({2, 1, 0.5f}), {-1, -0.5f, -0.25f}, {1, 0.5f, 0.25f}},
      {"quad shifted",
       primitives::quad({0.9f, 0.11f}, {0.45f, 0, 0.001f}),
       {0, -0.055f, 0.001f},
       {0.9f, 0.055f, 0.001f}},
      {"plane", primitives::plane({4, 2}), {-2, 0, -1}, {2, 0, 1}},
  };
  for (auto& c : cases) {
    expect_box(c.mesh->get_aabb(), c.lo, c.hi, c.what);
    auto& s = c.mesh->surfaces[0];
    EXPECT_EQ(s.normals.size(), s.positions.size()) << c.what;
    EXPECT_EQ(s.indices.size() % 3, 0u) << c.what;
    // Every triangle faces away from the centre (outward winding), except flat shapes checked by their normal.
    for (size_t i = 0; i < s.indices.size(); i += 3) {
      glm::vec3 a = s.positions[s.indices[i]], b = s.positions[s.indices[i + 1]], d = s.positions[s.indices[i + 2]];
      glm::vec3 n = glm::cross(b - a, d - a);
      if (glm::length(n) < 1e-8f) continue;
      glm::vec3 vn = s.normals[s.indices[i]] + s.normals[s.indices[i + 1]] + s.normals[s.indices[i + 2]];
      EXPECT_GT(glm::dot(n, vn), 0.0f) << c.what << " triangle " << i / 3;
    }
  }
  // The quad faces the viewer (+z), the plane faces up.
  EXPECT_NEAR(primitives::quad()->surfaces[0].normals[0].z, 1.0f, 1e-6);
  EXPECT_NEAR(primitives::plane()->surfaces[0].normals[0].y, 1.0f, 1e-6);
}

TEST(Bounds, TreeBoundsComposeAncestorsButNotTheRoot) {
  Node3D root;
  root.scale = glm::vec3(10.0f);  // left out
  auto* mid = root.make_child<Node3D>("mid");
  mid->position = {0, 1, 0};
  mid->scale = glm::vec3(2.0f);
  auto* plain = mid->make_child<Node>("plain");  // not 3D: passes through
  auto* mi = plain->add_child(std::make_unique<MeshInstance3D>("m", primitives::box({1, 1, 1})));
  mi->position = {1, 0, 0};
  expect_box(tree_aabb(&root), {1, 0, -1}, {3, 2, 1}, "nested");

  auto mm = std::make_shared<MultiMesh>();
  mm->mesh = primitives::box();
  mm->set_instance_count(2);
  mm->set_instance_transform(1, glm::translate(glm::mat4(1.0f), {5, 0, 0}));
  expect_box(mm->get_aabb(), {-0.5f, -0.5f, -0.5f}, {5.5f, 0.5f, 0.5f}, "multimesh");
}

TEST(ModelImport, SkinnedFixtureGivesClipsBonesAndRestPose) {
  pwtest::TempDir dir("import");
  auto sc = ModelScene::load(write_fixture(dir, "walker.gltf", walker_spec()));
  ASSERT_TRUE(sc);
  ASSERT_TRUE(sc->clips);
  std::map<std::string, double> lens;
  for (auto& c : sc->clips->clips) lens[c.name] = c.length;
  EXPECT_EQ(lens.size(), 3u);
  EXPECT_NEAR(lens["Walk"], 0.5, 1e-6);
  EXPECT_NEAR(lens["Idle"], 1.0, 1e-6);
  EXPECT_NEAR(lens["Bite_Front"], 0.8, 1e-6);
  EXPECT_EQ(sc->mesh_count(), 1);

  auto copy = sc->instantiate();
  auto* skel = find_type<Skeleton3D>(copy.get());
  auto* mi = find_type<MeshInstance3D>(copy.get());
  auto* player = find_type<AnimationPlayer>(copy.get());
  ASSERT_TRUE(skel && mi && player);
  EXPECT_EQ(skel->bone_count(), 2);
  EXPECT_GE(skel->find_bone("tip"), 0);
  ASSERT_TRUE(mi->is_skinned());
  expect_box(mi->get_aabb(), {-0.5f, 0, -0.5f}, {0.5f, 2, 0.5f}, "rest bounds");
  // At rest every joint matrix is the identity: the mesh is drawn as authored.
  for (auto& j : mi->joint_matrices())
    for (int c = 0; c < 4; c++)
      for (int r = 0; r < 4; r++) EXPECT_NEAR(j[c][r], c == r ? 1.0f : 0.0f, 1e-5);

  // Halfway through Walk the tip is turned a quarter about z: a top vertex (bound to "tip") moves off the axis.
  player->play("Walk");
  player->advance(0.25);
  auto& J = mi->joint_matrices();
  glm::vec4 top = J[1] * glm::vec4(0.5f, 2.0f, 0.5f, 1.0f);
  // (0.5, 1) about the tip's origin turns to (-1, 0.5), one unit up.
  EXPECT_NEAR(top.x, -1.0f, 1e-4);
  EXPECT_NEAR(top.y, 1.5f, 1e-4);
  EXPECT_NEAR(top.z, 0.5f, 1e-4);
}

TEST(ModelImport, CopiesShareDataButNotPoses) {
  pwtest::TempDir dir("copies");
  auto sc = ModelScene::load(write_fixture(dir, "walker.gltf", walker_spec()));
  ASSERT_TRUE(sc);
  auto a = sc->instantiate(), b = sc->instantiate();
  auto *ma = find_type<MeshInstance3D>(a.get()), *mb = find_type<MeshInstance3D>(b.get());
  EXPECT_EQ(ma->mesh.get(), mb->mesh.get());
  EXPECT_EQ(ma->get_active_material(0).get(), mb->get_active_material(0).get());
  EXPECT_EQ(ma->skin.get(), mb->skin.get());
  // Each copy's mesh is posed by its own skeleton.
  EXPECT_EQ(ma->skeleton.get(), find_type<Skeleton3D>(a.get()));
  EXPECT_EQ(mb->skeleton.get(), find_type<Skeleton3D>(b.get()));
  auto* pa = find_type<AnimationPlayer>(a.get());
  pa->play("Walk");
  pa->advance(0.25);
  auto* sb = find_type<Skeleton3D>(b.get());
  int tip = sb->find_bone("tip");
  sb->sync_pose();
  EXPECT_NEAR(sb->pose_rotation[tip].w, 1.0f, 1e-6);
  // Loop flags belong to each player.
  pa->set_loop("Idle", true);
  EXPECT_FALSE(find_type<AnimationPlayer>(b.get())->is_looping("Idle"));
}

TEST(ModelImport, BrokenOrMissingFilesReportAnError) {
  pwtest::TempDir dir("broken");
  std::string bad = dir.str() + "/bad.gltf";
  pwtest::write_text(bad, "{ not a model");
  std::string err;
  EXPECT_FALSE(ModelScene::load(bad, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(ModelScene::load(dir.str() + "/nothing.glb", &err));

  // Indices past the vertices: the file is refused or the bad triangles are dropped, never kept.
  gltf_writer::Spec s;
  s.boxes = {{0.0f, 1.0f}};
  std::string text = gltf_writer::make(s);
  auto j = nlohmann::json::parse(text);
  pwtest::write_text(dir.str() + "/ok.gltf", text);
  auto good = ModelScene::load(dir.str() + "/ok.gltf");
  ASSERT_TRUE(good);
  // Point the index view at the float positions: the "indices" become huge garbage numbers.
  j["bufferViews"][1]["byteOffset"] = 0;
  pwtest::write_text(dir.str() + "/garbage.gltf", j.dump());
  auto bad2 = ModelScene::load(dir.str() + "/garbage.gltf");
  if (bad2) {
    for (auto& it : bad2->items)
      if (it.mesh)
        for (auto& surf : it.mesh->surfaces)
          for (auto i : surf.indices) EXPECT_LT(i, surf.positions.size());
  }
}

// Clip names and lengths as the .glb itself states them (the max time of each clip's key accessors).
static std::map<std::string, double> glb_clip_lengths(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  std::map<std::string, double> out;
  if (data.size() < 20) return out;
  uint32_t len;
  std::memcpy(&len, data.data() + 12, 4);
  auto j = nlohmann::json::parse(data.substr(20, len));
  for (auto& a : j["animations"]) {
    double m = 0;
    for (auto& s : a["samplers"]) m = std::max(m, j["accessors"][s["input"].get<int>()]["max"][0].get<double>());
    out[a["name"]] = m;
  }
  return out;
}

TEST(ModelImport, BlenderFiguresGiveTheirClipsByNameWithRealLengths) {
  int checked = 0;
  for (const char* group : {"mon", "chars"}) {
    pwtest::fs::path dir = pwtest::fs::path(PW_SOURCE_DIR) / "assets/q" / group;
    if (!pwtest::fs::exists(dir)) continue;
    for (auto& e : pwtest::fs::directory_iterator(dir)) {
      if (e.path().extension() != ".glb") continue;
      std::string path = e.path().string();
      SCOPED_TRACE(path);
      auto want = glb_clip_lengths(path);
      if (want.empty()) continue;
      auto sc = ModelScene::load(path);
      ASSERT_TRUE(sc);
      auto copy = sc->instantiate();
      auto* player = find_type<AnimationPlayer>(copy.get());
      ASSERT_TRUE(player);
      EXPECT_EQ(player->get_animation_list().size(), want.size());
      for (auto& [name, len] : want) {
        ASSERT_TRUE(player->has_animation(name)) << name;
        EXPECT_NEAR(player->get_animation(name)->length, len, 1e-3) << name;
      }
      auto* mi = find_type<MeshInstance3D>(copy.get());
      ASSERT_TRUE(mi && mi->is_skinned());
      // Only materials that surfaces use are carried over.
      for (auto& s : mi->mesh->surfaces) EXPECT_TRUE(s.material);
      // Drawn at rest exactly as authored.
      for (auto& j : mi->joint_matrices())
        for (int c = 0; c < 4; c++)
          for (int r = 0; r < 4; r++) EXPECT_NEAR(j[c][r], c == r ? 1.0f : 0.0f, 1e-4);
      checked++;
    }
  }
  if (!checked) GTEST_SKIP() << "no figure models built yet";
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    sc = ModelScene::load(write_fixture(dir, "walker.gltf", walker_spec()));
    ASSERT_TRUE(sc);
    copy = sc->instantiate();
    player = find_type<AnimationPlayer>(copy.get());
    skel = find_type<Skeleton3D>(copy.get());
    tip = skel->find_bone("tip");
  }
  // Angle of the tip bone about z.
  float tip_angle() const {
    skel->sync_pose();
    return glm::angle(skel->pose_rotation[tip]);
  }
  pwtest::TempDir dir{"player"};
  std::shared_ptr<ModelScene> sc;
  std::unique_ptr<Node3D> copy;
  AnimationPlayer* player = nullptr;
  Skeleton3D* skel = nullptr;
  int tip = -1;
};

TEST_F(Player, OneShotEndsAndLoopWraps) {
  std::vector<std::string> finished;
  player->animation_finished.connect([&](const std::string& n) { finished.push_back(n); });
  player->play("Bite_Front");
  for (int i = 0; i < 60; i++) player->advance(1.0 / 60);
  EXPECT_FALSE(player->is_playing());
  EXPECT_EQ(finished, std::vector<std::string>{"Bite_Front"});
  EXPECT_NEAR(player->current_animation_position(), 0.8, 1e-6);

  player->set_loop("Walk", true);
  player->play("Walk");
  for (int i = 0; i < 40; i++) player->advance(1.0 / 60);  // 0.667 s: once round and a bit
  EXPECT_TRUE(player->is_playing());
  EXPECT_NEAR(player->current_animation_position(), 40.0 / 60 - 0.5, 1e-6);
  EXPECT_EQ(finished.size(), 1u);
}

TEST_F(Player, SpeedScaleStaysAcrossPlays) {
  player->speed_scale = 2.0;
  player->play("Idle");
  player->advance(0.1);
  EXPECT_NEAR(player->current_animation_position(), 0.2, 1e-9);
  player->play("Walk", -1, 0.5);
  player->advance(0.1);
  EXPECT_NEAR(player->current_animation_position(), 0.1, 1e-9);
}

TEST_F(Player, CrossFadeBlendsFromThePreviousPose) {
  player->play("Walk");
  player->advance(0.25);  // tip at a quarter turn
  float full = tip_angle();
  EXPECT_NEAR(full, glm::half_pi<float>(), 1e-4);
  player->stop(true);
  player->play("Idle", 0.2);  // Idle starts at rest
  player->advance(0.1);       // halfway through the fade; Idle itself has turned 0.1/0.5 of a quarter
  float mid = tip_angle();
  EXPECT_GT(mid, 0.2f);
  EXPECT_LT(mid, full);
  player->advance(0.15);  // fade over: pure Idle at 0.25 s = a quarter of the way to a quarter turn... of its half
  EXPECT_NEAR(tip_angle(), glm::half_pi<float>() * 0.5f, 1e-3);
}

TEST_F(Player, WithoutPoseEvaluationTimeStillRuns) {
  AnimationPlayer::evaluate_poses = false;
  player->play("Walk");
  uint64_t v = skel->pose_version();
  player->advance(0.25);
  AnimationPlayer::evaluate_poses = true;
  EXPECT_NEAR(player->current_animation_position(), 0.25, 1e-9);
  EXPECT_EQ(skel->pose_version(), v);
  EXPECT_NEAR(skel->pose_rotation[tip].w, 1.0f, 1e-6);
}

TEST(ModelImport, FbxMadeByBlenderMatchesTheGlbItCameFrom) {
  // tests/fixtures/models/ghost.fbx is assets/q/mon/Flying_Ghost.glb exported by Blender (tools/models/fbx_fixture.py).
  auto fbx = ModelScene::load(std::string(PW_TEST_FIXTURES) + "/models/ghost.fbx");
  auto glb = ModelScene::load(std::string(PW_SOURCE_DIR) + "/assets/q/mon/Flying_Ghost.glb");
  ASSERT_TRUE(fbx);
  ASSERT_TRUE(glb);
  auto f = fbx->instantiate(), g = glb->instantiate();
  auto* fp = find_type<AnimationPlayer>(f.get());
  auto* gp = find_type<AnimationPlayer>(g.get());
  ASSERT_TRUE(fp && gp);
  // Clips by the same names ("Armature|Death" takes become "Death") and lengths.
  auto names = gp->get_animation_list();
  EXPECT_EQ(fp->get_animation_list().size(), names.size());
  for (auto& n : names) {
    ASSERT_TRUE(fp->has_animation(n)) << n;
    EXPECT_NEAR(fp->get_animation(n)->length, gp->get_animation(n)->length, 1e-3) << n;
  }
  // Same size, standing the same way up (y up, feet at the ground), skinned, drawn at rest as authored.
  Aabb fb = tree_aabb(f.get()), gb = tree_aabb(g.get());
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(fb.position[i], gb.position[i], 0.02) << i;
    EXPECT_NEAR(fb.end()[i], gb.end()[i], 0.02) << i;
  }
  auto* mi = find_type<MeshInstance3D>(f.get());
  ASSERT_TRUE(mi && mi->is_skinned());
  for (auto& j : mi->joint_matrices())
    for (int c = 0; c < 4; c++)
      for (int r = 0; r < 4; r++) EXPECT_NEAR(j[c][r], c == r ? 1.0f : 0.0f, 1e-3);
  // Mid-clip the skin moves the same way: how far each joint carries the figure's centre, largest and mean,
  // whatever order the two files list their joints in.
  auto* gm = find_type<MeshInstance3D>(g.get());
  glm::vec4 centre(gb.position + gb.size * 0.5f, 1.0f);
  auto reach = [&](AnimationPlayer* p, MeshInstance3D* m, const std::string& clip) {
    p->play(clip, 0.0);
    p->advance(0.3);
    float most = 0, sum = 0;
    const glm::mat4 to_world = m->global_transform();
    const glm::vec4 local = glm::inverse(to_world) * centre;  // the FBX mesh lies in its own z-up space
    for (auto& j : m->joint_matrices()) {
      float d = glm::distance(glm::vec3(to_world * j * local), glm::vec3(centre));
      most = std::max(most, d);
      sum += d;
    }
    return glm::vec2(most, sum / std::max<size_t>(m->joint_matrices().size(), 1));
  };
  for (auto& n : names) {
    glm::vec2 a = reach(fp, mi, n), b = reach(gp, gm, n);
    EXPECT_GT(b.x, 0.01f) << n;
    // Blender bakes the FBX takes at its own frame rate: close, not equal.
    EXPECT_NEAR(a.x, b.x, 0.2f * b.x + 0.01f) << n;
    EXPECT_NEAR(a.y, b.y, 0.2f * b.y + 0.01f) << n;
  }
}
