/*
 * Keeps one process-wide set of player options, stores it as JSON and pushes it into the sound,
 * music, language and interface scale. load() fixes the file path that save() reuses, puts every
 * value back to its default and lets from_json() lay the valid fields over them. It does not touch
 * the running game, so apply() has to follow. Changes made while the game runs go through
 * commit(), which applies, writes and signals. Key bindings are keycodes in memory and key names
 * in the file.
 */
#include "game/shell/settings.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "engine/core/files.h"
#include "engine/core/save_store.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/music_stream.h"
#include "engine/kit/sound_openal.h"
#include "engine/platform/viewport.h"
#include "engine/ui/ui_layer.h"

namespace fs = std::filesystem;

namespace pw {

std::string Settings::_folder;

// Built on the first call. Until load() has set a path, save() reports success without writing
// anything.
Settings& Settings::get() {
  static Settings s;
  return s;
}

// The order counts: action_for() gives a shared key to the earliest entry. The ids are also the
// names under "keys" in the file, so renaming one makes from_json() skip the player's binding for
// it.
const std::vector<Settings::Action>& Settings::ACTIONS() {
  static const std::vector<Action> a = {
      {"pause", "KEY_PAUSE", SDLK_p},
      {"call_wave", "KEY_CALL_WAVE", SDLK_SPACE},
      {"speed_1", "KEY_SPEED_1", SDLK_1},
      {"speed_2", "KEY_SPEED_2", SDLK_2},
      {"spell_meteor", "KEY_METEOR", SDLK_q},
      {"spell_reinforce", "KEY_REINFORCE", SDLK_w},
      {"hero", "KEY_HERO", SDLK_h},
      {"screenshot", "KEY_SCREENSHOT", SDLK_F12},
      {"fullscreen", "KEY_FULLSCREEN", SDLK_F11},
  };
  return a;
}

namespace {
// The save folder's default, worked out as the file helpers do: a save folder elsewhere was given by --save-dir.
std::string default_data_folder() {
  // A variable that is set but empty counts as unset. With neither variable usable the result is
  // empty, which default_path() takes as having no usual folder.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return (fs::path(xdg) / "pathwarden").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (fs::path(home) / ".local" / "share" / "pathwarden").string();
  return "";
}

// UTC time to the second, 15 characters and a terminator, used to name a damaged file that is set
// aside.
std::string stamp() {
  std::time_t t = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", std::gmtime(&t));
  return buf;
}

// The pointer leads into the static table, so it stays valid; null means the id is not a known
// action.
const Settings::Action* find_action(const std::string& id) {
  for (const auto& a : Settings::ACTIONS())
    if (id == a.id) return &a;
  return nullptr;
}
}  // namespace

std::string Settings::default_path() {
  // A folder set by set_folder() is taken before the save path is even asked for.
  if (!_folder.empty()) return (fs::path(_folder) / "settings.json").string();
  // Settings go where the progress goes: without a save file (tests that keep no files) they stay in memory,
  // and a save kept elsewhere than the usual data folder (--save-dir) takes them along.
  const std::string& save = Kit::get().save().path();
  if (save.empty()) return "";
  fs::path folder = fs::path(save).parent_path();
  std::string data = default_data_folder();
  // Both paths are compared as text after normalising, so "/data/./pathwarden" equals
  // "/data/pathwarden", but symbolic links are not followed.
  if (data.empty() || folder.lexically_normal() != fs::path(data).lexically_normal())
    return (folder / "settings.json").string();
  // The save is in the usual place, so the settings go to the configuration folder. If only
  // XDG_DATA_HOME is set, there is no base for that folder and the file stays beside the save.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  fs::path base;
  if (xdg && *xdg)
    base = xdg;
  else if (home && *home)
    base = fs::path(home) / ".config";
  else
    return (folder / "settings.json").string();
  return (base / "pathwarden" / "settings.json").string();
}

void Settings::reset() {
  // A fresh object carries the header's initial values, so the defaults are written down once.
  // Fields are copied one by one, which leaves the path, the problem list and the listeners of
  // `changed` alone; a new setting must be added here too.
  Settings d;
  sound = d.sound;
  music = d.music;
  effects = d.effects;
  language = d.language;
  fullscreen = d.fullscreen;
  vsync = d.vsync;
  quality = d.quality;
  ui_scale = d.ui_scale;
  pause_on_focus_loss = d.pause_on_focus_loss;
  music_pauses = d.music_pauses;
  merge_gold = d.merge_gold;
  damage_numbers = d.damage_numbers;
  window_w = window_h = window_x = window_y = 0;
  window_pos = false;
  reset_keys();
}

// Clearing first drops any stray ids; afterwards the map holds exactly one entry per action.
void Settings::reset_keys() {
  keys.clear();
  for (const auto& a : ACTIONS()) keys[a.id] = a.default_key;
}

// The JSON type keeps insertion order, so the file lists the fields in the order they are set
// here.
json Settings::to_json() const {
  json j = json::object();
  j["version"] = 1;
  j["sound"] = sound;
  j["music"] = music;
  j["effects"] = effects;
  j["language"] = language;
  j["fullscreen"] = fullscreen;
  j["vsync"] = vsync;
  j["quality"] = quality;
  // Automatic is 0 in memory but "auto" in the file. A plain 0 would be refused on the next load,
  // being below SCALE_MIN.
  j["ui_scale"] = ui_scale == 0 ? json("auto") : json(ui_scale);
  j["pause_on_focus_loss"] = pause_on_focus_loss;
  j["music_pauses"] = music_pauses;
  j["merge_gold"] = merge_gold;
  j["damage_numbers"] = damage_numbers;
  // An unknown size leaves the whole entry out. The position needs its own flag because 0,0 is a
  // real place on the desktop.
  if (window_w > 0 && window_h > 0) {
    json w = {{"width", window_w}, {"height", window_h}};
    if (window_pos) w["x"] = window_x, w["y"] = window_y;
    j["window"] = w;
  }
  json k = json::object();
  // key_of() supplies the default for an action without an entry, so the file names a key for each
  // action.
  for (const auto& a : ACTIONS()) k[a.id] = key_name(key_of(a.id));
  j["keys"] = k;
  return j;
}

void Settings::from_json(const json& j) {
  // Only records the complaint. The field keeps whatever it held, so "using the default" is true
  // only when reset() ran before, as in load().
  auto bad = [this](const std::string& field, const std::string& want) {
    _problems.push_back("\"" + field + "\" " + want + "; using the default");
  };
  auto boolean = [&](const char* key, bool& out) {
    if (!j.contains(key)) return;
    if (j[key].is_boolean())
      out = j[key].get<bool>();
    else
      bad(key, "is not true or false");
  };
  // The range is tested before rounding: with 0 to 100, 72.6 becomes 73, but 100.4 is refused and
  // not rounded down to 100.
  auto percent = [&](const char* key, int& out, int lo, int hi) {
    if (!j.contains(key)) return;
    const json& v = j[key];
    if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= lo && v.get<double>() <= hi)
      out = (int)std::lround(v.get<double>());
    else
      bad(key, "is not a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  };
  boolean("sound", sound);
  percent("music", music, 0, 100);
  percent("effects", effects, 0, 100);
  // An empty string is valid and means no choice was made. Other values must be in the language
  // list at this moment, so that list has to be filled before the settings are read.
  if (j.contains("language")) {
    const json& v = j["language"];
    const auto& known = Language::get().languages();
    if (v.is_string() &&
        (v.get<std::string>().empty() || std::find(known.begin(), known.end(), v.get<std::string>()) != known.end()))
      language = v.get<std::string>();
    else
      bad("language", "is not a language the game has");
  }
  boolean("fullscreen", fullscreen);
  boolean("vsync", vsync);
  if (j.contains("quality")) {
    const json& v = j["quality"];
    if (v.is_string() && (v == "auto" || v == "low" || v == "high"))
      quality = v.get<std::string>();
    else
      bad("quality", "is not \"auto\", \"low\" or \"high\"");
  }
  if (j.contains("ui_scale")) {
    const json& v = j["ui_scale"];
    if (v.is_string() && v == "auto")
      ui_scale = 0;
    else if (v.is_number() && v.get<double>() >= SCALE_MIN && v.get<double>() <= SCALE_MAX)
      ui_scale = (int)std::lround(v.get<double>());
    else
      bad("ui_scale", "is not \"auto\" or a percentage from 90 to 150");
  }
  boolean("pause_on_focus_loss", pause_on_focus_loss);
  boolean("music_pauses", music_pauses);
  boolean("merge_gold", merge_gold);
  boolean("damage_numbers", damage_numbers);
  if (j.contains("window")) {
    const json& w = j["window"];
    // Accepts JSON integers only, so 1280.0 fails. The value is read as a long long and checked
    // against the range before it is narrowed to int.
    auto whole = [&](const char* k, int lo, int hi, int& out) {
      if (!w.contains(k) || !w[k].is_number_integer()) return false;
      long long v = w[k].get<long long>();
      if (v < lo || v > hi) return false;
      out = (int)v;
      return true;
    };
    int ww = 0, hh = 0, xx = 0, yy = 0;
    // Both sides are read into locals first, so a good width with a bad height changes nothing.
    if (w.is_object() && whole("width", 320, 16384, ww) && whole("height", 240, 16384, hh)) {
      window_w = ww;
      window_h = hh;
      // The position counts only as a pair. A missing or bad coordinate drops it without a
      // complaint and the size is still kept: 1280x720 with only "x" gives that size, no position
      // and zeros.
      window_pos = whole("x", -32768, 32768, xx) && whole("y", -32768, 32768, yy);
      window_x = window_pos ? xx : 0;
      window_y = window_pos ? yy : 0;
    } else {
      bad("window", "is not a size of at least 320x240");
    }
  }
  if (j.contains("keys")) {
    const json& k = j["keys"];
    if (!k.is_object()) {
      bad("keys", "is not a record");
    } else {
      // Each binding is judged alone, so one bad name costs only that action its key. Two actions
      // may end up on the same key; conflicts() reports that.
      for (auto it = k.begin(); it != k.end(); ++it) {
        if (!find_action(it.key())) continue;  // a shortcut a later version dropped
        int code = it.value().is_string() ? key_from_name(it.value().get<std::string>()) : 0;
        if (code)
          keys[it.key()] = code;
        else
          bad("keys." + it.key(), "is not a key name");
      }
    }
  }
}

bool Settings::load(const std::string& p, const json* legacy) {
  // Set before anything is read, because the takeover from the old save below already calls
  // save().
  _path = p.empty() ? default_path() : p;
  _problems.clear();
  reset();
  auto text = _path.empty() ? std::nullopt : files::read_file(_path);
  if (!text) {
    // First run of this version: take over what the save kept (sound switch, language), then write the file.
    if (legacy && legacy->is_object()) {
      // Copies just these two fields, so nothing else in the old record can reach from_json(). If
      // neither is present, no file is written.
      json old = json::object();
      for (const char* k : {"sound", "language"})
        if (legacy->contains(k)) old[k] = (*legacy)[k];
      from_json(old);
      _problems.clear();  // a bad old value just stays at its default
      if (!old.empty()) save();
    }
    return true;
  }
  // The last argument turns exceptions off, so broken text comes back as a discarded value. Valid
  // JSON that is not an object, such as a list, is treated as damaged too.
  json parsed = json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    // Renaming keeps the player's damaged file for inspection and frees the name for the next
    // save().
    std::string aside = _path + ".corrupt-" + stamp();
    std::error_code ec;
    fs::rename(_path, aside, ec);
    if (ec)
      std::cerr << "settings: " << _path
                << " is damaged (not a JSON record) and could not be moved aside: " << ec.message()
                << "; using the defaults\n";
    else
      std::cerr << "settings: " << _path << " is damaged (not a JSON record); kept as " << aside
                << ", using the defaults\n";
    _problems.push_back("not a JSON record");
    return false;
  }
  from_json(parsed);
  for (const std::string& why : _problems) std::cerr << "settings: " << _path << ": " << why << "\n";
  // False here still means the good values were taken; only the listed ones stayed at their
  // defaults.
  return _problems.empty();
}

bool Settings::save() {
  if (_path.empty()) return true;  // kept in memory only (see default_path)
  fs::path dir = fs::path(_path).parent_path();
  // A bare file name has an empty parent path and needs no folder.
  if (!dir.empty()) files::make_dirs(dir.string());
  if (!files::write_atomic(_path, to_json().dump(2) + "\n")) {
    std::cerr << "settings: could not write " << _path << "\n";
    return false;
  }
  return true;
}

// The stored binding comes first, then the table's default, then 0 for an unknown id.
int Settings::key_of(const std::string& action) const {
  auto it = keys.find(action);
  if (it != keys.end()) return it->second;
  const Action* a = find_action(action);
  return a ? a->default_key : 0;
}

std::vector<std::string> Settings::conflicts(const std::string& action) const {
  std::vector<std::string> out;
  int k = key_of(action);
  // Key 0 means no key, so it never counts as shared.
  if (!k) return out;
  for (const auto& a : ACTIONS())
    if (action != a.id && key_of(a.id) == k) out.push_back(a.id);
  return out;
}

std::string Settings::action_for(int key) const {
  // SDL's letter keycodes are the lower-case characters, so 'Q' (81) becomes 113, which is SDLK_q.
  // bind() and key_from_name() fold the same way, and the plain comparison below relies on it.
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  for (const auto& a : ACTIONS())
    if (key_of(a.id) == key) return a.id;
  return "";
}

// Does not take the key away from another action: binding "hero" to P leaves "pause" on P as well,
// and "pause", being earlier in the table, then gets the key press. Unknown ids and key 0 are
// ignored.
void Settings::bind(const std::string& action, int key) {
  if (!find_action(action) || key == 0) return;
  if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
  keys[action] = key;
}

std::string Settings::key_name(int key) {
  if (key == 0) return "";
  // Copied into a string at once, since SDL may reuse its buffer on the next call.
  const char* n = SDL_GetKeyName((SDL_Keycode)key);
  return n ? std::string(n) : std::string();
}

int Settings::key_from_name(const std::string& name) {
  // Empty and overlong names give 0, the same answer as a name SDL does not know.
  if (name.empty() || name.size() > 40) return 0;
  SDL_Keycode k = SDL_GetKeyFromName(name.c_str());
  if (k == SDLK_UNKNOWN) return 0;
  if (k >= 'A' && k <= 'Z') k += 'a' - 'A';
  return (int)k;
}

// Can be called repeatedly, as it sets values outright. The effects gain is 0.8 times the square
// of the percentage: 100 gives 0.8, 50 gives 0.2. Only the OpenAL player has that gain; any other
// gets just the on/off switch.
void Settings::apply() const {
  Kit& kit = Kit::get();
  kit.sound->enabled = sound;
  // The effects slider scales the player's own gain; the curve matches the music's.
  if (auto* al = dynamic_cast<SoundOpenAL*>(kit.sound.get())) al->master_gain = 0.8f * float(effects * effects) / 1e4f;
  MusicStream& m = MusicStream::get();
  m.set_enabled(sound);
  m.set_volume(music / 100.0);
  // Without a choice the current language is left as it is, and choosing the current one again
  // does nothing.
  if (!language.empty() && Language::get().current() != language) Language::get().set_current(language);
  // Pictures of a fixed size (captures, movies) are taken at the interface's own scale.
  UILayer::user_scale = Viewport::main().keep_size ? 1.0f : (float)ui_scale_factor();
}

// Listeners run last, so they find the new values already in effect. A failed write does not stop
// the signal; it is only reported on stderr.
void Settings::commit() {
  apply();
  save();
  changed.emit();
}

}  // namespace pw
