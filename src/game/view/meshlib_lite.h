#pragma once
// Loads each model file once and hands out cheap copies; tints copies with shared tinted materials; builds
// instanced meshes from a model. A file that cannot be loaded gives a placeholder figure (one warning per file).
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/model.h"
#include "engine/scene/multimesh.h"

namespace pw {

class MeshLibLite {
 public:
  // A new copy of the model scene at `path` (resource path such as "assets/q/mon/Blob_Orc.glb").
  static std::unique_ptr<Node3D> instance(const std::string& path);
  // Tints the materials under `root` by `c` (component-wise), sharing copies per source material and colour.
  static void tint(Node* root, const Color& c);
  // The first mesh of the model (shared with the cached scene), or null.
  static MeshPtr first_mesh(const std::string& path);
  // An instanced-mesh node under `parent` drawing the model's first mesh once per transform.
  static MultiMeshInstance3D* multi(const std::string& path, const std::vector<Mat4>& xforms, Node* parent);

  // The cached template for `path` (loaded, or the placeholder).
  static const ModelScene& scene(const std::string& path);
  static bool is_placeholder(const std::string& path);

  using TintKey = std::tuple<const Material*, float, float, float, float>;
  struct Tinted {
    MaterialPtr source;  // kept alive so its identity is never reused
    std::shared_ptr<StandardMaterial> copy;
  };
  static std::map<std::string, std::shared_ptr<ModelScene>> _scenes;
  static std::map<TintKey, Tinted> _tinted;
};

}  // namespace pw
