// Build spots: placement, rally point, and the look of their pads: pieces, the flag and the shared materials.
#include <gtest/gtest.h>

#include "engine/scene/mesh_instance.h"
#include "game/data/db.h"
#include "game/sim/holder.h"
#include "game/sim/tower.h"
#include "game/view/spot_look.h"
#include "game/view/terrain.h"

using namespace pw;

namespace {
// Builds spots from map JSON, dresses them with SpotLook and inspects the nodes that result. The
// holder keeps the place, the rally point and the tower, while the pad hangs below it as a child
// node. A change of tower reaches the pad through SpotLook::sync, so the tests call it after each
// set_tower. Materials are compared by pointer, which shows whether spots share one object rather
// than merely look alike.
Node3D* pad_of(Holder& h) { return dynamic_cast<Node3D*>(h.find_child("Pad", false)); }
Node3D* flag_of(Holder& h) { return dynamic_cast<Node3D*>(h.find_child("Flag")); }
}  // namespace

TEST(Holder, PlaceAndRallyPoint) {
  Holder h;
  // Map point (512, 384) is the world origin. Without rx and ry the rally point falls 2 units
  // along z, which is 44.8 pixels up the map: 384 - 44.8 = 339.2.
  h.setup(json{{"id", 4}, {"x", 512}, {"y", 384}});
  SpotLook::dress(h, &Terrain::theme_named("grass"));
  EXPECT_EQ(h.hid, "4");
  EXPECT_NEAR(glm::length(h.position), 0.0f, 1e-6);
  EXPECT_NEAR(h.rally.z, 2.0f, 1e-6);
  EXPECT_NEAR(DB::world_to_px(h.rally).y, 339.2f, 1e-3);

  Holder r;
  r.setup(json{{"id", "b"}, {"x", 512}, {"y", 384}, {"rx", 600}, {"ry", 384}});
  SpotLook::dress(r, &Terrain::theme_named("grass"));
  // 88 pixels right of the centre, at 32 to a unit, is 2.75.
  EXPECT_NEAR(r.rally.x, 2.75f, 1e-6);
  EXPECT_NEAR(r.rally.z, 0.0f, 1e-6);
}

TEST(Holder, PadPiecesFlagAndTower) {
  Holder h;
  h.setup(json{{"id", 1}, {"x", 100}, {"y", 100}});
  SpotLook::dress(h, &Terrain::theme_named("grass"));
  ASSERT_NE(pad_of(h), nullptr);
  // rim, fill, ten stones, the flag
  EXPECT_EQ(pad_of(h)->child_count(), 13);
  // Children 0 and 1 are the rim and the fill, so the stones start at index 2. The first lies 1.3
  // units out at an angle of 0.2 radians.
  auto* stone0 = dynamic_cast<MeshInstance3D*>(pad_of(h)->child(2));
  ASSERT_NE(stone0, nullptr);
  EXPECT_NEAR(stone0->position.x, 1.274f, 1e-3);
  EXPECT_NEAR(stone0->position.y, 0.17f, 1e-6);
  EXPECT_NEAR(stone0->position.z, 0.258f, 1e-3);
  EXPECT_EQ(stone0->scale, Vec3(1.2f, 0.8f, 1.0f));
  ASSERT_NE(flag_of(h), nullptr);
  EXPECT_EQ(flag_of(h)->parent(), pad_of(h));
  EXPECT_EQ(flag_of(h)->position, Vec3(0.75f, 0.15f, -0.55f));

  Tower t;
  h.set_tower(&t);
  SpotLook::sync(h, pad_of(h));
  EXPECT_FALSE(flag_of(h)->visible);
  EXPECT_EQ(h.tower.get(), &t);
  h.set_tower(nullptr);
  SpotLook::sync(h, pad_of(h));
  EXPECT_TRUE(flag_of(h)->visible);
  EXPECT_TRUE(pad_of(h)->visible);
}

TEST(Holder, MaterialsSharedPerKeyWithOneDirtPerTheme) {
  Holder g1, g2, s;
  g1.setup(json{{"id", 1}, {"x", 0}, {"y", 0}});
  SpotLook::dress(g1, &Terrain::theme_named("grass"));
  g2.setup(json{{"id", 2}, {"x", 9}, {"y", 9}});
  SpotLook::dress(g2, &Terrain::theme_named("grass"));
  s.setup(json{{"id", 3}, {"x", 5}, {"y", 5}});
  SpotLook::dress(s, &Terrain::theme_named("snow"));
  // Child 0 gives the rim's material and child 1 the dirt's.
  auto mat = [](Holder& h, int i) { return dynamic_cast<MeshInstance3D*>(pad_of(h)->child(i))->material_override; };
  EXPECT_EQ(mat(g1, 0), mat(s, 0)) << "rim shared across themes";
  EXPECT_EQ(mat(g1, 1), mat(g2, 1));
  EXPECT_NE(mat(g1, 1), mat(s, 1)) << "each theme has its own dirt";
  auto dirt = std::static_pointer_cast<StandardMaterial>(mat(s, 1));
  EXPECT_NEAR(dirt->albedo_color.r, 0x9a / 255.0, 1e-6);
  EXPECT_FLOAT_EQ(dirt->roughness, 0.9f);
  // A theme without a pad colour gets the plain dirt.
  Theme bare = Terrain::theme_named("grass");
  bare.has_pad = false;
  Holder x;
  x.setup(json{{"id", 9}, {"x", 0}, {"y", 0}});
  SpotLook::dress(x, &bare);
  auto plain = std::static_pointer_cast<StandardMaterial>(mat(x, 1));
  EXPECT_NEAR(plain->albedo_color.g, 0.53f, 1e-6);
  // The fallback dirt is cached under a key of its own.
  EXPECT_EQ(SpotLook::_mats().count("dirt"), 1u);
}
