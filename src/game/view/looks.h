#pragma once
// Which model every figure and tower uses (height, tint, clips, hover), and the maker that turns a model name and
// a wanted height into a ready, scaled node.
#include <map>
#include <memory>
#include <string>

#include "engine/core/node3d.h"

namespace pw {

// Action name ("walk", "attack"...) to the clip name in the model.
using AnimMap = std::map<std::string, std::string>;

class Looks {
 public:
  struct Look {
    std::string model;
    double height;
    Color tint;
    const AnimMap* anims;
    double hover;
  };
  struct TowerModel {
    std::string model;
    double height;
    std::string crew_look;  // empty: no crew
    int crew_count;
    double crew_frac;  // crew stands at height * crew_frac (0: the family places it otherwise)
  };

  static const std::string Q;
  static const AnimMap BIG, BLOB, FLY, WARRIOR, ROGUE, MONK, CLERIC, RANGER, WIZARD;
  static const std::map<std::string, Look> LOOKS;
  static const std::map<std::string, TowerModel> TOWERS;

  // The model's file: the first of .gltf, .fbx, .glb that exists, else the .gltf path. Not cached.
  static std::string path_of(const std::string& model);
  // The look record, or "orc_grunt"'s for an unknown id. Shared, read-only.
  static const Look& get_look(const std::string& look);
  // Visual height of the model in its own units (origin always inside the span, floor at -0.3, at least 0.05).
  static double model_height(const std::string& model);
  // A new pivot carrying a copy of the model scaled to `height` (and tinted unless tint is white).
  static std::unique_ptr<Node3D> make(const std::string& model, double height, const Color& tint = Color(1.0f));

  static std::map<std::string, double> _heights;
};

}  // namespace pw
