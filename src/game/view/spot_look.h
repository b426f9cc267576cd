#pragma once
// What a build spot looks like: a stone-rimmed dirt pad with a flag while it is free.
#include <map>
#include <string>

#include "engine/core/node3d.h"
#include "engine/scene/material.h"

namespace pw {

class Holder;
struct Theme;

class SpotLook {
 public:
  // Shared by every spot for the life of the process; the first colour asked for a key stays with it.
  static std::map<std::string, StandardMaterialPtr>& _mats();
  static StandardMaterialPtr _mat(const std::string& key, const Color& c);
  // Puts the pad ("Pad", with its "Flag") on the spot and returns it.
  static Node3D* dress(Holder& h, const Theme* theme);
  // The flag flies while the spot is free.
  static void sync(Holder& h, Node3D* pad);
};

}  // namespace pw
