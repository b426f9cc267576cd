#pragma once
// Text, buttons, images and bars.
#include <functional>
#include <memory>
#include <string>

#include "engine/scene/texture.h"
#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace pw {

class Label : public Control {
 public:
  enum class Align { LEFT, CENTER, RIGHT };
  enum class VAlign { TOP, CENTER, BOTTOM };
  explicit Label(std::string text_ = "", float font_size_ = 28.0f)
      : Control("Label"), text(std::move(text_)), font_size(font_size_) {
    mouse_filter = MouseFilter::IGNORE;
  }
  std::string text;
  float font_size;
  // The display face (titles and headings) instead of the body face.
  bool display = false;
  glm::vec4 color{1.0f};
  float outline_size = 0.0f;
  glm::vec4 outline_color{0.08f, 0.05f, 0.03f, 1.0f};
  Align align = Align::LEFT;
  VAlign valign = VAlign::CENTER;
  bool autowrap = false;
  glm::vec2 _minimum_size() const override;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;
};

class TextureRect : public Control {
 public:
  explicit TextureRect(std::shared_ptr<Texture2D> t = nullptr) : Control("TextureRect"), texture(std::move(t)) {
    mouse_filter = MouseFilter::IGNORE;
  }
  std::shared_ptr<Texture2D> texture;
  // Keep the image's aspect, centred in the rectangle.
  bool keep_aspect = true;
  // With `expand` false the image's own size is the minimum size.
  bool expand = true;
  glm::vec2 _minimum_size() const override;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;
};

class Button : public Control {
 public:
  enum class State { NORMAL, HOVER, PRESSED, DISABLED };
  explicit Button(std::string text_ = "") : Control("Button"), text(std::move(text_)) {}
  std::string text;
  float font_size = 34.0f;
  bool display = false;  // the display face for the caption
  glm::vec4 font_color{1.0f};
  glm::vec4 font_disabled_color{0.75f, 0.75f, 0.75f, 1.0f};
  float font_outline = 6.0f;
  glm::vec4 font_outline_color{0.1f, 0.06f, 0.03f, 0.9f};
  std::shared_ptr<Texture2D> icon;
  float icon_max_width = 0.0f;  // 0: no limit
  glm::vec4 icon_modulate{1.0f}, icon_disabled_modulate{1.0f, 1.0f, 1.0f, 0.45f};
  bool icon_center = true;  // icon alone: centred both ways
  float icon_gap = 10.0f;
  std::shared_ptr<StyleBoxFlat> style_normal = std::make_shared<StyleBoxFlat>(), style_hover, style_pressed,
                                style_disabled, style_focus;
  bool disabled = false;

  // Runs when a press is released over the button.
  Signal<> pressed;
  // Pointer went down / up on the button (animations).
  Signal<> button_down, button_up;
  std::function<void()> on_pressed;

  State state() const;
  glm::vec2 _minimum_size() const override;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;
  bool _gui_input(const InputEvent& ev, glm::vec2 local) override;
  void _mouse_entered() override { _hover = true; }
  void _mouse_exited() override { _hover = false; }

  bool _hover = false, _down = false;
};

class ProgressBar : public Control {
 public:
  ProgressBar() : Control("ProgressBar") { mouse_filter = MouseFilter::IGNORE; }
  double min_value = 0.0, max_value = 100.0, value = 0.0;
  std::shared_ptr<StyleBoxFlat> background = std::make_shared<StyleBoxFlat>(), fill = std::make_shared<StyleBoxFlat>();
  void _draw(Canvas2D& c, const glm::vec4& mod) override;
};

}  // namespace pw
