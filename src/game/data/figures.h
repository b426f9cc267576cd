#pragma once
// Which model every figure and tower uses (height, tint, clips, hover): plain data, read by the battle (sizes)
// and by the view (models). Which clips a model really has comes from a table the model build writes.
#include <map>
#include <string>

#include "engine/core/node3d.h"

namespace pw {

// Action name ("walk", "attack"...) to the clip name in the model.
using AnimMap = std::map<std::string, std::string>;

class Figures {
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
  // The generated table of clip names per model ("tools/models/clip_table" rewrites it).
  static const char* const CLIP_TABLE;

  // The model's file: the first of .gltf, .fbx, .glb that exists, else the .gltf path. Not cached.
  static std::string path_of(const std::string& model);
  // The look record, or "orc_grunt"'s for an unknown id. Shared, read-only.
  static const Look& get_look(const std::string& look);
  // Whether the model (a name as in the tables) has a clip of that name.
  static bool has_clip(const std::string& model, const std::string& clip);
  // Whether the look maps the action to a clip its model has.
  static bool has_action(const Look& look, const std::string& action);
};

}  // namespace pw
