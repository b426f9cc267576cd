#pragma once
// Materials the render tests and benchmarks build their scenes from: a plain colour, and a strip over a figure
// drawn as the game's health strips are (billboarded, see-through, over everything).
#include <memory>

#include "engine/scene/material.h"

namespace pwtest {

inline pw::StandardMaterialPtr colour(float r, float g, float b) {
  auto m = std::make_shared<pw::StandardMaterial>();
  m->albedo_color = pw::Color(r, g, b, 1.0f);
  return m;
}

inline pw::StandardMaterialPtr bar_mat(const pw::Color& c) {
  auto m = std::make_shared<pw::StandardMaterial>();
  m->albedo_color = c;
  m->unshaded = true;
  m->billboard = pw::StandardMaterial::Billboard::ENABLED;
  m->billboard_keep_scale = true;
  m->transparency = pw::StandardMaterial::Transparency::ALPHA;
  m->no_depth_test = true;
  m->render_priority = 10;
  return m;
}

}  // namespace pwtest
