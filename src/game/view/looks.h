#pragma once
// The figure tables (game/data/figures.h) and the maker that turns a model name and a wanted height into a ready,
// scaled node.
#include <map>
#include <memory>
#include <string>

#include "engine/core/node3d.h"
#include "game/data/figures.h"

namespace pw {

class Looks : public Figures {
 public:
  // Visual height of the model in its own units (origin always inside the span, floor at -0.3, at least 0.05).
  static double model_height(const std::string& model);
  // A new pivot carrying a copy of the model scaled to `height` (and tinted unless tint is white).
  static std::unique_ptr<Node3D> make(const std::string& model, double height, const Color& tint = Color(1.0f));

  static std::map<std::string, double> _heights;
};

}  // namespace pw
