// The battle's copy of the progress record and the readings the rules make of it.
#include "game/sim/progress.h"

#include "game/data/db.h"
#include "game/data/meta.h"

namespace pw {

Progress::Progress(json record) : _rec(std::move(record)) { met_enemies = met_in(_rec); }

std::set<std::string> Progress::met_in(const json& record) {
  std::set<std::string> out;
  const json& m = jget(record, "met_enemies");
  if (m.is_array())
    for (auto& v : m)
      if (v.is_string()) out.insert(v.get<std::string>());
  return out;
}

// A "met_enemies" that is not a list holds nothing usable: it starts again as one. Entries that are not ids are
// left where they are.
bool Progress::meet_in(json& record, const std::string& kind) {
  if (kind.empty()) return false;
  if (!record.is_object()) record = json::object();
  json& m = record["met_enemies"];
  if (!m.is_array()) m = json::array();
  for (auto& v : m)
    if (v.is_string() && v.get_ref<const std::string&>() == kind) return false;
  m.push_back(kind);
  return true;
}

bool Progress::meet(const std::string& kind) {
  if (kind.empty() || met_enemies.count(kind)) return false;
  met_enemies.insert(kind);
  meet_in(_rec, kind);
  return true;
}

const Progress& Progress::none() {
  static const Progress p;
  return p;
}

bool Progress::has_up(std::string_view id) const {
  const json& ups = jget(_rec, "ups");
  if (ups.is_array())
    for (auto& u : ups)
      if (u.is_string() && u.get_ref<const std::string&>() == id) return true;
  return false;
}

const json& Progress::up_item(const std::string& id) { return Meta::up_item_of(id); }

// The item is found as Meta::up_item_of finds it, without copying the catalogue's ids.
double Progress::up_param(std::string_view id, const char* key, double fallback) const {
  if (!has_up(id)) return fallback;
  const json& classes = jget(DB::get().meta, "classes");
  if (classes.is_array())
    for (auto& c : classes) {
      const json& items = jget(c, "items");
      if (!items.is_array()) continue;
      for (auto& it : items) {
        const json& iid = jget(it, "id");
        if (iid.is_string() && iid.get_ref<const std::string&>() == id) return jnum(jget(it, "params"), key, fallback);
      }
    }
  return fallback;
}

std::string Progress::difficulty() const { return jstr(_rec, "difficulty", "normal"); }

double Progress::diff_factor_of(const std::string& difficulty, const std::string& key) {
  return Meta::diff_factor_of(difficulty, key);
}

double Progress::diff_factor(const std::string& key) const { return diff_factor_of(difficulty(), key); }

}  // namespace pw
