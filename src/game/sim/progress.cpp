// The battle's copy of the progress record and the readings the rules make of it.
#include "game/sim/progress.h"

#include "game/data/db.h"

namespace pw {

const Progress& Progress::none() {
  static const Progress p;
  return p;
}

bool Progress::has_up(const std::string& id) const {
  const json& ups = jget(_rec, "ups");
  if (ups.is_array())
    for (auto& u : ups)
      if (u.is_string() && u.get_ref<const std::string&>() == id) return true;
  return false;
}

const json& Progress::up_item(const std::string& id) {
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

double Progress::up_param(const std::string& id, const std::string& key, double fallback) const {
  if (!has_up(id)) return fallback;
  return jnum(jget(up_item(id), "params"), key.c_str(), fallback);
}

std::string Progress::difficulty() const { return jstr(_rec, "difficulty", "normal"); }

double Progress::diff_factor_of(const std::string& difficulty, const std::string& key) {
  const json& d = jget(DB::get().rules, "difficulty");
  const json* rec = &jget(d, difficulty.c_str());
  if (!rec->is_object()) rec = &jget(d, "normal");
  return jnum(*rec, key.c_str(), 1.0);
}

double Progress::diff_factor(const std::string& key) const { return diff_factor_of(difficulty(), key); }

}  // namespace pw
