#include "game/data/meta.h"

#include <string>

#include "engine/core/save_store.h"
#include "game/data/db.h"

namespace pw {

Meta& Meta::get() {
  static Meta m;
  return m;
}

// Looked up on every use rather than kept as a pointer: the save data is an ordered record, and adding any
// other top-level section (settings, ...) moves its entries in memory.
json& Meta::m() {
  if (!_store) return _detached;
  json& d = _store->data;
  if (!d.is_object()) d = json::object();
  return d["meta"];
}
const json& Meta::m() const {
  if (!_store) return _detached;
  const json& d = _store->data;
  auto it = d.is_object() ? d.find("meta") : d.end();
  return it != d.end() ? *it : _detached;
}

namespace {
// What a stored record must look like for the readers not to trip over it.
bool shape_ok(const json& m, std::string* why) {
  if (!m.is_object()) return *why = "\"meta\" is not a record", false;
  if (m.contains("stars")) {
    if (!m["stars"].is_object()) return *why = "\"meta.stars\" is not a record", false;
    for (auto& v : m["stars"])
      if (!v.is_number()) return *why = "\"meta.stars\" holds a value that is not a number", false;
  }
  if (m.contains("ups")) {
    if (!m["ups"].is_array()) return *why = "\"meta.ups\" is not a list", false;
    for (auto& v : m["ups"])
      if (!v.is_string()) return *why = "\"meta.ups\" holds an entry that is not an id", false;
  }
  for (const char* k : {"hero_xp", "speed", "plays"})
    if (m.contains(k) && !m[k].is_number()) return *why = std::string("\"meta.") + k + "\" is not a number", false;
  if (m.contains("difficulty") && !m["difficulty"].is_string())
    return *why = "\"meta.difficulty\" is not a text", false;
  return true;
}
}  // namespace

bool Meta::setup(SaveStore& store) {
  _store = &store;
  bool ok = true;
  if (!store.data.is_object()) store.data = json::object();
  if (store.data.contains("meta")) {
    std::string why;
    if (!shape_ok(store.data["meta"], &why)) {
      store.quarantine(why);
      ok = false;
    }
  }
  if (!store.data.contains("meta")) store.data["meta"] = json::object();
  json& r = m();
  if (!r.contains("stars")) r["stars"] = json::object();
  if (!r.contains("ups")) r["ups"] = json::array();
  if (!r.contains("hero_xp")) r["hero_xp"] = 0;
  if (!r.contains("difficulty")) r["difficulty"] = "normal";
  if (!r.contains("speed")) r["speed"] = 1;
  if (!r.contains("plays")) r["plays"] = 0;
  return ok;
}

void Meta::_touch() {
  if (_store) _store->mark_changed();
  changed.emit();
}

int Meta::stars_of(int level_id) const {
  const json& s = jget(m(), "stars");
  return jint(s, std::to_string(level_id).c_str(), 0);
}

int Meta::total_stars() const {
  int n = 0;
  const json& s = jget(m(), "stars");
  if (s.is_object())
    for (auto& v : s) n += jtrunc(v);
  return n;
}

int Meta::spent_stars() const {
  int n = 0;
  const json& ups = jget(m(), "ups");
  if (ups.is_array())
    for (auto& id : ups)
      if (id.is_string()) {
        const json& item = up_item(id.get<std::string>());
        if (!item.empty()) n += jint(item, "price", 0);
      }
  return n;
}

int Meta::unlocked_levels() const {
  int count = DB::get().level_count();
  int n = 1;
  for (int i = 1; i <= count; i++)
    if (stars_of(i) > 0) n = i + 1;
  return n < count ? n : count;
}

bool Meta::has_up(const std::string& id) const {
  const json& ups = jget(m(), "ups");
  if (ups.is_array())
    for (auto& u : ups)
      if (u.is_string() && u.get_ref<const std::string&>() == id) return true;
  return false;
}

const json& Meta::up_item(const std::string& id) const {
  static const json empty = json::object();
  const json& classes = jget(DB::get().meta, "classes");
  if (!classes.is_array()) return empty;
  for (auto& c : classes) {
    const json& items = jget(c, "items");
    if (!items.is_array()) continue;
    for (auto& it : items)
      if (jstr(it, "id") == id) return it;
  }
  return empty;
}

double Meta::up_param(const std::string& id, const std::string& key, double fallback) const {
  if (!has_up(id)) return fallback;
  return jnum(jget(up_item(id), "params"), key.c_str(), fallback);
}

int Meta::class_level(const std::string& cls) const {
  const json& classes = jget(DB::get().meta, "classes");
  if (!classes.is_array()) return 0;
  for (auto& c : classes) {
    if (jstr(c, "id") != cls) continue;
    int n = 0;
    for (auto& it : jget(c, "items"))
      if (has_up(jstr(it, "id"))) n++;
    return n;
  }
  return 0;
}

bool Meta::can_buy(const std::string& id) const {
  if (has_up(id)) return false;
  const json& item = up_item(id);
  if (item.empty() || free_stars() < jint(item, "price", 0)) return false;
  const json& classes = jget(DB::get().meta, "classes");
  for (auto& c : classes) {
    const json& items = jget(c, "items");
    for (size_t i = 0; i < items.size(); i++)
      if (jstr(items[i], "id") == id) return i == 0 || has_up(jstr(items[i - 1], "id"));
  }
  return false;
}

bool Meta::buy(const std::string& id) {
  if (!can_buy(id)) return false;
  m()["ups"].push_back(id);
  _touch();
  return true;
}

void Meta::reset_ups() {
  m()["ups"] = json::array();
  _touch();
}

bool Meta::record_level(int level_id, int stars) {
  m()["plays"] = jint(m(), "plays", 0) + 1;
  bool record = stars > stars_of(level_id);
  if (record) {
    if (!m()["stars"].is_object()) m()["stars"] = json::object();
    m()["stars"][std::to_string(level_id)] = stars;
  }
  _touch();
  return record;
}

int Meta::hero_level() const {
  int xp = jint(m(), "hero_xp", 0);
  int level = 1;
  const json& th = jget(DB::get().hero, "xp_thresholds");
  if (th.is_array())
    for (auto& t : th)
      if (xp >= jtrunc(t)) level++;
  return level > 10 ? 10 : level;
}

void Meta::add_hero_xp(int amount) {
  m()["hero_xp"] = jint(m(), "hero_xp", 0) + amount;
  if (_store) _store->mark_changed();
}

std::string Meta::difficulty() const { return jstr(m(), "difficulty", "normal"); }

double Meta::diff_factor(const std::string& key) const {
  const json& d = jget(DB::get().rules, "difficulty");
  const json* rec = &jget(d, difficulty().c_str());
  if (!rec->is_object()) rec = &jget(d, "normal");
  return jnum(*rec, key.c_str(), 1.0);
}

}  // namespace pw
