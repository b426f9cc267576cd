/*
 * Keeps the player's progress as one JSON record inside the save store and answers questions about
 * it together with the catalogue in DB. setup must bind the store first; until then reads and
 * writes go to a private in-memory record that is not saved. Spent stars, free stars, unlocked
 * levels and hero level are worked out from the record on each call, so there is no second total
 * to keep in step. Changes go through m() and then mark the store as changed, and _touch also
 * tells the listeners.
 */
#include "game/data/meta.h"

#include <climits>
#include <cmath>
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/json_read.h"
#include "engine/core/save_store.h"
#include "game/data/db.h"

namespace pw {

// One shared instance, created on first use. It exists before setup is called, with no store
// bound.
Meta& Meta::get() {
  static Meta m;
  return m;
}

// Looked up on every use rather than kept as a pointer: the save data is an ordered record, and adding any
// other top-level section (settings, ...) moves its entries in memory.
json& Meta::m() {
  if (!_store) return _detached;
  json& d = _store->data;
  // Data that is not an object is replaced by an empty one, since a string key cannot be looked up
  // in a list or a number.
  if (!d.is_object()) d = json::object();
  return d["meta"];
}
// The const form cannot insert a missing "meta", so it returns the private record instead, where
// the other form would create the entry.
const json& Meta::m() const {
  if (!_store) return _detached;
  const json& d = _store->data;
  auto it = d.is_object() ? d.find("meta") : d.end();
  return it != d.end() ? *it : _detached;
}

namespace {
bool finite_number(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }
}  // namespace

bool Meta::setup(SaveStore& store) {
  // Bound before anything else because m(), used below, returns the private record while no store
  // is set.
  _store = &store;
  bool ok = true;
  if (!store.data.is_object()) store.data = json::object();
  // A "meta" that is not a record at all holds nothing to keep: try the next copy of the save.
  for (int tries = 0; store.data.contains("meta") && !store.data["meta"].is_object() && tries <= SaveStore::BACKUPS;
       tries++) {
    // Stays false even when a later backup turns out good, so the caller knows a copy was set
    // aside.
    ok = false;
    if (!store.quarantine("\"meta\" is not a record")) break;
    // The copy just taken may not be an object either, and the "meta" assignment after the loop
    // needs one.
    if (!store.data.is_object()) store.data = json::object();
  }
  // Covers a first start without any progress as well as the case where no copy held a usable
  // record.
  if (!store.data.contains("meta") || !store.data["meta"].is_object()) store.data["meta"] = json::object();
  json& r = m();
  // One field of the wrong type falls back to its default alone; everything else stays as stored.
  std::vector<std::string> reset;
  if (r.contains("stars") && !r["stars"].is_object()) {
    r["stars"] = json::object();
    reset.push_back("stars");
  } else if (r.contains("stars")) {
    json& s = r["stars"];
    size_t bad = 0;
    for (auto it = s.begin(); it != s.end(); ++it)
      if (!finite_number(*it)) bad++;
    if (bad) {
      // Rebuilt in one pass: erasing one by one from an ordered record is quadratic.
      json kept = json::object();
      // Appending to the underlying container skips the search for an equal key that a normal
      // insert makes. That is allowed here because the keys come from an object and are already
      // distinct.
      auto& out = static_cast<json::object_t::Container&>(kept.get_ref<json::object_t&>());
      for (auto it = s.begin(); it != s.end(); ++it)
        if (finite_number(*it))
          out.emplace_back(it.key(), *it);
        else if (reset.size() < 8)
          reset.push_back("stars." + jsonio::cut(it.key()));
      // At most eight bad entries are named. Stars are handled first, so the list holds nothing
      // else yet: with 11 bad entries, eight are named and this adds "(3 more star entries)".
      if (bad > 8) reset.push_back("(" + std::to_string(bad - 8) + " more star entries)");
      s = std::move(kept);
    }
  }
  if (r.contains("ups") && !r["ups"].is_array()) {
    r["ups"] = json::array();
    reset.push_back("ups");
  } else if (r.contains("ups")) {
    json& u = r["ups"];
    json kept = json::array();
    for (auto& v : u)
      if (v.is_string()) kept.push_back(v);
    if (kept.size() != u.size()) {
      reset.push_back("ups (" + std::to_string(u.size() - kept.size()) + " entries that are not ids)");
      u = std::move(kept);
    }
  }
  for (const char* k : {"hero_xp", "plays"})
    if (r.contains(k) && !finite_number(r[k])) {
      r[k] = 0;
      reset.push_back(k);
    }
  // Only the type is checked. An unknown name is kept, and diff_factor_of reads it as "normal".
  if (r.contains("difficulty") && !r["difficulty"].is_string()) {
    r["difficulty"] = "normal";
    reset.push_back("difficulty");
  }
  // Readers truncate the speed into the time scale: anything but 1 to 2 would stop, reverse or flood time.
  if (r.contains("speed")) {
    const json& v = r["speed"];
    if (!finite_number(v) || v.get<double>() < 1.0 || v.get<double>() > 2.0) {
      r["speed"] = 1;
      reset.push_back("speed");
    }
  }
  if (!reset.empty()) {
    std::string list;
    for (auto& k : reset) list += (list.empty() ? "" : ", ") + k;
    std::cerr << "save: meta." << (reset.size() == 1 ? "" : "{") << list << (reset.size() == 1 ? "" : "}")
              << " did not hold a usable value; using the default there and keeping the rest\n";
  }
  // Defaults go in after the type checks, so the rest of the class finds all six entries. Nothing
  // here marks the store as changed.
  if (!r.contains("stars")) r["stars"] = json::object();
  if (!r.contains("ups")) r["ups"] = json::array();
  if (!r.contains("hero_xp")) r["hero_xp"] = 0;
  if (!r.contains("difficulty")) r["difficulty"] = "normal";
  if (!r.contains("speed")) r["speed"] = 1;
  if (!r.contains("plays")) r["plays"] = 0;
  return ok;
}

// The store is marked before the signal goes out, so a listener that saves at once finds the
// change flagged. The signal is sent even without a store.
void Meta::_touch() {
  if (_store) _store->mark_changed();
  changed.emit();
}

int Meta::stars_of(int level_id) const {
  const json& s = jget(m(), "stars");
  return jint(s, std::to_string(level_id).c_str(), 0);
}

namespace {
// Clamps instead of wrapping: 3,000,000,000 becomes INT_MAX, not a negative number.
int saturate(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v; }
}  // namespace

// Summed wide: stored entries stay as they are, whatever their size.
int Meta::total_stars() const {
  long long n = 0;
  const json& s = jget(m(), "stars");
  if (s.is_object())
    for (auto& v : s) n += jtrunc(v);
  return saturate(n);
}

// An id listed twice is owned once and paid for once.
int Meta::spent_stars() const {
  long long n = 0;
  const json& ups = jget(m(), "ups");
  std::unordered_set<std::string> seen;
  if (ups.is_array())
    for (auto& id : ups)
      if (id.is_string() && seen.insert(id.get<std::string>()).second) {
        // A bought id that is no longer in the catalogue gives an empty item and costs nothing, so
        // its stars become free again.
        const json& item = up_item(id.get<std::string>());
        if (!item.empty()) n += jint(item, "price", 0);
      }
  return saturate(n);
}

int Meta::free_stars() const { return saturate((long long)total_stars() - spent_stars()); }

// The highest level with a star decides, not an unbroken run: stars on levels 1 and 4 of 10 unlock
// 5. The result is capped at the level count, so it is 0 when there are no levels.
int Meta::unlocked_levels() const {
  int count = DB::get().level_count();
  int n = 1;
  for (int i = 1; i <= count; i++)
    if (stars_of(i) > 0) n = i + 1;
  return n < count ? n : count;
}

bool Meta::has_up_in(const json& record, const std::string& id) {
  const json& ups = jget(record, "ups");
  if (ups.is_array())
    for (auto& u : ups)
      if (u.is_string() && u.get_ref<const std::string&>() == id) return true;
  return false;
}

bool Meta::has_up(const std::string& id) const { return has_up_in(m(), id); }

// Returns a reference into the catalogue, or a shared empty object for an unknown id; callers test
// empty() rather than a null. The first match wins.
const json& Meta::up_item_of(const std::string& id) {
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

const json& Meta::up_item(const std::string& id) const { return up_item_of(id); }

double Meta::up_param(const std::string& id, const std::string& key, double fallback) const {
  if (!has_up(id)) return fallback;
  return jnum(jget(up_item(id), "params"), key.c_str(), fallback);
}

// Counts the owned items of the class. It is a count, not a position in the list.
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

// Refuses an owned, unknown or too expensive item, then requires the item just before it in the
// same class. The first item of a class has no such condition.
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
  // No balance is reduced here: spent_stars sees the new id on its next call. reset_ups gives the
  // stars back in the same way.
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
  // Matching the old best is not a record, and a first result of 0 stars stores no entry. The play
  // is counted either way.
  bool record = stars > stars_of(level_id);
  if (record) {
    if (!m()["stars"].is_object()) m()["stars"] = json::object();
    m()["stars"][std::to_string(level_id)] = stars;
  }
  _touch();
  return record;
}

// Each threshold reached adds one level, starting from 1, up to 10. With thresholds 100 and 300,
// 250 experience gives level 2.
int Meta::hero_level() const {
  int xp = jint(m(), "hero_xp", 0);
  int level = 1;
  const json& th = jget(DB::get().hero, "xp_thresholds");
  if (th.is_array())
    for (auto& t : th)
      if (xp >= jtrunc(t)) level++;
  return level > 10 ? 10 : level;
}

// Marks the store but does not emit the changed signal, so listeners are not told about
// experience. The sum is made wide and clamped, as two large ints could overflow.
void Meta::add_hero_xp(int amount) {
  m()["hero_xp"] = saturate((long long)jint(m(), "hero_xp", 0) + amount);
  if (_store) _store->mark_changed();
}

std::string Meta::difficulty() const { return jstr(m(), "difficulty", "normal"); }

double Meta::diff_factor_of(const std::string& difficulty, const std::string& key) {
  const json& d = jget(DB::get().rules, "difficulty");
  const json* rec = &jget(d, difficulty.c_str());
  // An unknown difficulty uses the "normal" record; a key missing from the chosen record gives a
  // neutral factor of 1.
  if (!rec->is_object()) rec = &jget(d, "normal");
  return jnum(*rec, key.c_str(), 1.0);
}

double Meta::diff_factor(const std::string& key) const { return diff_factor_of(difficulty(), key); }

}  // namespace pw
