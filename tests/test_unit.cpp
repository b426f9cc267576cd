// Unit bodies: set-up from a look, action playback with the lock, turning, health bar, head point, death fade.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/files.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "game/view/unit.h"
#include "gltf_writer.h"
#include "test_support.h"

using namespace pw;

namespace {

// Checks Unit against a small skinned model that is written to disk before the first test. A
// global environment points the resource root at that temporary folder and swaps the kit's look
// object for one that records blob shadows. The fixture gives every test its own scene tree, and
// spawn() puts a unit into it and dresses it from a look. Time moves either by calling unit
// methods with DT or by stepping the tree. The shadow record outlives single tests, so a test that
// counts entries must clear it first.
constexpr double DT = 1.0 / 60.0;

// Notes the arguments and then forwards to the base class, so units still get their ordinary
// shadow while a test can read who asked for one and how wide it was.
struct ShadowLog : LookKit {
  std::vector<std::pair<Node3D*, float>> calls;
  Node3D* blob_shadow(Node3D* on, float radius) override {
    calls.push_back({on, radius});
    return LookKit::blob_shadow(on, radius);
  }
};

// "orc_grunt" (mon/Blob_Orc) gets a skinned fixture with the blob clips; every other model is missing and
// becomes a placeholder without clips.
class UnitEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    dir = std::make_unique<pwtest::TempDir>("unit");
    files::set_data_override("");
    files::set_resource_root(dir->str());
    gltf_writer::Spec s;
    s.boxes = {{0.0f, 2.0f}};
    s.skinned = true;
    // The lengths matter to tests below: the 0.5 s walk sets the position limit in the looping
    // test, and the 1.2 s death clip matches the time passed to die_fx.
    s.clips = {{"Walk", 0.5f}, {"Idle", 1.0f}, {"Bite_Front", 0.8f}, {"Death", 1.2f}};
    pwtest::fs::create_directories(dir->path / "assets/q/mon");
    ASSERT_TRUE(gltf_writer::write((dir->path / "assets/q/mon/Blob_Orc.gltf").string(), s));
    auto log = std::make_unique<ShadowLog>();
    // The raw pointer is taken before the move, since the kit owns the object afterwards. It stays
    // usable as long as the kit keeps this look.
    shadows = log.get();
    Kit::get().look = std::move(log);
  }
  void TearDown() override { dir.reset(); }
  std::unique_ptr<pwtest::TempDir> dir;
  static ShadowLog* shadows;
};
ShadowLog* UnitEnv::shadows = nullptr;
// The variable exists so that registration runs during static initialisation, before the test
// runner starts. GoogleTest takes ownership of the environment.
const auto* env = ::testing::AddGlobalTestEnvironment(new UnitEnv);

class UnitTest : public ::testing::Test {
 protected:
  // The tree owns the unit, so the returned pointer is good until the unit is freed or the test's
  // tree goes away.
  Unit* spawn(const std::string& look, double mul = 1.0) {
    auto* u = tree.root()->make_child<Unit>();
    u->setup_body(look, mul);
    return u;
  }
  SceneTree tree;
};

}  // namespace

TEST_F(UnitTest, SetupBodyScalesStartsWalkAndLoopsTheLoopingClips) {
  Unit* u = spawn("orc_grunt", 1.5);
  EXPECT_DOUBLE_EQ(u->height, 1.5);
  EXPECT_DOUBLE_EQ(u->hover, 0.0);
  ASSERT_TRUE(u->body && u->anim);
  EXPECT_EQ(u->body->parent(), u);
  // Measures the built model itself, so a height field that is right while the body is scaled
  // wrongly still fails.
  EXPECT_NEAR(tree_aabb(u).end().y, 1.5f, 1e-5);
  EXPECT_EQ(u->cur_anim, "Walk");
  EXPECT_EQ(u->anim->current_animation(), "Walk");
  EXPECT_TRUE(u->anim->is_looping("Walk"));
  EXPECT_TRUE(u->anim->is_looping("Idle"));
  EXPECT_FALSE(u->anim->is_looping("Bite_Front"));
  EXPECT_FALSE(u->anim->is_looping("Death"));
  EXPECT_EQ(u->anims.at("attack"), "Bite_Front");
}

TEST_F(UnitTest, PlayIgnoresRepeatsAndFallsBackToIdle) {
  Unit* u = spawn("orc_grunt");
  // The start counter tells a restarted clip from one that simply kept running; the clip name
  // alone would look the same in both cases.
  uint64_t starts = u->anim->start_count();
  u->play("walk", false, 3.0);  // same clip, another speed: nothing changes
  EXPECT_EQ(u->anim->start_count(), starts);
  u->anim->advance(0.1);
  EXPECT_NEAR(u->anim->current_animation_position(), 0.1, 1e-9);

  u->play("attack2");  // not in the blob map: idle
  EXPECT_EQ(u->cur_anim, "Idle");
  starts = u->anim->start_count();
  u->play("attack2");
  EXPECT_EQ(u->anim->start_count(), starts);
  u->play("attack2", true);  // forced: idle restarts
  EXPECT_EQ(u->anim->start_count(), starts + 1);
  EXPECT_EQ(u->cur_anim, "Idle");

  // A look without any clip plays nothing and keeps cur_anim empty, yet the lock is still set.
  Unit* ghost = spawn("wisp");
  ghost->act("attack", 0.4);
  EXPECT_EQ(ghost->cur_anim, "");
  EXPECT_DOUBLE_EQ(ghost->_lock_t, 0.4);
}

// The frame that uses up the lock still keeps the action's clip, and the next call is the first
// that may change it. The test counts frames relative to that moment, not from a fixed number,
// because repeated subtraction of 1/60 from 0.5 may not reach zero exactly on frame 30.
TEST_F(UnitTest, LockedActionFinishesAndIdleStartsOneFrameAfterTheLockRunsOut) {
  Unit* u = spawn("orc_grunt");
  u->act("attack", 0.5);
  EXPECT_EQ(u->cur_anim, "Bite_Front");
  uint64_t starts = u->anim->start_count();
  // A local copy of the lock, reduced by the same DT, predicts the frame on which the unit's own
  // lock ends.
  double lock = 0.5;
  int ran_out = 0, idle_at = 0;
  for (int frame = 1; frame <= 60 && !idle_at; frame++) {
    bool locked = lock > 0.0;
    u->loop_anim("idle", DT);
    if (locked) {
      lock -= DT;
      if (lock <= 0.0 && !ran_out) ran_out = frame;
      EXPECT_EQ(u->cur_anim, "Bite_Front") << "frame " << frame;
    } else if (u->cur_anim == "Idle") {
      idle_at = frame;
    }
  }
  ASSERT_GT(ran_out, 0);
  EXPECT_EQ(idle_at, ran_out + 1);
  // One further start in total: idle began once, and the attack was not restarted while locked.
  EXPECT_EQ(u->anim->start_count(), starts + 1);
}

TEST_F(UnitTest, LoopAnimEveryFrameKeepsOneClipRunning) {
  Unit* u = spawn("orc_grunt");
  uint64_t starts = u->anim->start_count();
  double max_pos = 0.0;
  // 300 frames are 5 s, enough for the 0.5 s walk to go round about ten times.
  for (int i = 0; i < 300; i++) {
    u->loop_anim("walk", DT);
    tree.step();
    max_pos = std::max(max_pos, u->anim->current_animation_position());
  }
  EXPECT_EQ(u->anim->start_count(), starts);
  EXPECT_TRUE(u->anim->is_playing());
  EXPECT_EQ(u->cur_anim, "Walk");
  EXPECT_GT(max_pos, 0.45);  // it went round, many times, without a restart
}

TEST_F(UnitTest, FaceTurnsTheBodyAShareOfTheShortWay) {
  Unit* u = spawn("orc_grunt");
  u->body->rotation.y = 3.0f;
  u->face(Vec3(0, 5, 0));
  // A purely vertical direction and one about 0.007 long on the ground are both too short to give
  // a heading, so the yaw stays at 3.0.
  u->face(Vec3(0.005f, 0, 0.005f));
  EXPECT_FLOAT_EQ(u->body->rotation.y, 3.0f);
  u->face(Vec3(std::sin(-3.0f), 0, std::cos(-3.0f)));
  // From 3.0 to -3.0 the short way is 0.283 rad across pi, not 6 rad back through zero. One call
  // covers 35% of it, about 0.099, and lands near 3.099.
  double gap = 2.0 * M_PI - 6.0;  // through pi
  EXPECT_NEAR(u->body->rotation.y, 3.0 + 0.35 * gap, 1e-5);
  for (int i = 0; i < 60; i++) u->face(Vec3(std::sin(-3.0f), 0, std::cos(-3.0f)));
  // After 60 more calls 0.65^60 of the gap is left, practically nothing. The remainder is needed
  // because the yaw may end at 2 pi - 3 instead of -3, which is the same heading.
  EXPECT_NEAR(std::remainder(u->body->rotation.y - (-3.0), 2.0 * M_PI), 0.0, 1e-4);
  EXPECT_EQ(u->rotation, Vec3(0.0f));  // the unit node itself keeps its orientation

  Unit bare;
  bare.face(Vec3(1, 0, 0));  // no body yet: nothing happens
  EXPECT_EQ(bare.body, nullptr);
}

TEST_F(UnitTest, BarFillIsClampedAndMaterialsAreShared) {
  Unit* u = spawn("orc_grunt");
  u->set_bar(0.5, Color(1, 0, 0, 1));  // before make_bar: nothing
  EXPECT_EQ(u->bar_fg, nullptr);
  u->make_bar(0.9);
  ASSERT_TRUE(u->bar_root && u->bar_fg);
  EXPECT_TRUE(u->bar_root->has_tag("no_toon"));
  // 1.35 is the look's height of 1.0 plus 0.35; the hovering unit further down adds its hover to
  // the same sum.
  EXPECT_NEAR(u->bar_root->position.y, 1.35f, 1e-6);
  EXPECT_FLOAT_EQ(u->bar_fg->scale.x, 1.0f);
  // Half the width of 0.9 to the left. With the quad's left edge at its own origin, scaling x
  // empties the bar from the right while the left end stays put.
  EXPECT_NEAR(u->bar_fg->position.x, -0.45f, 1e-6);
  EXPECT_NEAR(u->bar_fg->get_aabb().position.x, 0.0f, 1e-6);  // left edge at its own origin
  EXPECT_FALSE(u->bar_fg->cast_shadow);
  auto* green = dynamic_cast<StandardMaterial*>(u->bar_fg->material_override.get());
  ASSERT_TRUE(green);
  EXPECT_TRUE(green->unshaded && green->no_depth_test && green->billboard_keep_scale);
  EXPECT_EQ(green->billboard, StandardMaterial::Billboard::ENABLED);
  EXPECT_EQ(green->transparency, StandardMaterial::Transparency::ALPHA);
  EXPECT_EQ(green->render_priority, 10);
  EXPECT_EQ(Unit::hex_key(green->albedo_color), "5ad04aff");

  struct Case {
    double f;
    float want;
  } cases[] = {{0.0, 0.001f}, {-2.0, 0.001f}, {0.4, 0.4f}, {1.5, 1.0f}};
  // Zero and negative fills stop at 0.001, which keeps the scale from becoming zero or mirrored;
  // fills above 1 stop at the full width.
  for (auto& c : cases) {
    u->set_bar(c.f, Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(u->bar_fg->scale.x, c.want) << c.f;
  }
  Unit* v = spawn("orc_grunt");
  v->make_bar(0.75);
  v->set_bar(0.2, "#ff0000");
  // The colour given as a value on one unit and as text on the other ends in the same material
  // object, so changing that material would recolour both bars.
  EXPECT_EQ(v->bar_fg->material_override.get(), u->bar_fg->material_override.get());
  auto* bg_u = dynamic_cast<MeshInstance3D*>(u->bar_root->child(0));
  auto* bg_v = dynamic_cast<MeshInstance3D*>(v->bar_root->child(0));
  EXPECT_EQ(bg_u->material_override.get(), bg_v->material_override.get());
  EXPECT_EQ(bg_u->material_override.get(), Unit::_bar_bg.get());
  // Same width, same quads.
  Unit* x = spawn("orc_grunt");
  x->make_bar(0.9);
  EXPECT_EQ(x->bar_fg->mesh.get(), u->bar_fg->mesh.get());
  EXPECT_NE(v->bar_fg->mesh.get(), u->bar_fg->mesh.get());
}

TEST_F(UnitTest, HoveringLookGetsAGroundShadowBarAndHeadPoint) {
  UnitEnv::shadows->calls.clear();
  Unit* bee = spawn("stingbee");  // hover 2.2, height 0.8
  ASSERT_EQ(UnitEnv::shadows->calls.size(), 1u);
  EXPECT_EQ(UnitEnv::shadows->calls[0].first, bee);
  EXPECT_NEAR(UnitEnv::shadows->calls[0].second, 0.44f, 1e-6);
  EXPECT_NEAR(bee->body->position.y, 2.2f, 1e-6);
  bee->make_bar();
  // Hover 2.2 plus height 0.8 plus 0.35.
  EXPECT_NEAR(bee->bar_root->position.y, 3.35f, 1e-5);
  bee->position = Vec3(1, 0, 2);
  Vec3 head = bee->head_pos();
  EXPECT_NEAR(head.x, 1.0f, 1e-6);
  // The head point lies 0.48 above the hover height of 2.2, within the 0.8 tall body.
  EXPECT_NEAR(head.y, 2.68f, 1e-5);
  EXPECT_NEAR(head.z, 2.0f, 1e-6);
  // Low hover (wisp 0.2) and ground figures get no shadow from the unit.
  spawn("wisp");
  spawn("orc_grunt");
  EXPECT_EQ(UnitEnv::shadows->calls.size(), 1u);
}

// Steps until the unit is freed; returns the time of its last frame and checks the shrink began on time.
static double run_death(SceneTree& tree, Unit* u, double secs, double shrink_from) {
  // Turns false once the unit is freed, which ends the loop below; the plain pointer could not
  // show that.
  Ref<Unit> r(u);
  u->make_bar();
  u->die_fx(secs);
  EXPECT_FALSE(u->bar_root->visible);
  double t = 0.0;
  while (r && t < 5.0) {
    tree.step();
    t += DT;
    // The step may just have freed the unit, so its scale must not be read.
    if (!r) break;
    // The margins of 1.5 frames before and 2.5 after leave room for the shrink to start on a whole
    // frame. Between them nothing is checked.
    if (t < shrink_from - 1.5 * DT) EXPECT_EQ(r->scale, Vec3(1.0f)) << "t=" << t;
    if (t > shrink_from + 2.5 * DT) EXPECT_NE(r->scale, Vec3(1.0f)) << "t=" << t;
  }
  return t;
}

TEST_F(UnitTest, DeathFadeWaitsForTheDeathClip) {
  Unit* u = spawn("orc_grunt");
  u->play("walk");
  // Pause holds the fade.
  u->die_fx(1.2);
  EXPECT_EQ(u->cur_anim, "Death");
  Ref<Unit> r(u);
  tree.paused = true;
  // 200 frames are about 3.3 s, well past the 1.2 s fade, so a fade that ignored the pause would
  // have freed the unit by now.
  for (int i = 0; i < 200; i++) tree.step();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->scale, Vec3(1.0f));
  tree.paused = false;
  double t = 0.0;
  while (r && t < 5.0) {
    tree.step();
    t += DT;
  }
  EXPECT_GE(t, 1.2 - 1e-9);
  EXPECT_LE(t, 1.2 + 3 * DT);

  Unit* w = spawn("orc_grunt");
  // The shrink starts at 0.72 s, 60% of 1.2, and takes the remaining 0.48 s.
  double end = run_death(tree, w, 1.2, 0.72);
  EXPECT_GE(end, 1.2 - 1e-9);
  EXPECT_LE(end, 1.2 + 3 * DT);
}

TEST_F(UnitTest, DeathFadeWithoutAClipShrinksAlmostAtOnce) {
  Unit* u = spawn("wisp");  // placeholder model: no clips
  // Without a clip to wait for, the shrink begins at 0.05 s and still takes 0.48 s, which gives
  // the end at 0.53 s.
  double end = run_death(tree, u, 1.2, 0.05);
  EXPECT_GE(end, 0.53 - 1e-9);
  EXPECT_LE(end, 0.53 + 3 * DT);
}
