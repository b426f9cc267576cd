/*
 * Turns a model name into a node of a wanted height: the model is measured once, that height is
 * kept under its name, and each new copy is scaled by wanted height over measured height.
 */
#include "game/view/looks.h"

#include <algorithm>

#include "engine/core/files.h"
#include "engine/scene/visual_instance.h"
#include "game/view/meshlib_lite.h"

namespace pw {

std::map<std::string, double> Looks::_heights;

double Looks::model_height(const std::string& model) {
  auto it = _heights.find(model);
  if (it != _heights.end()) return it->second;
  std::unique_ptr<Node3D> copy = MeshLibLite::instance(path_of(model));
  double top = 0.0, bottom = 0.0;
  if (copy) {
    Aabb b = tree_aabb(copy.get());
    if (!b.empty) {
      top = std::max(top, (double)b.end().y);
      bottom = std::min(bottom, (double)b.position.y);
    }
  }
  copy.reset();
  // At most 0.3 below the origin counts: top 1.5 and bottom -0.8 give 1.5 + 0.3 = 1.8. The 0.05
  // minimum keeps make() from dividing by zero.
  double h = std::max(top - std::max(bottom, -0.3), 0.05);
  _heights[model] = h;
  return h;
}

std::unique_ptr<Node3D> Looks::make(const std::string& model, double height, const Color& tint) {
  auto pivot = std::make_unique<Node3D>(model);
  std::unique_ptr<Node3D> copy = MeshLibLite::instance(path_of(model));
  if (!copy) return pivot;
  float s = (float)(height / model_height(model));
  copy->scale = Vec3(s);
  Node3D* c = pivot->add_child(std::move(copy));
  if (tint != Color(1.0f)) MeshLibLite::tint(c, tint);
  return pivot;
}

}  // namespace pw
