// The model catalogue: file lookup, measuring, the maker, shared tints, instancing and missing models.
#include <gtest/gtest.h>

#include <set>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/files.h"
#include "engine/scene/mesh_instance.h"
#include "game/view/looks.h"
#include "game/view/meshlib_lite.h"
#include "gltf_writer.h"
#include "test_support.h"

using namespace pw;
using gltf_writer::Box;

namespace {

// One resource root for the whole binary: the catalogue's caches live for the process.
class AssetsEnv : public ::testing::Environment {
 public:
  // Runs once before the first test and writes every model the tests below read, so a path looked
  // up or a height measured earlier cannot be remembered from another root. The data override is
  // cleared and the resource root set to the temporary directory before any file is written.
  void SetUp() override {
    dir = std::make_unique<pwtest::TempDir>("looks");
    files::set_data_override("");
    files::set_resource_root(dir->str());
    // An ASSERT inside this lambda returns from the lambda alone, so SetUp goes on to the next
    // model; the fatal failure still counts against the set-up.
    auto put = [&](const std::string& model, std::vector<Box> boxes) {
      gltf_writer::Spec s;
      s.boxes = std::move(boxes);
      std::string p = dir->str() + "/assets/q/" + model + ".gltf";
      pwtest::fs::create_directories(pwtest::fs::path(p).parent_path());
      ASSERT_TRUE(gltf_writer::write(p, s));
    };
    // The first two numbers of a box are its lowest and highest y: span_a reaches from -1 to 2,
    // not from -1 to 1.
    put("t/span_a", {{-1.0f, 2.0f}});
    put("t/span_b", {{0.5f, 2.0f}});
    put("t/span_c", {{-0.2f, 1.0f}});
    put("t/half", {{0.0f, 0.5f}});
    put("t/empty", {});
    put("t/nested", {{0.0f, 1.0f, 0.5f, 2.0f, 0.5f}, {0.2f, 0.4f}});  // 0.5..2.5 and 0.2..0.4
    put("chars/Warrior", {{0.0f, 1.0f}, {1.0f, 2.0f}});
    // These hold no model, only a letter: path_of is tested on which files exist, so they must not
    // be passed to make or first_mesh.
    for (auto* f : {"t/both.gltf", "t/both.glb", "t/fbxglb.fbx", "t/fbxglb.glb", "t/onlyglb.glb"})
      pwtest::write_text(dir->path / "assets/q" / f, "x");
  }
  void TearDown() override { dir.reset(); }
  std::unique_ptr<pwtest::TempDir> dir;
};
// The initialiser registers the environment before main starts the tests. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto* env = ::testing::AddGlobalTestEnvironment(new AssetsEnv);

// Distinct objects are counted by address. The pointers own nothing, so the trees they came from
// must stay alive while the sets are compared.
struct Shared {
  std::set<const Mesh*> meshes;
  std::set<const Material*> materials;
};
// Adds to what the set already holds, so calling it for several trees with one Shared gives their
// union. A mesh instance without a mesh would crash here.
void collect(const Node* n, Shared& s) {
  if (auto* mi = dynamic_cast<const MeshInstance3D*>(n)) {
    s.meshes.insert(mi->mesh.get());
    for (int i = 0; i < mi->mesh->surface_count(); i++) s.materials.insert(mi->get_active_material(i).get());
  }
  for (auto& c : n->children()) collect(c.get(), s);
}

}  // namespace

// The last case has no file at all and still yields a .gltf path, so a missing model has a stable
// name to be looked up and reported by.
TEST(Looks, PathOfPrefersGltfThenFbxThenGlb) {
  EXPECT_EQ(Looks::path_of("t/both"), "assets/q/t/both.gltf");
  EXPECT_EQ(Looks::path_of("t/fbxglb"), "assets/q/t/fbxglb.fbx");
  EXPECT_EQ(Looks::path_of("t/onlyglb"), "assets/q/t/onlyglb.glb");
  EXPECT_EQ(Looks::path_of("t/none"), "assets/q/t/none.gltf");
}

// Addresses are compared, not contents: the fallback must be the orc_grunt entry itself. The two
// table sizes are exact, so adding a look or a tower means changing them here.
TEST(Looks, UnknownLookFallsBackToOrcGrunt) {
  const auto& orc = Looks::get_look("orc_grunt");
  EXPECT_EQ(&Looks::get_look(""), &orc);
  EXPECT_EQ(&Looks::get_look("no_such_look"), &orc);
  EXPECT_EQ(orc.model, "mon/Blob_Orc");
  EXPECT_EQ(Looks::LOOKS.size(), 53u);
  EXPECT_EQ(Looks::TOWERS.size(), 20u);
  const auto& bee = Looks::get_look("stingbee");
  EXPECT_EQ(bee.anims, &Looks::FLY);
  EXPECT_DOUBLE_EQ(bee.hover, 2.2);
  EXPECT_EQ(Looks::TOWERS.at("musketeer").crew_look, "crew_gunner");
}

// The measured span runs from the lowest point or the origin, whichever is lower, up to the top,
// with the lower end held at -0.3. So -1..2 gives 2 + 0.3 = 2.3, 0.5..2 gives 2.0 because the
// origin counts, and -0.2..1 gives 1.2.
TEST(Looks, ModelHeightCountsTheOriginAndFloorsDeepGeometry) {
  struct Case {
    const char* model;
    double h;
  } cases[] = {{"t/span_a", 2.3}, {"t/span_b", 2.0}, {"t/span_c", 1.2},
               {"t/half", 0.5},   {"t/empty", 0.05}, {"t/nested", 2.5}};
  for (auto& c : cases) EXPECT_NEAR(Looks::model_height(c.model), c.h, 1e-5) << c.model;
  // The height is kept under the model's name after the first measurement.
  EXPECT_EQ(Looks::_heights.count("t/span_a"), 1u);
}

// The model is 0.5 high and 1.0 is asked for, so the child is scaled by 1.0 / 0.5 = 2 while the
// returned node stays at 1.
TEST(Looks, MakeScalesTheCopyNotThePivot) {
  auto pivot = Looks::make("t/half", 1.0);
  EXPECT_EQ(pivot->scale, Vec3(1.0f));
  ASSERT_EQ(pivot->child_count(), 1);
  auto* copy = dynamic_cast<Node3D*>(pivot->child(0));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->scale, Vec3(2.0f));
  EXPECT_EQ(copy->position, Vec3(0.0f));
  // An empty model measures 0.05, so it is scaled by height / 0.05.
  auto e = Looks::make("t/empty", 1.0);
  EXPECT_NEAR(dynamic_cast<Node3D*>(e->child(0))->scale.x, 20.0f, 1e-4);
}

TEST(Looks, TintsAreSharedPerSourceMaterialAndColour) {
  const auto& W = Looks::get_look("footmen");
  auto plain = Looks::make(W.model, 1.0);
  Shared own;
  collect(plain.get(), own);
  EXPECT_EQ(own.materials.size(), 2u);

  std::map<std::string, Shared> sets;
  // Holds every tree to the end of the test; a freed material's address could be reused and make
  // two different sets look alike.
  std::vector<std::unique_ptr<Node3D>> keep;
  for (auto* id : {"footmen", "knight", "imperial_guard"}) {
    const auto& L = Looks::get_look(id);
    keep.push_back(Looks::make(L.model, L.height, L.tint));
    collect(keep.back().get(), sets[id]);
    EXPECT_EQ(sets[id].materials.size(), 2u) << id;
    for (auto* m : sets[id].materials) EXPECT_EQ(own.materials.count(m), 0u) << id << " kept an untinted material";
  }
  EXPECT_NE(sets["footmen"].materials, sets["knight"].materials);
  EXPECT_NE(sets["knight"].materials, sets["imperial_guard"].materials);
  EXPECT_NE(sets["footmen"].materials, sets["imperial_guard"].materials);

  // A second figure with the same model and tint must get the very same material objects, not
  // equal copies.
  const auto& K = Looks::get_look("knight");
  auto again = Looks::make(K.model, K.height, K.tint);
  Shared second;
  collect(again.get(), second);
  EXPECT_EQ(second.materials, sets["knight"].materials);
  // Tinted colour is the source colour times the tint, component by component.
  auto* mi = again->find_child_of_type<MeshInstance3D>();
  // The mesh still carries the source material; the tinted one is found only through the instance.
  auto* src = dynamic_cast<StandardMaterial*>(mi->mesh->surface_get_material(0).get());
  auto* dst = dynamic_cast<StandardMaterial*>(mi->get_active_material(0).get());
  // With the source red at 0.5, the knight's tint gives 0.5 * 1.55 = 0.775.
  EXPECT_NEAR(dst->albedo_color.r, src->albedo_color.r * 1.55f, 1e-6);
  EXPECT_NEAR(dst->albedo_color.b, src->albedo_color.b * 1.6f, 1e-6);
  EXPECT_FLOAT_EQ(dst->albedo_color.a, src->albedo_color.a);
  // The shared source is untouched.
  EXPECT_NEAR(src->albedo_color.r, 0.5f, 1e-6);
}

// The union over 300 figures must be no larger than the set of a single one, which proves that
// nothing is duplicated per figure.
TEST(Looks, ABattleOfOneLookSharesOneSetOfMeshesAndMaterials) {
  const auto& K = Looks::get_look("knight");
  Shared all, one;
  std::vector<std::unique_ptr<Node3D>> army;
  for (int i = 0; i < 300; i++) {
    army.push_back(Looks::make(K.model, K.height, K.tint));
    collect(army.back().get(), all);
  }
  collect(army.front().get(), one);
  EXPECT_EQ(all.meshes.size(), one.meshes.size());
  EXPECT_EQ(all.materials.size(), one.materials.size());
  EXPECT_EQ(one.meshes.size(), 2u);
}

TEST(MeshLib, FirstMeshAndMulti) {
  std::string path = Looks::path_of("chars/Warrior");
  MeshPtr m = MeshLibLite::first_mesh(path);
  ASSERT_TRUE(m);
  // Warrior's second box starts at y = 1, so a lower edge at 0 tells the two apart.
  EXPECT_NEAR(m->get_aabb().position.y, 0.0f, 1e-6);  // the first box, shared with the cached scene
  EXPECT_EQ(MeshLibLite::first_mesh(path).get(), m.get());
  EXPECT_FALSE(MeshLibLite::first_mesh(Looks::path_of("t/empty")));

  Node3D parent;
  std::vector<Mat4> xf = {Mat4(1.0f), glm::translate(Mat4(1.0f), {3, 0, 0})};
  auto* node = MeshLibLite::multi(path, xf, &parent);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->parent(), &parent);
  EXPECT_EQ(node->multimesh->mesh.get(), m.get());
  EXPECT_EQ(node->multimesh->instance_count(), 2);
  // glm matrices are indexed by column, so [1][3] is the translation of the second instance.
  EXPECT_EQ(node->multimesh->transforms[1][3].x, 3.0f);
  EXPECT_FALSE(node->material_override);
  // Tinting an instanced node makes a fresh (uncached) override each time.
  MeshLibLite::tint(node, Color(0.5f, 1, 1, 1));
  // This copy keeps the first override alive, so the second cannot be allocated at the same
  // address and the comparison below means something.
  auto first = node->material_override;
  ASSERT_TRUE(first);
  MeshLibLite::tint(node, Color(0.5f, 1, 1, 1));
  EXPECT_NE(node->material_override.get(), first.get());
  EXPECT_NEAR(dynamic_cast<StandardMaterial*>(first.get())->albedo_color.r, 0.25f, 1e-6);

  // A model without geometry still gives a node, but its multimesh has no mesh.
  auto* empty = MeshLibLite::multi(Looks::path_of("t/empty"), xf, &parent);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->multimesh->mesh);
}

// The warning comes once per missing model in the whole process, so no other test may ask for
// ghost_figure first. Counting line breaks also fails the test if anything else is written to
// stderr meanwhile.
TEST(MeshLib, MissingModelGivesAPlaceholderOfTheAskedHeightAndOneWarning) {
  testing::internal::CaptureStderr();
  auto a = Looks::make("t/ghost_figure", 1.7);
  auto b = Looks::make("t/ghost_figure", 0.9);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("t/ghost_figure"), std::string::npos);
  EXPECT_TRUE(MeshLibLite::is_placeholder(Looks::path_of("t/ghost_figure")));
  Aabb box = tree_aabb(a.get());
  // Both placeholders stand on y = 0 and reach their own asked height, 1.7 and 0.9, although they
  // stand in for the same model.
  EXPECT_NEAR(box.position.y, 0.0f, 1e-5);
  EXPECT_NEAR(box.end().y, 1.7f, 1e-5);
  EXPECT_NEAR(tree_aabb(b.get()).end().y, 0.9f, 1e-5);
  // It carries a player without clips so figures fall back to no animation.
  auto* p = a->find_child_of_type<AnimationPlayer>();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->get_animation_list().empty());
}
