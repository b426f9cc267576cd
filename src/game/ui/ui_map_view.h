#pragma once
// The world map's view: a wooden frame around three painted theme bands with fixed blobs, a few landmarks per
// region, the dotted path between the levels (brighter where it has been walked), and one button per level with
// its stars and name.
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

  // Small pictures of each region (trees, a house, a mill; mountains, pines, a frozen pond; a volcano, dead
  // trees, rocks), placed where they cover no button, star, name or path dot. Centre and side in view pixels.
  struct Landmark {
    int kind;  // index into the landmark sheet; LANDMARKS_PER_BAND kinds for each band, left to right
    glm::vec2 centre;
    float side;
  };
  static constexpr int LANDMARKS_PER_BAND = 3;  // kinds of picture
  static constexpr int MOST_PER_BAND = 4;       // pictures placed, where there is room
  std::vector<Landmark> landmarks;
  // Boxes (x0, y0, x1, y1) of the buttons, star rows and names as laid out, which landmarks keep clear of.
  std::vector<glm::vec4> taken_boxes;
  // The landmark pictures side by side, painted once in memory.
  static const std::shared_ptr<Texture2D>& landmark_sheet();
  static constexpr int SHEET_CELL = 96;

  void _layout() override;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;

 private:
  void _rebuild();
  void _place_landmarks();
  void _draw_path(Canvas2D& c, const glm::vec4& mod);
  glm::vec2 _built_for{0.0f};
  std::vector<bool> _won;  // by level index: won at least once, so the way on from it has been walked
};

}  // namespace pw
