// The settings screen and its pages (Sound, Display, Controls, Credits), and the quit confirmation.
#include "game/ui/ui_settings.h"

#include <SDL.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/files.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "engine/platform/app_window.h"
#include "engine/platform/build_info.h"
#include "engine/platform/open_url.h"
#include "engine/platform/viewport.h"
#include "game/bot/autopilot.h"
#include "game/data/hud_zones.h"
#include "game/shell/main.h"
#include "game/shell/music_director.h"
#include "game/shell/settings.h"
#include "game/ui/ui.h"
#include "game/ui/ui_fit.h"
#include "game/ui/ui_gamepad.h"

namespace pw {

namespace settings_ui {

namespace {
// The engine's key code for Escape. Each page compares incoming keys with it, and the controls
// page also passes it to key_name() for the fixed "back" row.
constexpr int KEY_ESC = 27;
constexpr float ROW_W = 1000.0f, PAGE_W = 1100.0f;
// Id of the action whose new key is awaited, or empty when none is. It lives outside the page
// because the controls page is rebuilt from scratch on each click, and the wait has to survive
// that. At most one action can wait at a time.
std::string g_capture;

// Listens to the keyboard while its page shows: Escape goes back a page; on the controls page the next key
// becomes the binding being changed. Goes with the page.
class KeyCatcher : public Control {
 public:
  // The handler gets the key code and returns true when it has used the key. The event is then
  // marked consumed, and catchers called later skip it. A catcher already queued for deletion
  // stays silent, so a page on its way out cannot answer a key meant for the page that replaced
  // it.
  explicit KeyCatcher(std::function<bool(int)> on_key) : Control("KeyCatcher"), _on_key(std::move(on_key)) {
    mouse_filter = MouseFilter::IGNORE;
    _conn = Viewport::main().input.connect([this](InputEvent& ev) {
      if (ev.consumed || ev.type != InputEvent::Type::KEY_DOWN || is_queued_for_deletion()) return;
      if (_on_key && _on_key(ev.key)) ev.consumed = true;
    });
  }
  // The connected lambda holds `this`, so it has to be disconnected before the object goes, or the
  // next key press would call into freed memory.
  ~KeyCatcher() override { Viewport::main().input.disconnect(_conn); }

 private:
  std::function<bool(int)> _on_key;
  int _conn = -1;
};

// The catcher becomes a child of the panel, so the panel must already be built when this is
// called. That is why pages call it after page_panel().
void catch_keys(UI& ui, std::function<bool(int)> f) { ui.panel->add_child(std::make_unique<KeyCatcher>(std::move(f))); }

std::unique_ptr<Label> heading(const std::string& text) {
  auto h = UIKit::label(text, 58, UI::GOLD);
  h->align = Label::Align::CENTER;
  h->outline_size = 14;
  return h;
}

// A caption on the left of a row, taking the free width.
std::unique_ptr<Label> caption(const std::string& text, float size = 36.0f) {
  auto cap = UIKit::label(text, size);
  cap->align = Label::Align::LEFT;
  cap->outline_size = 10;
  cap->size_flags_h = Control::FILL | Control::EXPAND;
  return cap;
}

// Adds a named, centred row to the box and returns a plain pointer to it. The box owns the row,
// and callers only use the pointer while filling it in.
HBoxContainer* row(VBoxContainer* box, const char* name, float w = ROW_W) {
  auto* r = box->make_child<HBoxContainer>();
  r->set_name(name);
  r->separation = 16;
  r->custom_minimum_size = {w, 0};
  r->size_flags_h = Control::SHRINK_CENTER;
  return r;
}

// Names the button and hands it over to `to`, returning a non-owning pointer for later changes
// such as `disabled`. A height of 0 leaves the button's own minimum height alone; the rows pass 76
// or 68 to get a lower button.
Button* add_button(Control* to, std::unique_ptr<Button> b, const char* name, float h = 0.0f) {
  b->set_name(name);
  b->size_flags_v = Control::SHRINK_CENTER;
  if (h > 0.0f) b->custom_minimum_size.y = h;
  return to->add_child(std::move(b));
}

void back_button(UI& ui, VBoxContainer* box, std::function<void()> to) {
  auto b = UIKit::button(Language::get().tr("BACK"), std::move(to), 820, "blue");
  b->size_flags_h = Control::SHRINK_CENTER;
  add_button(box, std::move(b), "Back");
  (void)ui;
}

// An on/off switch as on the settings screen, rebuilding `page` after the change.
void switch_row(UI& ui, VBoxContainer* box, const char* name, const std::string& text, bool on,
                std::function<void(bool)> set, void (*page)(UI&)) {
  // The click handler works from the `on` captured when the row was built: it passes !on to `set`,
  // commits, then rebuilds the page. The rebuild makes a new button holding the new state, so this
  // one never has to change its own text or colour.
  HBoxContainer* r = row(box, name);
  r->add_child(caption(text));
  UI* u = &ui;
  add_button(r,
             UIKit::button(
                 Language::get().tr(on ? "ON" : "OFF"),
                 [u, on, set, page] {
                   set(!on);
                   Settings::get().commit();
                   page(*u);
                 },
                 220, on ? "green" : "red"),
             "Switch", 76);
}

std::string percent(int v) { return std::to_string(v) + " %"; }

// A row of caption, slider and number. `on_change` gets the value and whether the drag has ended,
// so callers can apply a change at once and write it only at the end. The range is the slider's
// default, 0 to 100.
void slider_row(VBoxContainer* box, const char* name, const std::string& text, int value,
                std::function<void(int, bool)> on_change) {
  HBoxContainer* r = row(box, name);
  auto cap = caption(text);
  // Takes back the EXPAND that caption() sets. With a fixed 300 for the caption and 160 for the
  // number, the slider alone takes the remaining width, and the tracks of several rows line up.
  cap->size_flags_h = Control::FILL;
  cap->custom_minimum_size = {300, 0};
  r->add_child(std::move(cap));
  auto s = std::make_unique<Slider>();
  s->value = value;
  s->size_flags_h = Control::FILL | Control::EXPAND;
  s->size_flags_v = Control::SHRINK_CENTER;
  auto num = UIKit::label(percent(value), 36);
  num->set_name("Value");
  num->align = Label::Align::RIGHT;
  num->outline_size = 10;
  num->custom_minimum_size = {160, 0};  // room for "100 %": the track must not move under a drag
  // Taken while `num` still owns the label, since the pointer is moved into the row further down.
  // The callback goes through this reference and checks it, so a label that is gone is skipped
  // rather than written to.
  Ref<Label> nl(num.get());
  s->on_change = [nl, on_change](int v, bool done) {
    if (Label* l = nl.get()) l->text = percent(v);
    on_change(v, done);
  };
  r->add_child(std::move(s));
  r->add_child(std::move(num));
}

// A row of choices with the chosen one in green.
void choice_row(UI& ui, VBoxContainer* box, const char* name, const std::string& text,
                const std::vector<std::pair<std::string, std::string>>& choices, const std::string& chosen,
                std::function<void(const std::string&)> pick, void (*page)(UI&), float bw = 170.0f) {
  // Each button carries its own copy of its id (`id = id`), because the list of choices is usually
  // a temporary that is gone by the time of the click. A click stores the id, commits and rebuilds
  // the page, which moves the green to the new choice. If `chosen` matches no id, all the buttons
  // stay blue.
  HBoxContainer* r = row(box, name);
  r->separation = 10;
  r->add_child(caption(text));
  UI* u = &ui;
  for (const auto& [id, label] : choices)
    add_button(r,
               UIKit::button(
                   label,
                   [u, id = id, pick, page] {
                     pick(id);
                     Settings::get().commit();
                     page(*u);
                   },
                   bw, id == chosen ? "green" : "blue"),
               ("Choice_" + id).c_str(), 76);
}

// The common start of every page here. The old screen is cleared before the new name is set, and
// the dimming goes in before the panel. The name put in `screen` is what rebuild() later matches,
// so a new page needs an entry there too.
VBoxContainer* page_panel(UI& ui, const std::string& screen, float w = PAGE_W) {
  ui._clear();
  ui.screen = screen;
  ui.hud->visible = false;
  ui._dim();
  return ui._center_panel(w);
}
// Runs beside the shell every frame: keeps the window as the settings say (at start: size, place, fullscreen,
// vsync), remembers what the player does to it (F11, dragging, resizing), and pauses a battle when the window
// loses focus if the player wants that. Captures, movies and the offscreen driver are left alone.
class WindowWatch : public Node {
 public:
  explicit WindowWatch(Main* m) : Node("WindowWatch"), _main(m) { process_mode = ProcessMode::ALWAYS; }
  void process(double) override {
    AppWindow* w = AppWindow::current();
    if (!w || !w->is_open() || w->offscreen() || !_main) return;
    auto* win = (SDL_Window*)w->sdl_window();
    Viewport& vp = Viewport::main();
    Settings& s = Settings::get();
    // Fixed sizes and picture runs win over anything remembered.
    bool fixed = vp.keep_size || vp.writing_movie || taking_pictures();
    // The first frame with an open window only puts the remembered state into effect and notes the
    // focus, then returns. Comparing in the same frame could take the window's starting state for
    // a change by the player and store it over the remembered one.
    if (!_started) {
      _started = true;
      if (!fixed) {
        if (s.window_w > 0 && s.window_h > 0 && !s.fullscreen) SDL_SetWindowSize(win, s.window_w, s.window_h);
        if (s.window_pos && on_a_display(s.window_x, s.window_y, s.window_w, s.window_h))
          SDL_SetWindowPosition(win, s.window_x, s.window_y);
        apply_display();
      }
      // Reads the real focus, so a window that opens in the background does not count as having
      // just lost it.
      _focused = (SDL_GetWindowFlags(win) & SDL_WINDOW_INPUT_FOCUS) != 0;
      return;
    }
    Uint32 flags = SDL_GetWindowFlags(win);
    bool focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    // Acts on the change from focused to unfocused, not on the state, so pause() is called once
    // per loss and not on every frame in the background. Runs played by the bot carry on without
    // focus.
    if (_focused && !focused && s.pause_on_focus_loss && !fixed && !_main->bot) _main->pause();
    _focused = focused;
    if (fixed) return;
    // SDL_WINDOW_FULLSCREEN_DESKTOP is made of two bits, one of them shared with
    // SDL_WINDOW_FULLSCREEN. The comparison asks for both; a plain non-zero test would also match
    // the other fullscreen mode.
    bool full = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    bool changed = false;
    if (full != s.fullscreen) s.fullscreen = full, changed = true;  // F11 in the window
    // Size and place are noted only for an ordinary window. Fullscreen, maximized and minimized
    // geometry is left out so that it does not replace the size the player chose for the window.
    if (!full && !(flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) {
      int ww = 0, hh = 0, x = 0, y = 0;
      SDL_GetWindowSize(win, &ww, &hh);
      SDL_GetWindowPosition(win, &x, &y);
      // Sizes below 320x240 are not remembered. `!s.window_pos` makes the first pass count as a
      // change even when the numbers happen to match, so that a position gets recorded.
      if (ww >= 320 && hh >= 240 &&
          (ww != s.window_w || hh != s.window_h || !s.window_pos || x != s.window_x || y != s.window_y)) {
        s.window_w = ww, s.window_h = hh, s.window_x = x, s.window_y = y, s.window_pos = true;
        // Every further change sets the timer back to 1.0, so a long drag leads to one write after
        // the last movement instead of one per frame.
        _settle = 1.0;  // written once the dragging stops
      }
    }
    // Counts down by one step per call and reports a change on the step that reaches zero or less.
    // After that the first test fails, so the write happens once. A fullscreen change does not
    // wait for this and is saved in the same frame.
    if (_settle > 0.0 && (_settle -= SceneTree::STEP) <= 0.0) changed = true;
    if (changed) s.save();
  }

 private:
  // Matches on the start of each argument, so an option with a value attached to its name counts
  // as well.
  bool taking_pictures() const {
    for (const std::string& a : _main->args())
      if (a.rfind("--menushot", 0) == 0 || a.rfind("--autotest", 0) == 0 || a.rfind("--capture-size", 0) == 0)
        return true;
    return false;
  }
  // A remembered place on a screen that is no longer there would leave the window out of sight.
  static bool on_a_display(int x, int y, int w, int h) {
    // Tests one point, the middle of the window's width and 16 pixels down, against each display.
    // With x = 100, y = 50 and a width of 1280 the point is (740, 66), which lies on a 1920x1080
    // display at the origin; with x = 2000 it is (2640, 66), which does not. A width of 0 is
    // treated as 1, and a display whose bounds cannot be read is skipped.
    for (int i = 0; i < SDL_GetNumVideoDisplays(); i++) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) != 0) continue;
      int cx = x + std::max(w, 1) / 2, cy = y + 16;  // the title bar's middle
      if (cx >= r.x && cx < r.x + r.w && cy >= r.y && cy < r.y + r.h) return true;
    }
    return false;
  }
  Main* _main;
  bool _started = false, _focused = true;
  double _settle = 0.0;
};

// Replaces only a leading $HOME: with HOME=/home/me, "$HOME/Pictures" becomes "/home/me/Pictures".
// Without HOME the text comes back unchanged, still starting with '$', and screenshot_folder()
// turns it down because it is not an absolute path.
std::string expand_home(const std::string& p) {
  const char* home = std::getenv("HOME");
  if (p.rfind("$HOME", 0) == 0 && home && *home) return std::string(home) + p.substr(5);
  return p;
}

// The pictures folder as the desktop names it: the variable, else the user-dirs file; "" when unknown.
std::string pictures_dir() {
  if (const char* v = std::getenv("XDG_PICTURES_DIR"); v && *v) return expand_home(v);
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path f;
  if (cfg && *cfg)
    f = std::filesystem::path(cfg) / "user-dirs.dirs";
  else if (home && *home)
    f = std::filesystem::path(home) / ".config" / "user-dirs.dirs";
  else
    return "";
  // A file that cannot be opened needs no check of its own: getline fails at once and the function
  // ends with "".
  std::ifstream in(f);
  std::string line;
  while (std::getline(in, line)) {
    // The name has to stand at the very start of the line, so lines commented out with '#' do not
    // match. The 17 below is the length of this prefix including '='. The first match decides, and
    // a surrounding pair of quotes is removed before $HOME is expanded.
    if (line.rfind("XDG_PICTURES_DIR=", 0) != 0) continue;
    std::string v = line.substr(17);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return expand_home(v);
  }
  return "";
}
}  // namespace

std::string screenshot_folder() {
  // The folder is the one holding the open save file, or the general save folder when the save has
  // no path. This function only works out a path; take_screenshot() creates the folder.
  const std::string& save = Kit::get().save().path();
  std::filesystem::path folder =
      save.empty() ? std::filesystem::path(files::save_dir()) : std::filesystem::path(save).parent_path();
  std::filesystem::path fallback = folder / "screenshots";
  // A save kept elsewhere (--save-dir, tests) keeps its pictures beside it, out of the player's own folders.
  std::string cfg = Settings::default_path();
  if (cfg.empty() || std::filesystem::path(cfg).parent_path() == folder) return fallback.string();
  std::string pics = pictures_dir();
  std::error_code ec;
  // Relative or unexpanded paths and folders that do not exist fall back to the save folder. The
  // error_code overload reports a failed lookup as false, where the other overload would throw.
  if (pics.empty() || pics[0] != '/' || !std::filesystem::is_directory(pics, ec)) return fallback.string();
  return (std::filesystem::path(pics) / "Pathwarden").string();
}

std::string take_screenshot(UI& ui) {
  Language& l = Language::get();
  Viewport& vp = Viewport::main();
  std::string dir = screenshot_folder();
  char stamp[32];
  std::time_t t = std::time(nullptr);
  // The stamp is 15 characters plus the terminator, well within the buffer. It runs from year to
  // second, so sorting the files by name also sorts them by time.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
  std::string path;
  // The stamp is only exact to the second, so further pictures within one second get a suffix: the
  // plain name first, then "-2", "-3" and so on, up to the first name not in use.
  for (int i = 1; i < 100; i++) {
    path = dir + "/pathwarden-" + stamp + (i > 1 ? "-" + std::to_string(i) : "") + ".png";
    if (!files::file_exists(path)) break;
  }
  // The order matters: without a save_screenshot hook no folder is created, and the folder has to
  // exist before the picture is written. A failure in any of the three ends in the same toast and
  // an empty result.
  bool ok = vp.save_screenshot && files::make_dirs(dir) && vp.save_screenshot(path, false, 0.9f);
  if (!ok) {
    ui.toast(l.tr("SCREENSHOT_FAILED"));
    return "";
  }
  // Only the toast gets the shortened form, for example "~/Pictures/..." for
  // "/home/me/Pictures/...". The caller gets the full path.
  std::string shown = path;
  if (const char* home = std::getenv("HOME"); home && *home && shown.rfind(home, 0) == 0)
    shown = "~" + shown.substr(std::string(home).size());
  ui.toast(l.trf("SCREENSHOT_SAVED", {shown}));
  return path;
}

void apply_display() {
  AppWindow* w = AppWindow::current();
  if (!w || !w->is_open() || w->offscreen()) return;
  const Settings& s = Settings::get();
  auto* win = (SDL_Window*)w->sdl_window();
  // Compares the window's real state with the setting and toggles only when they differ, so
  // calling this repeatedly does no harm. A bare toggle would flip the window back on the second
  // call.
  bool full = (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (full != s.fullscreen) w->toggle_fullscreen();
  // Interval 1 makes buffer swaps wait for the screen's refresh, and 0 does not wait. While a
  // movie is being written the interval is left as it is.
  if (!Viewport::main().writing_movie) SDL_GL_SetSwapInterval(s.vsync ? 1 : 0);
}

void toggle_fullscreen() {
  Settings& s = Settings::get();
  // The setting changes first and the window follows, because apply_display() brings the window to
  // whatever the setting says. WindowWatch then finds both in agreement and does not take this for
  // a change made from outside.
  s.fullscreen = !s.fullscreen;
  s.commit();
  apply_display();
}

// --- the slider ---

void Slider::_draw(Canvas2D& c, const glm::vec4& mod) {
  glm::vec4 m = mod * self_modulate;
  // An empty range puts the knob at the left end instead of dividing by zero. The knob's centre
  // stays one radius inside both ends: at width 600 it runs from 20 to 580, so value 25 of 0 to
  // 100 lands at 160. _set_from() uses the same margins, so the knob sits under the pointer.
  float k = hi > lo ? float(value - lo) / float(hi - lo) : 0.0f;
  float r = 20.0f, y = size.y * 0.5f, x0 = r, x1 = std::max(r, size.x - r);
  float kx = x0 + (x1 - x0) * k;
  c.rounded_rect({x0 - 8, y - 9, x1 - x0 + 16, 18}, Color(0.12f, 0.07f, 0.04f, 0.85f) * m, 9.0f);
  c.rounded_rect({x0 - 8, y - 9, kx - x0 + 16, 18}, UI::GOLD * m, 9.0f);
  c.circle({kx, y}, r + 3.0f, Color(0.13f, 0.07f, 0.03f, 1.0f) * m);
  c.circle({kx, y}, r, (_drag ? UIKit::lighten(UI::CREAM, 0.2f) : UI::CREAM) * m);
}

// The reverse of the mapping in _draw(): at width 600, x = 300 gives (300 - 20) / 560 = 0.5 and so
// the value 50. Positions past either end are clamped. The right end is kept at least 1 beyond the
// left so that a very narrow slider does not divide by zero.
void Slider::_set_from(float x, bool done) {
  float r = 20.0f, x0 = r, x1 = std::max(r + 1.0f, size.x - r);
  float k = std::clamp((x - x0) / (x1 - x0), 0.0f, 1.0f);
  int v = lo + (int)std::lround(k * float(hi - lo));
  bool moved = v != value;
  value = v;
  // While dragging, on_change runs only when the whole-number value has changed. On release it
  // runs even without a change, because the pages write the setting on that last call.
  if ((moved || done) && on_change) on_change(value, done);
}

bool Slider::_gui_input(const InputEvent& ev, glm::vec2 local) {
  using T = InputEvent::Type;
  // Only the press has to be inside. Once `_drag` is set, moves and the release are handled
  // wherever the pointer is, so a drag can run past the ends and still finishes with its done
  // call.
  bool inside = local.x >= 0 && local.y >= 0 && local.x <= size.x && local.y <= size.y;
  if (ev.type == T::MOUSE_DOWN && ev.button == 1 && inside) {
    _drag = true;
    _set_from(local.x, false);
    return true;
  }
  if (ev.type == T::MOUSE_MOVE && _drag) {
    _set_from(local.x, false);
    return true;
  }
  if (ev.type == T::MOUSE_UP && ev.button == 1 && _drag) {
    _drag = false;
    _set_from(local.x, true);
    return true;
  }
  return false;
}

// --- pages ---

void show_sound(UI& ui) {
  Language& l = Language::get();
  Settings& s = Settings::get();
  VBoxContainer* box = page_panel(ui, "settings-sound");
  box->add_child(heading(l.tr("SOUND")));
  // The state shown comes from the sound object itself, while a click writes the setting and
  // leaves the commit to switch_row().
  switch_row(
      ui, box, "SoundToggle", l.tr("SOUND"), Kit::get().sound->enabled, [](bool v) { Settings::get().sound = v; },
      show_sound);
  // The volume is applied on each step so the player hears it during the drag, and committed only
  // on release.
  slider_row(box, "Music", l.tr("MUSIC"), s.music, [](int v, bool done) {
    Settings& st = Settings::get();
    st.music = v;
    if (done)
      st.commit();
    else
      st.apply();
  });
  // Shared because the handler is stored in a std::function, which may be copied; every copy then
  // sees the same last value. Starting at -100 puts every value from 0 to 100 at least 8 away, so
  // the first movement always plays. After a sample at 50, the next comes at 58 or 42.
  auto last_sample = std::make_shared<int>(-100);
  slider_row(box, "Effects", l.tr("EFFECTS"), s.effects, [last_sample](int v, bool done) {
    Settings& st = Settings::get();
    st.effects = v;
    // Applied before the sample is played, so that the sample is heard at the level just chosen.
    st.apply();
    // A sample at the new level every few steps of the drag, and when it is let go.
    if (done || std::abs(v - *last_sample) >= 8) {
      Kit::get().sound->play("coin");
      *last_sample = v;
    }
    if (done) st.commit();
  });
  switch_row(
      ui, box, "MusicPauses", l.tr("MUSIC_PAUSES"), s.music_pauses, [](bool v) { Settings::get().music_pauses = v; },
      show_sound);
  UI* u = &ui;
  back_button(ui, box, [u] { u->show_settings(); });
  catch_keys(ui, [u](int key) {
    if (key != KEY_ESC) return false;
    u->show_settings();
    return true;
  });
  fit_button_texts(ui.panel);
}

void show_display(UI& ui) {
  Language& l = Language::get();
  Settings& s = Settings::get();
  VBoxContainer* box = page_panel(ui, "settings-display");
  box->add_child(heading(l.tr("DISPLAY")));
  switch_row(
      ui, box, "Fullscreen", l.tr("FULLSCREEN"), s.fullscreen, [](bool v) { Settings::get().fullscreen = v; },
      show_display);
  switch_row(
      ui, box, "Vsync", l.tr("VSYNC"), s.vsync, [](bool v) { Settings::get().vsync = v; }, show_display);
  choice_row(
      ui, box, "Quality", l.tr("QUALITY"),
      {{"auto", l.tr("AUTO")}, {"low", l.tr("QUALITY_LOW")}, {"high", l.tr("QUALITY_HIGH")}}, s.quality,
      [](const std::string& q) { Settings::get().quality = q; }, show_display);
  // The environment variable is for testing drivers and wins over the page: say so rather than seem broken.
  if (const char* env = std::getenv("PW_QUALITY"); env && *env) {
    auto note = UIKit::label(l.trf("QUALITY_ENV", {env}), 26, glm::vec4(glm::vec3(UI::CREAM), 0.8f));
    note->set_name("QualityEnv");
    note->outline_size = 2;
    note->align = Label::Align::CENTER;
    box->add_child(std::move(note));
  }
  {
    // Built by hand instead of with choice_row(), because it mixes a choice (Auto) with steps of
    // 10 that depend on the current value.
    HBoxContainer* r = row(box, "Scale");
    r->separation = 10;
    r->add_child(caption(l.tr("UI_SCALE")));
    UI* u = &ui;
    auto set = [u](int v) {
      Settings::get().ui_scale = v;
      Settings::get().commit();
      show_display(*u);
    };
    int cur = s.ui_scale;
    // 0 stands for automatic and is shown as 100 %, so the steps start from there: from Auto, "-"
    // stores 90 and "+" stores 110. Auto's green button is what tells it apart from a chosen 100.
    int shown = cur == 0 ? 100 : cur;
    add_button(r,
               UIKit::button(
                   l.tr("AUTO"), [set] { set(0); }, 150, cur == 0 ? "green" : "blue"),
               "ScaleAuto", 76);
    Button* minus = add_button(r,
                               UIKit::button(
                                   "-", [set, shown] { set(std::max(Settings::SCALE_MIN, shown - 10)); }, 96, "blue"),
                               "ScaleDown", 76);
    // At the floor that keeps ring labels readable a smaller choice would change nothing.
    glm::vec2 win = glm::vec2(Viewport::main().size());
    // Compares the scales that would really result in this window. At 90 % it asks whether 0.8
    // comes out at least as large as 0.9; if so, a floor is holding both and the button is
    // switched off. The answer depends on the window's size, so it is worked out again on each
    // build of the page.
    minus->disabled =
        shown <= Settings::SCALE_MIN || hud::ui_scale(win, (shown - 10) / 100.0f) >= hud::ui_scale(win, shown / 100.0f);
    auto val = UIKit::label(percent(shown), 36);
    val->set_name("ScaleValue");
    val->align = Label::Align::CENTER;
    val->outline_size = 10;
    val->custom_minimum_size = {130, 0};
    r->add_child(std::move(val));
    Button* plus = add_button(r,
                              UIKit::button(
                                  "+", [set, shown] { set(std::min(Settings::SCALE_MAX, shown + 10)); }, 96, "blue"),
                              "ScaleUp", 76);
    plus->disabled = shown >= Settings::SCALE_MAX;
  }
  switch_row(
      ui, box, "PauseOnFocus", l.tr("PAUSE_FOCUS"), s.pause_on_focus_loss,
      [](bool v) { Settings::get().pause_on_focus_loss = v; }, show_display);
  // Battle readability, off until the player wants it.
  switch_row(
      ui, box, "MergeGold", l.tr("MERGE_GOLD"), s.merge_gold, [](bool v) { Settings::get().merge_gold = v; },
      show_display);
  switch_row(
      ui, box, "DamageNumbers", l.tr("DAMAGE_NUMBERS"), s.damage_numbers,
      [](bool v) { Settings::get().damage_numbers = v; }, show_display);
  UI* u = &ui;
  back_button(ui, box, [u] { u->show_settings(); });
  catch_keys(ui, [u](int key) {
    if (key != KEY_ESC) return false;
    u->show_settings();
    return true;
  });
  fit_button_texts(ui.panel);
}

// A reference to the live variable: it changes as soon as a wait starts or ends, so copy it to
// keep the value.
const std::string& capturing() { return g_capture; }

// The page is drawn entirely from g_capture and the stored bindings. A click on a key button only
// changes g_capture and rebuilds; the catcher at the end receives the key, binds it and rebuilds
// again.
void show_controls(UI& ui) {
  Language& l = Language::get();
  Settings& s = Settings::get();
  VBoxContainer* box = page_panel(ui, "controls", 1360.0f);
  box->separation = 8;
  box->add_child(heading(l.tr("CONTROLS")));
  UI* u = &ui;
  for (const auto& a : Settings::ACTIONS()) {
    std::string id = a.id;
    HBoxContainer* r = row(box, ("Key_" + id).c_str(), 1260.0f);
    r->add_child(caption(l.tr(a.label), 32));
    std::vector<std::string> clash = s.conflicts(id);
    if (!clash.empty()) {
      std::string names;
      // conflicts() gives action ids, and the inner loop looks up each one's label to show
      // translated names joined by commas. The warning only informs: the double binding stays in
      // force, with its button in red.
      for (const std::string& c : clash)
        for (const auto& b : Settings::ACTIONS())
          if (c == b.id) names += (names.empty() ? "" : ", ") + l.tr(b.label);
      auto warn = UIKit::label(l.trf("KEY_CONFLICT", {names}), 24, UIKit::hex("#ff9b8a"));
      warn->set_name("Conflict");
      warn->outline_size = 6;
      warn->align = Label::Align::RIGHT;
      warn->size_flags_h = Control::FILL | Control::EXPAND;
      r->add_child(std::move(warn));
    }
    bool waiting = g_capture == id;
    std::string text = waiting ? l.tr("PRESS_KEY") : Settings::key_name(s.key_of(id));
    std::string colour = waiting ? "yellow" : (clash.empty() ? "blue" : "red");
    add_button(r,
               UIKit::button(
                   text,
                   [u, id] {
                     // A second click on the waiting row cancels the wait, and a click on another
                     // row moves it there.
                     g_capture = g_capture == id ? "" : id;
                     show_controls(*u);
                   },
                   300, colour),
               "Bind", 68);
    // The pad's button for the same thing, for players who hold one.
    auto pad = UIKit::label(pad_ui::pad_button(id), 30, glm::vec4(glm::vec3(UI::CREAM), 0.75f));
    pad->set_name("PadButton");
    pad->outline_size = 6;
    pad->align = Label::Align::CENTER;
    pad->custom_minimum_size = {150, 0};
    r->add_child(std::move(pad));
  }
  {
    // Escape always backs out, so it is shown but cannot be taken.
    HBoxContainer* r = row(box, "Key_back", 1260.0f);
    r->add_child(caption(l.tr("KEY_BACK"), 32));
    Button* b = add_button(r, UIKit::button(Settings::key_name(KEY_ESC), nullptr, 300, "grey"), "Bind", 68);
    b->disabled = true;
    auto pad = UIKit::label(pad_ui::pad_button("back"), 30, glm::vec4(glm::vec3(UI::CREAM), 0.75f));
    pad->outline_size = 6;
    pad->align = Label::Align::CENTER;
    pad->custom_minimum_size = {150, 0};
    r->add_child(std::move(pad));
  }
  HBoxContainer* bottom = row(box, "Bottom", 1100.0f);
  bottom->separation = 20;
  bottom->alignment = BoxContainer::Align::CENTER;
  add_button(bottom,
             UIKit::button(
                 l.tr("RESET_KEYS"),
                 [u] {
                   // Ends any wait first, otherwise the rebuilt page would still ask for a key
                   // after the reset.
                   g_capture.clear();
                   Settings::get().reset_keys();
                   Settings::get().commit();
                   show_controls(*u);
                 },
                 440, "red"),
             "ResetKeys");
  add_button(bottom,
             UIKit::button(
                 l.tr("BACK"),
                 [u] {
                   g_capture.clear();
                   u->show_settings();
                 },
                 440, "blue"),
             "Back");
  // The catcher works in two modes. With nothing waiting it uses only Escape, to go back, and lets
  // other keys through. While an action waits it uses up every key: Escape cancels without
  // binding, and any other key is bound and committed.
  catch_keys(ui, [u](int key) {
    if (g_capture.empty()) {
      if (key != KEY_ESC) return false;
      u->show_settings();
      return true;
    }
    // Copied before the clear, since bind() still needs the id. The wait has to be over before
    // show_controls() runs, or the row would be drawn as waiting again.
    std::string id = g_capture;
    g_capture.clear();
    if (key != KEY_ESC) {
      Settings::get().bind(id, key);
      Settings::get().commit();
    }
    show_controls(*u);
    return true;
  });
  fit_button_texts(ui.panel);
}

void show_credits(UI& ui) {
  Language& l = Language::get();
  VBoxContainer* box = page_panel(ui, "credits", 1300.0f);
  box->add_child(heading(l.tr("CREDITS_PAGE")));
  // The libraries and fonts come from the one list the package's copyright file is made from.
  std::string libs;
  for (const auto& p : build_info::third_party()) libs += (libs.empty() ? "" : ", ") + p.name + " (" + p.licence + ")";
  for (const char* key : {"CREDITS_TEAM", "CREDITS_MUSIC", "CREDITS_LIBS"}) {
    std::string text = l.tr(key);
    // Wrapped in std::string to compare the text; comparing the two `const char*` directly would
    // compare addresses.
    if (std::string(key) == "CREDITS_LIBS") text += ": " + libs + ".";
    auto t = UIKit::label(text, 30, glm::vec4(glm::vec3(UI::CREAM), 0.95f));  // 16 px on a 1024x768 window
    t->set_name(key);
    t->outline_size = 2;
    t->autowrap = true;
    t->align = Label::Align::CENTER;
    t->custom_minimum_size = {1200, 0};
    box->add_child(std::move(t));
  }
  UI* u = &ui;
  back_button(ui, box, [u] { u->show_settings(); });
  catch_keys(ui, [u](int key) {
    if (key != KEY_ESC) return false;
    u->show_settings();
    return true;
  });
}

void show_quit_confirm(UI& ui) {
  Language& l = Language::get();
  VBoxContainer* box = page_panel(ui, "quit-confirm", 820.0f);
  box->add_child(heading(l.tr("QUIT_ASK")));
  HBoxContainer* r = row(box, "Choices", 740.0f);
  r->separation = 20;
  UI* u = &ui;
  add_button(r,
             UIKit::button(
                 l.tr("QUIT_NO"), [u] { u->show_menu(); }, 360, "blue"),
             "Stay");
  // Only raises a flag on the viewport, so the click handler returns normally and the shutdown
  // happens elsewhere.
  add_button(r,
             UIKit::button(
                 l.tr("QUIT"), [] { Viewport::main().quit_requested = true; }, 360, "red"),
             "Quit");
  // Escape again is "no": a player who pressed it by accident presses it again.
  catch_keys(ui, [u](int key) {
    if (key != KEY_ESC) return false;
    u->show_menu();
    return true;
  });
  fit_button_texts(ui.panel);
}

void watch_title_menu(UI& ui) {
  g_capture.clear();  // a binding never waits on another screen: the keyboard would seem dead
  UI* u = &ui;
  // The screen's name is checked at the time of the key press, so the catcher does nothing if
  // another screen has taken over while it still exists.
  catch_keys(ui, [u](int key) {
    if (key != KEY_ESC || u->screen != "menu") return false;
    show_quit_confirm(*u);
    return true;
  });
  pad_ui::attach(ui);
  if (Main* m = ui.main) {
    // The title menu can be shown many times, but these two nodes must exist only once. A
    // MusicDirector already queued for deletion does not count as present. WindowWatch has no
    // check of its own and relies on being added together with the director, so the two additions
    // belong together.
    bool have = false;
    for (auto& c : m->children())
      if (dynamic_cast<MusicDirector*>(c.get()) && !c->is_queued_for_deletion()) have = true;
    if (!have) {
      m->add_child(std::make_unique<MusicDirector>(m));
      m->add_child(std::make_unique<WindowWatch>(m));
    }
  }
}

bool rebuild(UI& ui) {
  // A reference to a string that the page functions overwrite. Each branch therefore returns right
  // after its call, so the changed name is never compared with the later ones.
  const std::string& s = ui.screen;
  if (s == "settings-sound") return show_sound(ui), true;
  if (s == "settings-display") return show_display(ui), true;
  if (s == "controls") return show_controls(ui), true;
  if (s == "credits") return show_credits(ui), true;
  if (s == "quit-confirm") return show_quit_confirm(ui), true;
  return false;
}

bool stage_preview(Main& m, const std::string& name) {
  UI* ui = m.ui;
  void (*page)(UI&) = nullptr;
  if (name == "sound") page = show_sound;
  if (name == "display") page = show_display;
  if (name == "controls") page = show_controls;
  if (name == "credits") page = show_credits;
  if (name == "quit-confirm") page = show_quit_confirm;
  // The result tells whether the name is known, not whether anything was drawn: a known name
  // without an interface layer still returns true.
  if (!page) return false;
  if (ui) page(*ui);
  return true;
}

}  // namespace settings_ui

// --- the settings screen ---

std::unique_ptr<Control> UI::_toggle(const std::string& caption, bool on, std::function<void(bool)> action) {
  // Unlike switch_row() this does not commit, so the action must store the change itself, as
  // _set_sound() does. The action runs before show_settings(), which reads the state again to draw
  // the switch.
  auto row = std::make_unique<HBoxContainer>();
  row->set_name("Toggle");
  row->separation = 20;
  row->custom_minimum_size = {820, 0};
  row->size_flags_h = Control::SHRINK_CENTER;
  auto cap = UIKit::label(caption, 38);
  cap->align = Label::Align::LEFT;
  cap->outline_size = 10;
  cap->size_flags_h = Control::FILL | Control::EXPAND;
  row->add_child(std::move(cap));
  Language& l = Language::get();
  auto b = UIKit::button(
      l.tr(on ? "ON" : "OFF"),
      [this, on, action] {
        if (action) action(!on);
        show_settings();
      },
      220, on ? "green" : "red");
  b->set_name("Switch");
  b->size_flags_v = Control::SHRINK_CENTER;
  row->add_child(std::move(b));
  return row;
}

void UI::_set_sound(bool on) {
  // Sets the running sound as well as the stored setting, because the settings screen draws its
  // switch from `enabled` straight after this.
  Kit::get().sound->enabled = on;
  Settings& s = Settings::get();
  s.sound = on;
  s.commit();
}

void UI::_load_settings() {
  Settings& s = Settings::get();
  // Read afresh whenever the layer starts: the file is the truth between runs.
  const json& d = Kit::get().save().data;
  // The is_object() and contains() checks must come first: on a const json, operator[] with a
  // missing key is undefined behaviour. The pointer leads into the save's data, so it is used at
  // once and not kept.
  const json* legacy = d.is_object() && d.contains("settings") ? &d["settings"] : nullptr;
  s.load("", legacy);
  s.apply();
}

void UI::show_settings() {
  // Every way back to this screen ends a pending key capture, including ones that do not pass
  // through the controls page's own Back button.
  settings_ui::g_capture.clear();
  _clear();
  screen = "settings";
  hud->visible = false;
  _dim();
  VBoxContainer* box = _center_panel(900);
  Language& l = Language::get();

  auto head = UIKit::label(l.tr("SETTINGS"), 58, GOLD);
  head->align = Label::Align::CENTER;
  head->outline_size = 14;
  box->add_child(std::move(head));

  auto sound = _toggle(l.tr("SOUND"), Kit::get().sound->enabled, [](bool v) { _set_sound(v); });
  sound->set_name("SoundToggle");
  box->add_child(std::move(sound));

  // The pages, right under the master switch.
  {
    auto* pages = box->make_child<HBoxContainer>();
    pages->set_name("Pages");
    pages->separation = 12;
    pages->size_flags_h = Control::SHRINK_CENTER;
    UI* u = this;
    struct P {
      const char* key;
      const char* name;
      void (*open)(UI&);
    };
    // The table is a temporary, so each button copies the function pointer out of its entry
    // instead of holding on to the entry.
    for (const P& p :
         {P{"SOUND_PAGE", "SoundPage", settings_ui::show_sound}, P{"DISPLAY", "DisplayPage", settings_ui::show_display},
          P{"CONTROLS", "ControlsPage", settings_ui::show_controls},
          P{"CREDITS_PAGE", "CreditsPage", settings_ui::show_credits}}) {
      auto b = UIKit::button(
          l.tr(p.key), [u, open = p.open] { open(*u); }, 196, "blue");
      b->set_name(p.name);
      b->font_size = 34;
      pages->add_child(std::move(b));
    }
  }

  auto add = [box](std::unique_ptr<Button> b, const char* name) {
    b->set_name(name);
    b->size_flags_h = Control::SHRINK_CENTER;
    return box->add_child(std::move(b));
  };
  std::string lang = l.current() == "vi" ? "Tiếng Việt" : "English";
  add(UIKit::button(
          l.tr("LANGUAGE") + ": " + lang,
          [this] {
            // Toggles first and then stores the resulting language code. The screen is rebuilt
            // because the labels hold text that was already translated when they were made.
            Language::get().toggle();
            Settings::get().language = Language::get().current();
            Settings::get().commit();
            show_settings();
          },
          820, "blue"),
      "Language");
  // The address is set when the game is built; without one the row stays, greyed, and opens nothing.
  std::string site = build_info::website();
  // Joins the parameter with '?' or with '&', depending on whether the address already has a
  // query: "page" becomes "page?from=settings" and "page?a=1" becomes "page?a=1&from=settings".
  if (!site.empty()) site += std::string(site.find('?') == std::string::npos ? "?" : "&") + "from=settings";
  Button* visit = add(UIKit::button(
                          l.tr("VISIT_SITE"),
                          [site] {
                            if (!site.empty()) platform::open_url(site);
                          },
                          820, site.empty() ? "grey" : "yellow"),
                      "Site");
  visit->disabled = site.empty();
  // Small print on the plain wood: a thin outline keeps the letters open, where the usual one clogged them.
  auto credits = UIKit::label(l.tr("CREDITS"), 26, glm::vec4(glm::vec3(CREAM), 0.9f));
  credits->set_name("Credits");
  credits->outline_size = 2;
  credits->autowrap = true;
  credits->align = Label::Align::CENTER;
  credits->custom_minimum_size = {820, 0};
  box->add_child(std::move(credits));
  // Blue, as every other dialog's way back.
  add(UIKit::button(
          l.tr("BACK"), [this] { show_menu(); }, 820, "blue"),
      "Back");
  // Comes last so that every button is already in the panel when the texts are fitted.
  fit_button_texts(panel);
}

}  // namespace pw
