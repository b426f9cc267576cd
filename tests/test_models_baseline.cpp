// Every shipped model keeps the shape the game relies on: the same node tree in the same order, the same first
// animation player and first mesh, the same measured height and the same clips with the same lengths. The table
// was written by the loader as it stood before the glTF reader learnt textures and every interpolation mode;
// PW_MODELS_BASELINE_WRITE=FILE writes a fresh one. Each row carries a hash of its file: a model remade since
// the table was written is skipped with a note (the table says nothing about the new file).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/scene/animation.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/skeleton.h"
#include "game/view/looks.h"
#include "game/view/meshlib_lite.h"

using namespace pw;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char* kind_name(const Node* n) {
  if (dynamic_cast<const AnimationPlayer*>(n)) return "player";
  if (dynamic_cast<const Skeleton3D*>(n)) return "skeleton";
  if (dynamic_cast<const MeshInstance3D*>(n)) return "mesh";
  if (dynamic_cast<const Node3D*>(n)) return "node";
  return "other";
}

double r5(double v) { return std::round(v * 1e5) / 1e5; }

double quat_sum(glm::quat q) {
  if (q.w < 0.0f) q = -q;
  return q.w + 2.0 * q.x + 3.0 * q.y + 4.0 * q.z;
}

double vec_sum(const glm::vec3& v) { return v.x + 2.0 * v.y + 3.0 * v.z; }

double pose_sum(const Node* n) {
  double s = 0.0;
  if (auto* sk = dynamic_cast<const Skeleton3D*>(n)) {
    sk->sync_pose();
    for (size_t b = 0; b < sk->pose_rotation.size(); b++)
      s += vec_sum(sk->pose_position[b]) + quat_sum(sk->pose_rotation[b]) + vec_sum(sk->pose_scale[b]);
  }
  if (auto* n3 = dynamic_cast<const Node3D*>(n))
    s += vec_sum(n3->position) + vec_sum(n3->scale) + (n3->use_quat ? quat_sum(n3->quat) : vec_sum(n3->rotation));
  for (auto& c : n->children()) s += pose_sum(c.get());
  return s;
}

// The copy's tree in depth-first order, each node as "kind name", plus the figures the game reads off it.
std::string file_hash(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)h);
  return buf;
}

json describe(const std::string& model) {
  std::string path = Looks::path_of(model);
  std::unique_ptr<Node3D> copy = MeshLibLite::instance(path);
  json d;
  json tree = json::array();
  std::string first_player, first_mesh;
  int player_at = -1, mesh_at = -1, index = 0;
  const MeshInstance3D* mesh_node = nullptr;
  const AnimationPlayer* player = nullptr;
  auto walk = [&](auto&& self, const Node* n, int depth) -> void {
    tree.push_back(std::to_string(depth) + " " + kind_name(n) + " " + n->name());
    if (!player && (player = dynamic_cast<const AnimationPlayer*>(n))) player_at = index;
    if (auto* m = dynamic_cast<const MeshInstance3D*>(n); m && !mesh_node && index > 0) {
      mesh_node = m;
      mesh_at = index;
    }
    index++;
    for (auto& c : n->children()) self(self, c.get(), depth + 1);
  };
  if (copy) walk(walk, copy.get(), 0);
  d["tree"] = tree;
  d["player_at"] = player_at;
  d["mesh_at"] = mesh_at;
  if (mesh_node && mesh_node->mesh) {
    const Mesh& m = *mesh_node->mesh;
    size_t verts = 0, idx = 0;
    for (auto& s : m.surfaces) verts += s.positions.size(), idx += s.indices.size();
    Aabb b = m.get_aabb();
    d["first_mesh"] = {{"surfaces", m.surfaces.size()},
                       {"vertices", verts},
                       {"indices", idx},
                       {"lo", {r5(b.position.x), r5(b.position.y), r5(b.position.z)}},
                       {"hi", {r5(b.end().x), r5(b.end().y), r5(b.end().z)}}};
  }
  json clips = json::array();
  if (player) {
    auto* p = const_cast<AnimationPlayer*>(player);
    for (auto& name : player->get_animation_list()) {
      double len = player->get_animation(name)->length;
      // A checksum of the whole pose a little past the clip's first third: catches wrong keys, modes or times.
      p->play(name, 0.0);
      p->seek(len * 0.37);
      clips.push_back({name, r5(len), r5(pose_sum(copy.get()))});
    }
  }
  d["clips"] = clips;
  d["height"] = r5(Looks::model_height(model));
  d["file"] = file_hash(files::resolve(path));
  return d;
}

std::vector<std::string> shipped_models() {
  std::vector<std::string> out;
  std::string q = std::string(PW_SOURCE_DIR) + "/assets/q";
  for (auto& e : fs::recursive_directory_iterator(q)) {
    if (!e.is_regular_file()) continue;
    auto ext = e.path().extension().string();
    if (ext != ".glb" && ext != ".gltf" && ext != ".fbx") continue;
    out.push_back(fs::relative(e.path(), q).replace_extension().generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ShippedModels, KeepTheirTreeFirstMeshHeightAndClips) {
  files::set_data_override("");
  files::set_resource_root(PW_SOURCE_DIR);
  json now = json::object();
  for (auto& m : shipped_models()) now[m] = describe(m);
  ASSERT_EQ(now.size(), 110u);

  if (const char* out = std::getenv("PW_MODELS_BASELINE_WRITE")) {
    std::ofstream(out) << now.dump(1) << "\n";
    GTEST_SKIP() << "wrote " << out;
  }
  std::ifstream in(std::string(PW_TEST_FIXTURES) + "/models/shipped_baseline.json");
  ASSERT_TRUE(in) << "no baseline table";
  json before = json::parse(in);
  size_t compared = 0;
  std::string remade;
  for (auto& [model, was] : before.items()) {
    SCOPED_TRACE(model);
    ASSERT_TRUE(now.contains(model)) << "a shipped model is gone";
    const json& is = now[model];
    if (is["file"] != was["file"]) {
      remade += " " + model;
      continue;
    }
    compared++;
    EXPECT_EQ(is["tree"], was["tree"]);
    EXPECT_EQ(is["player_at"], was["player_at"]);
    EXPECT_EQ(is["mesh_at"], was["mesh_at"]);
    EXPECT_EQ(is["first_mesh"], was["first_mesh"]);
    EXPECT_NEAR(is["height"].get<double>(), was["height"].get<double>(), 1e-4);
    ASSERT_EQ(is["clips"].size(), was["clips"].size());
    for (size_t i = 0; i < was["clips"].size(); i++) {
      EXPECT_EQ(is["clips"][i][0], was["clips"][i][0]);
      EXPECT_NEAR(is["clips"][i][1].get<double>(), was["clips"][i][1].get<double>(), 1e-4) << was["clips"][i][0];
      // Rotations now follow the arc between keys rather than the chord: on the fastest turns (the fliers'
      // HitReact) the sum over every bone moves by about 0.0011, far below a pixel.
      EXPECT_NEAR(is["clips"][i][2].get<double>(), was["clips"][i][2].get<double>(), 2e-3) << was["clips"][i][0];
    }
  }
  if (!remade.empty()) std::cout << "models remade since the table was written, not compared:" << remade << "\n";
  // Most of the table must still speak about the files we ship; else it is time to write a fresh one.
  EXPECT_GE(compared * 4, before.size() * 3) << "regenerate the table: PW_MODELS_BASELINE_WRITE=FILE";
}

}  // namespace
