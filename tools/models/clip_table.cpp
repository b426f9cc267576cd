// Writes assets/q/clips.json: the clip names of every figure model, so the battle knows which figures have a
// death clip without loading any model. Run after the models change: build/release/pw_clip_table > assets/q/clips.json
#include <cstdio>
#include <iostream>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/scene/animation.h"
#include "game/view/looks.h"
#include "game/view/meshlib_lite.h"

namespace {
pw::AnimationPlayer* first_player(pw::Node* n) {
  for (auto& c : n->children()) {
    if (auto* p = dynamic_cast<pw::AnimationPlayer*>(c.get())) return p;
    if (auto* p = first_player(c.get())) return p;
  }
  return nullptr;
}
}  // namespace

int main() {
  std::set<std::string> models;
  for (const auto& [id, look] : pw::Looks::LOOKS) models.insert(look.model);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const std::string& m : models) {
    std::unique_ptr<pw::Node3D> copy = pw::MeshLibLite::instance(pw::Looks::path_of(m));
    nlohmann::ordered_json clips = nlohmann::ordered_json::array();
    if (copy)
      if (pw::AnimationPlayer* p = first_player(copy.get()))
        for (const std::string& c : p->get_animation_list()) clips.push_back(c);
    out[m] = clips;
  }
  std::cout << out.dump(1) << "\n";
  return 0;
}
