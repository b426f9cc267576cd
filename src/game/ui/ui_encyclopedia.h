#pragma once
// The encyclopedia: every tower of every family and level, and every enemy the player has met (the others as
// locked silhouettes), each with a detail card. Pictures come from the portrait pass over the real models.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/ui/containers.h"
#include "engine/ui/widgets.h"

namespace pw {

class Texture2D;
class UI;

// One entry as the screen shows it; a locked entry carries no name and no figures.
struct EncyEntry {
  std::string kind;  // "tower" or "enemy"
  std::string id;
  std::string family;  // towers: their family; enemies: empty
  bool locked = false;
  std::string name;
  std::string subtitle;
  std::vector<std::string> lines;   // figures, one a line
  std::string extras_caption;       // "Powers" or "Abilities"; empty: none
  std::vector<std::string> extras;  // one power or ability a line
  // What the portrait draws.
  std::string model;
  double height = 1.0;
  Color tint{1.0f};
  std::string clip;
};

// The towers in catalogue order, family by family in the build ring's order.
std::vector<EncyEntry> ency_towers();
// Every enemy of the catalogue in file order; those not in `met` are locked.
std::vector<EncyEntry> ency_enemies(const std::set<std::string>& met);
// The enemy kinds the progress record says the player has met.
std::set<std::string> ency_met_enemies();

// The portrait request of an entry (its model, height, tint and idle pose) at `size` pixels.
std::shared_ptr<Texture2D> ency_portrait(const EncyEntry& e, int size);
// Only a portrait drawn before (null otherwise).
std::shared_ptr<Texture2D> ency_cached_portrait(const EncyEntry& e, int size);
// Gives the battle's enemy cards and wave preview the encyclopedia's pictures.
void ency_attach_portraits();

// A tile of the list: portrait (or silhouette) over the name; pressing it selects the entry.
class EncyTile : public Control {
 public:
  EncyTile() : Control("EncyTile") {}
  EncyEntry entry;
  std::shared_ptr<Texture2D> tex;  // the portrait, or the fallback icon until it is drawn
  bool portrait = false;           // tex is the real portrait
  bool selected = false;
  std::function<void()> on_press;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;
  bool _gui_input(const InputEvent& ev, glm::vec2 local) override;
  void _mouse_entered() override { _hover = true; }
  void _mouse_exited() override { _hover = false; }

 private:
  bool _hover = false, _down = false;
  glm::vec2 _down_at{0.0f};
  float _down_scroll = 0.0f;
};

// A clipped, scrolled column: its content is the first child; the wheel, a drag or the bar move it.
class EncyScroll : public Control {
 public:
  EncyScroll();
  float scroll = 0.0f;
  Control* content = nullptr;
  float max_scroll() const;
  void scroll_by(float dy);
  // Scrolls just enough to show the child's rectangle (content coordinates).
  void reveal(const Control* c);
  void _layout() override;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;
  bool _gui_input(const InputEvent& ev, glm::vec2 local) override;
  // Whether a point (canvas coordinates) lies in the visible part.
  bool shows(glm::vec2 canvas_point) const;

 private:
  bool _dragging = false;
  float _drag_y = 0.0f, _drag_scroll = 0.0f;
};

// The screen's own root on the panel: draws the pictures a few at a time, so the screen opens at once.
class EncyScreen : public Control {
 public:
  EncyScreen() : Control("Encyclopedia") {
    mouse_filter = MouseFilter::PASS;
    full_rect = true;
  }
  UI* ui = nullptr;
  std::string tab = "towers";
  std::string selected;
  EncyScroll* list = nullptr;
  VBoxContainer* detail = nullptr;
  float detail_room = 1e9f;  // the card's inner height
  std::vector<EncyTile*> tiles;
  // Draws every missing portrait now (previews and tests).
  void finish_portraits();
  void process(double dt) override;
  void select(const std::string& id);
  // Arrow keys move the selection to the neighbouring tile; true when the key did something.
  bool key(int key);
  static constexpr int DETAIL_PX = 320;

 private:
  // The selected tile is scrolled into view once the list has been laid out.
  bool _reveal = false;
  void _build_detail(const EncyEntry& e, const std::shared_ptr<Texture2D>& tex, float side, float k);
};

}  // namespace pw
