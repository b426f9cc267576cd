#pragma once
// The world map's view: a wooden frame around three painted theme bands with fixed blobs, the dotted path
// between the levels, and one button per level with its stars and name.
#include <memory>
#include <vector>

#include "game/ui/ui.h"

namespace pw {

class UI::_MapView : public Control {
 public:
  _MapView();
  std::shared_ptr<Texture2D> STAR, LOCK;
  glm::vec4 CREAM_C{1.0f};
  UI* ui = nullptr;
  // Centre of each level's button in the view's own pixels, by level index.
  std::vector<glm::vec2> pts;

  // Where n levels stand in a view of the given size.
  static std::vector<glm::vec2> points_for(int n, glm::vec2 size);

  void _layout() override;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;

 private:
  void _rebuild();
  glm::vec2 _built_for{0.0f};
};

}  // namespace pw
