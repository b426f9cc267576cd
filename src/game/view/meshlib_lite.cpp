/*
 * Keeps one scene per path and one tinted material per source and colour, in static maps that
 * nothing here empties. A path goes through scene(), which tries its own cache, then the models
 * read ahead, then the file, and at last falls back to a placeholder; instance(), first_mesh() and
 * multi() build on that result. Tinting sets overrides on the copy's nodes, so the shared meshes
 * keep the materials they were loaded with. The maps have no lock, so calls must not overlap
 * across threads.
 */
#include "game/view/meshlib_lite.h"

#include <cstdio>

#include "engine/core/files.h"
#include "engine/scene/mesh_instance.h"
#include "game/view/model_preload.h"

namespace pw {

std::map<std::string, std::shared_ptr<ModelScene>> MeshLibLite::_scenes;
std::map<MeshLibLite::TintKey, MeshLibLite::Tinted> MeshLibLite::_tinted;

namespace {

// Stand-in for a model whose file is missing or broken: a unit-high column with feet at the origin and a player
// without clips, so every figure still gets a body, a height and the no-animation fallbacks.
std::shared_ptr<ModelScene> placeholder(const std::string& path) {
  static MeshPtr mesh = [] {
    auto mat = std::make_shared<StandardMaterial>();
    mat->albedo_color = Color(0.85f, 0.25f, 0.75f, 1.0f);
    mat->roughness = 0.8f;
    return primitives::cylinder(0.22f, 0.3f, 1.0f, 10, true, true, mat);
  }();
  static auto no_clips = std::make_shared<AnimationLibrary>();
  auto sc = std::make_shared<ModelScene>();
  sc->path = path;
  sc->placeholder = true;
  sc->clips = no_clips;
  ModelScene::Item root;
  root.name = "Placeholder";
  sc->items.push_back(root);
  ModelScene::Item m;
  m.kind = ModelScene::Kind::MESH;
  m.name = "Placeholder_mesh";
  m.parent = 0;
  // The column is 1.0 high, so lifting it by half puts its feet at y = 0.
  m.position = Vec3(0.0f, 0.5f, 0.0f);
  m.mesh = mesh;
  sc->items.push_back(m);
  ModelScene::Item pl;
  pl.kind = ModelScene::Kind::PLAYER;
  pl.name = "AnimationPlayer";
  pl.parent = 0;
  sc->items.push_back(pl);
  return sc;
}

}  // namespace

const ModelScene& MeshLibLite::scene(const std::string& path) {
  auto it = _scenes.find(path);
  if (it != _scenes.end()) return *it->second;
  // Reached only when the cache has no entry, so a path is noted once however many copies are
  // made, even if its file is missing.
  model_preload::note_loaded(path);
  // Read ahead at start-up, or loaded now (a failed read ahead is loaded again here, which says why).
  std::shared_ptr<ModelScene> sc = model_preload::take(path);
  std::string real = files::resolve(path);
  if (!sc && files::file_exists(real)) {
    std::string err;
    sc = ModelScene::load(real, &err);
    if (!sc)
      std::fprintf(stderr, "warning: model %s could not be loaded (%s); using a placeholder\n", path.c_str(),
                   err.c_str());
  } else if (!sc) {
    std::fprintf(stderr, "warning: model %s is missing; using a placeholder\n", path.c_str());
  }
  if (!sc || sc->items.empty()) sc = placeholder(path);
  // A placeholder is stored like a real scene, so later calls neither read the file nor warn
  // again.
  _scenes[path] = sc;
  return *sc;
}

bool MeshLibLite::is_placeholder(const std::string& path) { return scene(path).placeholder; }

std::unique_ptr<Node3D> MeshLibLite::instance(const std::string& path) { return scene(path).instantiate(); }

static std::shared_ptr<StandardMaterial> tinted_copy(const MaterialPtr& m, const StandardMaterial& sm, const Color& c) {
  MeshLibLite::TintKey key{m.get(), c.r, c.g, c.b, c.a};
  auto it = MeshLibLite::_tinted.find(key);
  if (it != MeshLibLite::_tinted.end()) return it->second.copy;
  auto copy = sm.duplicate_standard();
  // Multiplies channel by channel: red 0.8 under a tint of red 0.5 gives 0.4.
  copy->albedo_color *= c;
  MeshLibLite::_tinted[key] = {m, copy};
  return copy;
}

static void tint_tree(Node* n, const Color& c) {
  for (auto& ch : n->children()) {
    if (auto* mi = dynamic_cast<MeshInstance3D*>(ch.get())) {
      if (mi->mesh) {
        int count = mi->mesh->surface_count();
        for (int s = 0; s < count; s++) {
          // Goes from the node-wide override down to the mesh's own material. With no node-wide
          // override, a surface tinted before yields its tinted copy here, so a second tint
          // multiplies onto the first.
          MaterialPtr m = mi->material_override;
          if (!m) m = mi->get_surface_override_material(s);
          if (!m) m = mi->mesh->surface_get_material(s);
          auto* sm = dynamic_cast<StandardMaterial*>(m.get());
          if (!sm) continue;
          mi->set_surface_override_material(s, tinted_copy(m, *sm, c));
        }
      }
    }
    tint_tree(ch.get(), c);
  }
}

void MeshLibLite::tint(Node* root, const Color& c) {
  if (!root) return;
  if (auto* mm = dynamic_cast<MultiMeshInstance3D*>(root)) {
    // Surface 0 alone gives the source, and its copy becomes the override for the whole node;
    // unlike the copies made under tint_tree(), this one is not cached.
    MaterialPtr m = mm->multimesh && mm->multimesh->mesh ? mm->multimesh->mesh->surface_get_material(0) : nullptr;
    if (auto* sm = dynamic_cast<StandardMaterial*>(m.get())) {
      auto copy = sm->duplicate_standard();
      copy->albedo_color *= c;
      mm->material_override = copy;
    }
    return;
  }
  tint_tree(root, c);
}

static MeshInstance3D* first_mesh_node(Node* n) {
  for (auto& ch : n->children()) {
    if (auto* mi = dynamic_cast<MeshInstance3D*>(ch.get())) return mi;
    if (auto* f = first_mesh_node(ch.get())) return f;
  }
  return nullptr;
}

MeshPtr MeshLibLite::first_mesh(const std::string& path) {
  std::unique_ptr<Node3D> copy = instance(path);
  if (!copy) return nullptr;
  MeshInstance3D* mi = first_mesh_node(copy.get());
  // The returned shared pointer keeps the mesh alive after the temporary copy is destroyed.
  return mi ? mi->mesh : nullptr;
}

MultiMeshInstance3D* MeshLibLite::multi(const std::string& path, const std::vector<Mat4>& xforms, Node* parent) {
  auto mm = std::make_shared<MultiMesh>();
  mm->mesh = first_mesh(path);
  mm->set_instance_count((int)xforms.size());
  for (size_t i = 0; i < xforms.size(); i++) mm->transforms[i] = xforms[i];
  mm->changed();
  auto node = std::make_unique<MultiMeshInstance3D>("MultiMesh");
  node->multimesh = mm;
  // Without a parent the node is destroyed here and the caller gets null; otherwise the parent
  // owns it and the returned pointer only borrows it.
  if (!parent) return nullptr;
  return parent->add_child(std::move(node));
}

}  // namespace pw
