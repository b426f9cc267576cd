#pragma once
// A build spot: where it is, its rally point and the tower on it.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "game/sim/ids.h"

namespace pw {

using json = nlohmann::ordered_json;
class Tower;

class Holder : public Node3D {
 public:
  Holder() : Node3D("Holder") {}

  EntityId uid = 0;
  std::string hid;
  Vec2 px{0.0f};
  Vec3 rally{0.0f};
  Ref<Tower> tower;

  void setup(const json& h);
  void set_tower(Tower* t);
};

}  // namespace pw
