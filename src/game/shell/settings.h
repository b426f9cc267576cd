#pragma once
// The player's settings: sound, volumes, language, display, comfort and key bindings, kept in settings.json in
// the user's configuration folder (or the --save-dir folder) apart from the progress record. Written atomically;
// a file that is not a JSON record is kept aside and defaults used; a single value of the wrong type or out of
// range falls back to its default alone.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"

namespace pw {

using json = nlohmann::ordered_json;

class Settings {
 public:
  static Settings& get();

  // A shortcut the player can rebind: its id, the translation key of its name, its default key (SDL keycode).
  struct Action {
    const char* id;
    const char* label;
    int default_key;
  };
  static const std::vector<Action>& ACTIONS();
  // Interface scale: 0 means automatic; otherwise a percentage in this range.
  static constexpr int SCALE_MIN = 90, SCALE_MAX = 150;

  // --- values (the defaults are a first run's) ---
  bool sound = true;        // master switch for effects and music
  int music = 90;           // percent (the tracks are mixed 5.5 dB under the effects already)
  int effects = 100;        // percent
  std::string language;     // "" until the player picks one: the system's language
  bool fullscreen = false;  // desktop fullscreen
  bool vsync = true;
  std::string quality = "auto";  // "auto", "low" or "high"
  int ui_scale = 0;              // 0 (auto) or SCALE_MIN..SCALE_MAX
  bool pause_on_focus_loss = true;
  bool music_pauses = true;  // the music holds while the game is paused
  // Battle readability: floating gold that arrives together shows as one number; hits show their damage.
  bool merge_gold = false;
  bool damage_numbers = false;
  // The window as last left: size 0 means never remembered.
  int window_w = 0, window_h = 0, window_x = 0, window_y = 0;
  bool window_pos = false;
  std::map<std::string, int> keys;  // action id -> SDL keycode

  // Where the file lives: $XDG_CONFIG_HOME/pathwarden/settings.json (~/.config without it) while the save is in
  // the usual data folder, else beside the save (--save-dir). "" while no save file is set: memory only. An
  // explicit folder (tests) wins over all of these.
  static std::string default_path();
  static void set_folder(const std::string& dir) { _folder = dir; }

  // Reads the file at `p` (default_path() when empty). Without a file, what `legacy` holds (the old save's
  // "settings" section: sound, language) is taken over once and written out. Returns false when the file was
  // damaged or held a bad value (each one said on stderr). Puts every value back to its default first.
  bool load(const std::string& p = "", const json* legacy = nullptr);
  // Writes the file now (atomically). False, and a line on stderr, when it could not be written.
  bool save();
  const std::string& path() const { return _path; }
  // What load() complained about, for tests.
  const std::vector<std::string>& problems() const { return _problems; }

  json to_json() const;
  // Takes every valid value from a record; each bad one keeps its default and adds a line to problems().
  void from_json(const json& j);
  void reset();

  // The key of an action (its default when unbound) and the actions that share a key with it.
  int key_of(const std::string& action) const;
  std::vector<std::string> conflicts(const std::string& action) const;
  // The action a key triggers (the first in ACTIONS order on a conflict), or "".
  std::string action_for(int key) const;
  void bind(const std::string& action, int key);
  void reset_keys();
  // A key's name for the controls page and the file ("F12", "Space", "P"); "" for none.
  static std::string key_name(int key);
  // The keycode of a name written by key_name (any letter case), or 0.
  static int key_from_name(const std::string& name);

  // The interface scale in effect, as a factor (automatic: 1). Captures always use 1.
  double ui_scale_factor() const { return ui_scale == 0 ? 1.0 : ui_scale / 100.0; }

  // Puts the values into the running game: sound switch and effects volume (the sound player), music volume
  // (the music stream), language. Display values are read by the window at start and by the display page.
  void apply() const;
  // Changed and written: apply, save and tell the listeners.
  void commit();
  Signal<> changed;

 private:
  static std::string _folder;
  std::string _path;
  std::vector<std::string> _problems;
};

}  // namespace pw
