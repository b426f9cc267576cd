// The battle's copy of the progress record and the readings the rules make of it.
#include "game/sim/progress.h"

#include "game/data/db.h"
#include "game/data/meta.h"

namespace pw {

const Progress& Progress::none() {
  static const Progress p;
  return p;
}

bool Progress::has_up(const std::string& id) const { return Meta::has_up_in(_rec, id); }

const json& Progress::up_item(const std::string& id) { return Meta::up_item_of(id); }

double Progress::up_param(const std::string& id, const std::string& key, double fallback) const {
  if (!has_up(id)) return fallback;
  return jnum(jget(up_item(id), "params"), key.c_str(), fallback);
}

std::string Progress::difficulty() const { return jstr(_rec, "difficulty", "normal"); }

double Progress::diff_factor_of(const std::string& difficulty, const std::string& key) {
  return Meta::diff_factor_of(difficulty, key);
}

double Progress::diff_factor(const std::string& key) const { return diff_factor_of(difficulty(), key); }

}  // namespace pw
