#pragma once
// A build spot: a stone-rimmed dirt pad with a flag while free, its rally point and the tower on it.
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/scene/material.h"

namespace pw {

using json = nlohmann::ordered_json;
class Tower;
struct Theme;

class Holder : public Node3D {
 public:
  Holder() : Node3D("Holder") {}

  std::string hid;
  Vec2 px{0.0f};
  Vec3 rally{0.0f};
  Ref<Tower> tower;
  Node3D* pad = nullptr;
  Node3D* _flag = nullptr;

  // Shared by every spot for the life of the process; the first colour asked for a key stays with it.
  static std::map<std::string, StandardMaterialPtr>& _mats();
  static StandardMaterialPtr _mat(const std::string& key, const Color& c);

  void setup(const json& h, const Theme* theme);
  void set_tower(Tower* t);
};

}  // namespace pw
