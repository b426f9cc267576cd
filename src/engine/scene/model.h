#pragma once
// Model files (.gltf, .glb, .fbx) loaded once into a template and copied cheaply: copies get their own nodes,
// poses and player state, and share meshes, materials, skins and clips.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/animation.h"
#include "engine/scene/mesh.h"
#include "engine/scene/skeleton.h"

namespace pw {

struct ModelLoadOptions {
  // Joins clips that share a name (or are all unnamed) and animate disjoint nodes into one clip.
  bool merge_split_clips = false;
};

class ModelScene {
 public:
  enum class Kind { NODE3D, MESH, SKELETON, PLAYER };
  struct Item {
    Kind kind = Kind::NODE3D;
    std::string name;
    int parent = -1;  // index of an earlier item; -1 only for the root (item 0)
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    MeshPtr mesh;                              // MESH
    std::shared_ptr<const Skin> skin;          // MESH, skinned
    int skeleton = -1;                         // MESH, skinned: item index of its skeleton
    std::shared_ptr<const SkeletonData> skel;  // SKELETON
  };
  std::vector<Item> items;
  std::shared_ptr<const AnimationLibrary> clips;  // PLAYER items use it
  std::string path;
  bool placeholder = false;  // stands in for a file that could not be loaded
  struct TextureUse {
    std::string source;                  // "*0" for an embedded image, else the file's reference
    std::shared_ptr<Texture2D> texture;  // null when it could not be read
  };
  std::vector<TextureUse> textures;
  std::vector<std::string> warnings;  // what loaded only in part (a texture that cannot be read...)

  // A new node tree (root is a Node3D); nullptr when the template is empty.
  std::unique_ptr<Node3D> instantiate() const;
  int mesh_count() const;

  // Loads a model file; nullptr (and `error` set) when it cannot be read.
  static std::shared_ptr<ModelScene> load(const std::string& path, std::string* error = nullptr);
  static std::shared_ptr<ModelScene> load(const std::string& path, const ModelLoadOptions& options,
                                          std::string* error = nullptr);
};

}  // namespace pw
