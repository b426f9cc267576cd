#pragma once
// The settings pages opened from the settings screen (Sound, Display, Controls, Credits) and the quit
// confirmation, built on the interface layer's panel like every other menu screen. Each sets the layer's
// `screen`: "settings-sound", "settings-display", "controls", "credits", "quit-confirm".
#include <functional>
#include <string>

#include "engine/ui/control.h"

namespace pw {

class UI;
class Main;

namespace settings_ui {

void show_sound(UI& ui);
void show_display(UI& ui);
void show_controls(UI& ui);
void show_credits(UI& ui);
void show_quit_confirm(UI& ui);
// What the title menu needs from here: Escape asks to quit, the pad's pointer joins the layer, and the music
// director watches the shell (each made once).
void watch_title_menu(UI& ui);
// Builds the page a `screen` name stands for again (after a resize); false for a screen that is not one of these.
bool rebuild(UI& ui);
// The screens above by their preview names ("sound", "display", "controls", "credits", "quit-confirm"); false
// for another name.
bool stage_preview(Main& m, const std::string& name);
// Saves the last drawn frame as a PNG in the screenshot folder and says so in a toast (or says that it could
// not). Returns the file's path, or "" on failure.
std::string take_screenshot(UI& ui);
// $XDG_PICTURES_DIR/Pathwarden (the variable, else the user-dirs file), falling back to the save folder's
// screenshots/; always the latter while the save folder is not the usual one (--save-dir, tests).
std::string screenshot_folder();
// Flips the fullscreen setting and applies it to the window.
void toggle_fullscreen();
// Puts fullscreen and vsync into effect on the open window (nothing without one).
void apply_display();
// The controls page is waiting for the key of this action ("" when not).
const std::string& capturing();

// A horizontal slider from `lo` to `hi` in whole steps; `on_change` runs while dragging (done false) and once
// more when the pointer lets go (done true).
class Slider : public Control {
 public:
  Slider() : Control("Slider") {}
  int value = 0, lo = 0, hi = 100;
  std::function<void(int value, bool done)> on_change;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;
  bool _gui_input(const InputEvent& ev, glm::vec2 local) override;
  glm::vec2 _minimum_size() const override { return {200.0f, 56.0f}; }

 private:
  void _set_from(float x, bool done);
  bool _drag = false;
};

}  // namespace settings_ui
}  // namespace pw
