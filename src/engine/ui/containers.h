#pragma once
// Containers that place their children: rows and columns, a styled panel, centring, margins.
#include <memory>

#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace pw {

// Children side by side (horizontal) or one above the other (vertical).
class BoxContainer : public Control {
 public:
  enum class Align { BEGIN, CENTER, END };
  explicit BoxContainer(bool vertical_ = false) : Control(vertical_ ? "VBox" : "HBox"), vertical(vertical_) {
    mouse_filter = MouseFilter::PASS;
  }
  bool vertical;
  float separation = 8.0f;
  Align alignment = Align::BEGIN;
  glm::vec2 _minimum_size() const override;
  void _layout() override;
};

class HBoxContainer : public BoxContainer {
 public:
  HBoxContainer() : BoxContainer(false) {}
};
class VBoxContainer : public BoxContainer {
 public:
  VBoxContainer() : BoxContainer(true) {}
};

// A styled box around its children (each child fills the content rectangle).
class PanelContainer : public Control {
 public:
  PanelContainer() : Control("Panel") {}
  std::shared_ptr<StyleBoxFlat> style = std::make_shared<StyleBoxFlat>();
  glm::vec2 _minimum_size() const override;
  void _layout() override;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;
};

// Children at their minimum size, centred.
class CenterContainer : public Control {
 public:
  CenterContainer() : Control("Center") { mouse_filter = MouseFilter::PASS; }
  glm::vec2 _minimum_size() const override;
  void _layout() override;
};

class MarginContainer : public Control {
 public:
  MarginContainer() : Control("Margin") { mouse_filter = MouseFilter::PASS; }
  glm::vec4 margin{0.0f};  // left, top, right, bottom
  glm::vec2 _minimum_size() const override;
  void _layout() override;
};

// Visible controls among the children, in order.
template <class F>
void for_each_child_control(const Control& c, F&& f) {
  for (auto& ch : c.children())
    if (auto* cc = dynamic_cast<Control*>(ch.get()); cc && cc->visible && !cc->is_queued_for_deletion()) f(*cc);
}

}  // namespace pw
