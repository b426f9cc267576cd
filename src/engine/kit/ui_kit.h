#pragma once
// The UI kit: the game's look in one place. A theme from one accent colour, outlined labels that read on the
// battlefield, chunky coloured buttons, icon-with-text rows, and the small animations every screen uses
// (pulse, pop-in, floating text, count-up), plus the brand line and the site address.
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/scene/texture.h"
#include "engine/ui/containers.h"
#include "engine/ui/widgets.h"

namespace pw {

struct Theme {
  glm::vec4 accent{1.0f, 0.82f, 0.25f, 1.0f};    // headings, gold
  glm::vec4 text{1.0f, 0.957f, 0.839f, 1.0f};    // body text (cream)
  glm::vec4 outline{0.13f, 0.07f, 0.03f, 1.0f};  // dark brown text outline
  glm::vec4 wood{0.36f, 0.23f, 0.13f, 1.0f};
  glm::vec4 wood_edge{0.86f, 0.66f, 0.36f, 1.0f};
};

class UIKit {
 public:
  // "#ffd23f" -> colour; anything unreadable gives white.
  static glm::vec4 hex(const std::string& h, float alpha = 1.0f);
  static glm::vec4 lighten(glm::vec4 c, float k);
  static glm::vec4 darken(glm::vec4 c, float k);

  static Theme make_theme(const glm::vec4& accent);
  // The theme for every control built after this call (the root carries it by convention).
  static void set_theme(Control* root, const Theme& t);
  static const Theme& theme();

  // A label; a colour with negative alpha means the theme's text colour.
  static std::unique_ptr<Label> label(const std::string& text, float font_size,
                                      const glm::vec4& color = glm::vec4(-1.0f));
  // A button in one of "green", "blue", "red", "yellow", "grey" (others: blue). width 0: as wide as its text.
  static std::unique_ptr<Button> button(const std::string& text, std::function<void()> action, float width = 0.0f,
                                        const std::string& colour = "blue");
  static glm::vec4 button_fill(const std::string& colour);
  // An icon and a text side by side; the text label is the child named "Text".
  static std::unique_ptr<HBoxContainer> icon_text(std::shared_ptr<Texture2D> icon, const std::string& text,
                                                  float font_size, const glm::vec4& color = glm::vec4(-1.0f));

  // A gentle repeating grow-and-shrink that draws the eye (runs until the control goes).
  static void pulse(Control* c);
  // Grows in from 70% with a little overshoot while fading in.
  static void pop_in(Control* c);
  // Text at a point of `parent` that rises about 70 pixels and fades out, then frees itself.
  static Label* float_text(Control* parent, const std::string& text, glm::vec2 pos, const glm::vec4& color,
                           float font_size);
  // Counts a label's number up from one whole number to another.
  static void count_up(Label* l, int from, int to, double seconds = 0.9);
  // The game's name as a gold line.
  static std::unique_ptr<Label> brand_line(float font_size);
  // The studio's web address, tagged with where the visit came from.
  static std::string site_url(const std::string& source);

  // Opens a web address through the platform (only http and https leave the game); false when refused or
  // the platform cannot.
  static bool open_url(const std::string& url);
  // Handheld vibration; desktops have none, so this does nothing there.
  static void vibrate(int milliseconds);

 private:
  static Theme& _theme();
};

}  // namespace pw
