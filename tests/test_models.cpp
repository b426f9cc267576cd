// Shipped models: every figure, tower, gate and scenery prop that the game makes by
// name must load, carry geometry, and (for figures) every clip its animation map
// plays. Props must also be static, within budget and stand on their pivot.
#include <gtest/gtest.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string Q = std::string(PW_SOURCE_DIR) + "/assets/q/";

// The kind selects the triangle budget, and only props go on to the stricter PropModel tests.
enum class Kind { Figure, Building, Prop };

// One row of the catalogue, used as the parameter of the tests below. Buildings and props leave
// the clip list empty, so the clip check has nothing to do for them.
struct ModelCase {
  // Path below Q without its extension. Only the pointer is kept, so it must refer to text that
  // lives for the whole run, as the string literals in all_models() do.
  const char* name;
  Kind kind;
  std::vector<std::string> clips;  // every clip the figure's animation map names
};

// Clip sets of the animation maps, exactly as the models spell them.
const std::vector<std::string> BIG = {"Walk", "Run", "Idle", "Punch", "Weapon", "Death", "HitReact"};
// Clips are matched by exact text, so HitRecieve here and RecieveHit below have to stay as they
// are; correcting the spelling would make the lookup fail.
const std::vector<std::string> BLOB = {"Walk", "Idle", "Bite_Front", "Death", "HitRecieve"};
const std::vector<std::string> FLY = {"Fast_Flying", "Flying_Idle", "Punch", "Headbutt", "Death", "HitReact"};
const std::vector<std::string> WARRIOR = {"Run", "Idle_Weapon", "Sword_Attack", "Sword_Attack2", "Death", "RecieveHit"};
const std::vector<std::string> ROGUE = {"Run",   "Attacking_Idle", "Dagger_Attack", "Dagger_Attack2",
                                        "Death", "RecieveHit"};
const std::vector<std::string> MONK = {"Run", "Idle_Attacking", "Attack", "Attack2", "Death", "RecieveHit"};
const std::vector<std::string> CLERIC = {"Run", "Idle_Weapon", "Staff_Attack", "Spell1", "Death", "RecieveHit"};
const std::vector<std::string> RANGER = {"Run", "Idle_Weapon", "Punch", "Bow_Shoot", "Bow_Draw", "Death", "RecieveHit"};
const std::vector<std::string> WIZARD = {"Run",    "Idle_Weapon", "Staff_Attack", "Spell1",
                                         "Spell2", "Death",       "RecieveHit"};

// Name the model in test output instead of dumping its bytes.
void PrintTo(const ModelCase& m, std::ostream* os) { *os << m.name; }

ModelCase fig(const char* n, const std::vector<std::string>& clips) { return {n, Kind::Figure, clips}; }
ModelCase bld(const char* n) { return {n, Kind::Building, {}}; }
ModelCase prop(const char* n) { return {n, Kind::Prop, {}}; }

// The list is built on the first call and then shared by reference. A new model needs a row here
// and a higher count in HoldsEveryModelOnce.
const std::vector<ModelCase>& all_models() {
  static const std::vector<ModelCase> models = {
      // Figures of the look table, each with its map's clips.
      fig("mon/Blob_Mushnub", BLOB),
      fig("mon/Blob_Orc", BLOB),
      fig("mon/Blob_Dog", BLOB),
      fig("mon/Big_Monkroose", BIG),
      fig("mon/Big_Bunny", BIG),
      fig("mon/Blob_Wizard", BLOB),
      fig("mon/Big_Orc", BIG),
      fig("mon/Blob_Ninja", BLOB),
      fig("mon/Big_Ninja", BIG),
      fig("mon/Big_Tribal", BIG),
      fig("mon/Blob_GreenSpikyBlob", BLOB),
      fig("mon/Blob_GreenBlob", BLOB),
      fig("mon/Blob_PinkBlob", BLOB),
      fig("mon/Big_Cactoro", BIG),
      fig("mon/Flying_Armabee", FLY),
      fig("mon/Big_Alien", BIG),
      fig("mon/Big_Dino", BIG),
      fig("mon/Big_Frog", BIG),
      fig("mon/Big_MushroomKing", BIG),
      fig("mon/Big_Yeti", BIG),
      fig("mon/Big_Fish", BIG),
      fig("mon/Flying_Hywirl", FLY),
      fig("mon/Big_Demon", BIG),
      fig("mon/Big_BlueDemon", BIG),
      fig("mon/Big_Birb", BIG),
      fig("mon/Flying_Demon", FLY),
      fig("mon/Flying_Ghost_Skull", FLY),
      fig("mon/Flying_Ghost", FLY),
      fig("mon/Flying_Goleling_Evolved", FLY),
      fig("mon/Flying_Goleling", FLY),
      fig("mon/Blob_Chicken", BLOB),
      fig("mon/Flying_Pigeon", FLY),
      fig("mon/Big_Orc_Skull", BIG),
      fig("mon/Flying_Dragon_Evolved", FLY),
      fig("chars/Rogue", ROGUE),
      fig("chars/Warrior", WARRIOR),
      fig("chars/Cleric", CLERIC),
      fig("chars/Monk", MONK),
      fig("chars/Ranger", RANGER),
      fig("chars/Wizard", WIZARD),
      // Tower models, the artillery base and the exit gate.
      bld("rts/WatchTower_FirstAge_Level1"),
      bld("rts/WatchTower_FirstAge_Level2"),
      bld("rts/WatchTower_FirstAge_Level3"),
      bld("rts/WatchTower_SecondAge_Level3"),
      bld("rts/Barracks_FirstAge_Level1"),
      bld("rts/Barracks_FirstAge_Level2"),
      bld("rts/Barracks_FirstAge_Level3"),
      bld("rts/Barracks_SecondAge_Level3"),
      bld("rts/TowerHouse_FirstAge"),
      bld("rts/Temple_SecondAge_Level1"),
      bld("rts/Temple_SecondAge_Level2"),
      bld("rts/Temple_SecondAge_Level3"),
      bld("rts/Temple_FirstAge_Level3"),
      bld("turret/Cannon_1"),
      bld("turret/Cannon_2"),
      bld("turret/Cannon_3"),
      bld("turret/Teleporter3"),
      bld("turret/Cannon_7"),
      bld("rts/Wonder_SecondAge_Level1"),
      bld("rts/WallTowers_Door_SecondAge"),
      // Scenery of the three themes.
      prop("un/CommonTree_1"),
      prop("un/CommonTree_2"),
      prop("un/CommonTree_3"),
      prop("un/PineTree_1"),
      prop("un/PineTree_2"),
      prop("un/Willow_1"),
      prop("un/BushBerries_1"),
      prop("un/Bush_1"),
      prop("un/Bush_2"),
      prop("un/Rock_1"),
      prop("un/Rock_Moss_2"),
      prop("un/Flowers"),
      prop("un/Grass_Short"),
      prop("un/Plant_1"),
      prop("nature/Flower_1_Clump"),
      prop("nature/Flower_2_Clump"),
      prop("nature/Flower_3_Clump"),
      prop("un/TreeStump"),
      prop("un/Grass"),
      prop("rts/Mountain_Group_1"),
      prop("rts/Mountain_Group_2"),
      prop("rts/Houses_FirstAge_1_Level1"),
      prop("rts/Houses_FirstAge_2_Level1"),
      prop("rts/Windmill_FirstAge"),
      prop("rts/Resource_Tree_Group"),
      prop("snow/PineTree_Snow_1"),
      prop("snow/PineTree_Snow_2"),
      prop("snow/PineTree_Snow_3"),
      prop("snow/CommonTree_Snow_1"),
      prop("snow/CommonTree_Snow_2"),
      prop("snow/BirchTree_Snow_1"),
      prop("snow/Bush_Snow_1"),
      prop("snow/Rock_Snow_1"),
      prop("snow/Rock_Snow_2"),
      prop("snow/BirchTree_Dead_Snow_1"),
      prop("un/CommonTree_Dead_Snow_1"),
      prop("un/CommonTree_Dead_Snow_3"),
      prop("rts/MountainLarge_Single"),
      prop("rts/Mountain_Single"),
      prop("nature/DeadTree_1"),
      prop("nature/DeadTree_2"),
      prop("nature/DeadTree_3"),
      prop("un/CommonTree_Dead_1"),
      prop("un/CommonTree_Dead_2"),
      prop("un/CommonTree_Dead_4"),
      prop("un/Rock_2"),
      prop("un/Rock_3"),
      prop("un/Rock_4"),
      prop("nature/DeadTree_5"),
      prop("un/WoodLog"),
  };
  return models;
}

// Returns copies in catalogue order.
std::vector<ModelCase> of_kind(Kind k) {
  std::vector<ModelCase> out;
  for (const auto& m : all_models())
    if (m.kind == k) out.push_back(m);
  return out;
}

// The game looks for the same three extensions in this order.
std::string resolve(const std::string& name) {
  // The first hit wins, so a .gltf hides an .fbx of the same name. An empty result means that none
  // of the three exists, and callers assert on that before they load anything.
  for (const char* ext : {".gltf", ".fbx", ".glb"}) {
    std::string p = Q + name + ext;
    if (fs::exists(p)) return p;
  }
  return {};
}

// Totals filled by walk(). The box starts inside out, so the first vertex sets both corners. If no
// vertex is met it stays that way, so mesh_nodes should be checked before the box is used.
struct Measure {
  size_t triangles = 0;
  // Counts uses of a mesh, not distinct meshes: one mesh placed by two nodes counts twice, and so
  // do its triangles.
  size_t mesh_nodes = 0;
  aiVector3D lo{FLT_MAX, FLT_MAX, FLT_MAX};
  aiVector3D hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// Adds to m without resetting it, so the caller starts with a fresh Measure and an identity matrix
// for the root.
void walk(const aiScene* s, const aiNode* n, const aiMatrix4x4& parent, Measure& m) {
  // A node's transform is relative to its parent, and the parent goes on the left. A child raised
  // by 1 under a parent scaled by 2 ends up at height 2; the other order would leave it at 1.
  aiMatrix4x4 x = parent * n->mTransformation;
  for (unsigned i = 0; i < n->mNumMeshes; ++i) {
    // Nodes hold indices into the scene's mesh table, not the meshes themselves.
    const aiMesh* mesh = s->mMeshes[n->mMeshes[i]];
    ++m.mesh_nodes;
    // Triangulation splits polygons but leaves points and lines alone, so faces without exactly
    // three indices are not counted.
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
      if (mesh->mFaces[f].mNumIndices == 3) ++m.triangles;
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      // Vertices are placed by node transforms alone. Bone weights are not applied, which does not
      // matter for the box of a prop, as props must have no bones.
      aiVector3D p = x * mesh->mVertices[v];
      m.lo.x = std::min(m.lo.x, p.x), m.lo.y = std::min(m.lo.y, p.y), m.lo.z = std::min(m.lo.z, p.z);
      m.hi.x = std::max(m.hi.x, p.x), m.hi.y = std::max(m.hi.y, p.y), m.hi.z = std::max(m.hi.z, p.z);
    }
  }
  for (unsigned c = 0; c < n->mNumChildren; ++c) walk(s, n->mChildren[c], x, m);
}

// gtest accepts only letters, digits and underscores in a parameter's test name, so mon/Big_Fish
// becomes mon_Big_Fish. The results must also be unique within a suite.
std::string test_name(const testing::TestParamInfo<ModelCase>& info) {
  std::string s = info.param.name;
  std::replace(s.begin(), s.end(), '/', '_');
  return s;
}

class CatalogueModel : public testing::TestWithParam<ModelCase> {};

// Runs for all three kinds: find the file, import it, measure its node tree, then compare clips
// and triangles with what the catalogue row asks for.
TEST_P(CatalogueModel, LoadsWithMeshesAndClips) {
  const ModelCase& mc = GetParam();
  std::string path = resolve(mc.name);
  ASSERT_FALSE(path.empty()) << "missing model file for " << mc.name << " (" << Q << mc.name << ".gltf/.fbx/.glb)";
  // The importer owns the scene it returns and frees it on destruction, so it has to stay alive as
  // long as s is used.
  Assimp::Importer imp;
  // Without triangulation, quads would escape the three-index count in walk() and a model could
  // slip under its budget.
  const aiScene* s = imp.ReadFile(path, aiProcess_Triangulate);
  ASSERT_NE(s, nullptr) << mc.name << ": " << imp.GetErrorString();
  ASSERT_NE(s->mRootNode, nullptr) << mc.name;
  Measure m;
  walk(s, s->mRootNode, aiMatrix4x4(), m);
  EXPECT_GE(m.mesh_nodes, 1u) << mc.name << " has no mesh in its node tree";

  std::set<std::string> clips;
  for (unsigned i = 0; i < s->mNumAnimations; ++i) clips.insert(s->mAnimations[i]->mName.C_Str());
  // Only missing clips fail; a model may hold more than its map names. EXPECT lets one run list
  // every clip that is lacking.
  for (const auto& c : mc.clips) EXPECT_TRUE(clips.count(c)) << mc.name << " lacks the clip \"" << c << "\"";

  // The limit is inclusive: a prop with 600 triangles passes and one with 601 fails.
  const size_t budget = mc.kind == Kind::Figure ? 2500 : mc.kind == Kind::Building ? 4000 : 600;
  EXPECT_LE(m.triangles, budget) << mc.name << " is over its triangle budget";
}

INSTANTIATE_TEST_SUITE_P(Models, CatalogueModel, testing::ValuesIn(all_models()), test_name);

// Props are scattered by the hundred and scaled by their height about their origin:
// no rig, no clips, standing on y = 0 with the origin under the middle.
class PropModel : public testing::TestWithParam<ModelCase> {};

// Imports the prop afresh, checks that it has neither clips nor bones, and then judges its
// placement from the measured box.
TEST_P(PropModel, StaticAndStandsOnItsPivot) {
  const ModelCase& mc = GetParam();
  std::string path = resolve(mc.name);
  ASSERT_FALSE(path.empty()) << "missing model file for " << mc.name;
  Assimp::Importer imp;
  const aiScene* s = imp.ReadFile(path, aiProcess_Triangulate);
  ASSERT_NE(s, nullptr) << mc.name << ": " << imp.GetErrorString();
  EXPECT_EQ(s->mNumAnimations, 0u) << mc.name;
  // Goes through the scene's whole mesh table, so a rigged mesh that no node uses is caught as
  // well.
  for (unsigned i = 0; i < s->mNumMeshes; ++i) EXPECT_FALSE(s->mMeshes[i]->HasBones()) << mc.name;

  Measure m;
  walk(s, s->mRootNode, aiMatrix4x4(), m);
  // Has to come before the box is read, because without any mesh its corners are still inside out.
  ASSERT_GE(m.mesh_nodes, 1u) << mc.name;
  const float h = m.hi.y - m.lo.y;
  // The wider of the two horizontal extents sets the tolerance for both axes, so a long thin prop
  // is not held to its narrow side.
  const float w = std::max(m.hi.x - m.lo.x, m.hi.z - m.lo.z);
  // Height sets the tolerance of the ground check, which would shrink to almost nothing for a flat
  // model.
  ASSERT_GT(h, 0.01f) << mc.name << " is flat";
  // Y up: the base sits on the ground, not sunk below it or floating above it.
  EXPECT_NEAR(m.lo.y, 0.0f, 0.03f * h) << mc.name << " does not stand on y = 0";
  // Half the sum of the two bounds is the middle of the box. From -1 to 3 the middle is 1 and the
  // limit 0.25 * 4 = 1, which just passes; from -1 to 3.1 it is 1.05 against 1.025 and fails.
  EXPECT_LE(std::abs(0.5f * (m.lo.x + m.hi.x)), 0.25f * w) << mc.name << " pivot is off centre in x";
  EXPECT_LE(std::abs(0.5f * (m.lo.z + m.hi.z)), 0.25f * w) << mc.name << " pivot is off centre in z";
}

INSTANTIATE_TEST_SUITE_P(Props, PropModel, testing::ValuesIn(of_kind(Kind::Prop)), test_name);

TEST(ModelCatalogue, HoldsEveryModelOnce) {
  std::set<std::string> names;
  // The set stores std::string, so names are compared by their text and not by pointer; second is
  // false when the name was already there.
  for (const auto& m : all_models()) EXPECT_TRUE(names.insert(m.name).second) << "listed twice: " << m.name;
  // The three counts add up to 110, the number of shipped models that the baseline test expects to
  // find on disk, so a model added or removed has to be reflected in both.
  EXPECT_EQ(of_kind(Kind::Figure).size(), 40u);
  EXPECT_EQ(of_kind(Kind::Building).size(), 20u);
  EXPECT_EQ(of_kind(Kind::Prop).size(), 50u);
}

}  // namespace
