/*
 * Ties a tower to its spot, loads its record by type id, and works out prices and refunds from
 * that record, so `set_type` must run before either is asked for.
 */
#include "game/tower.h"

#include <cmath>

#include "game/db.h"
#include "game/holder.h"

namespace pw {

void Tower::setup(Battle* battle, Holder* h, const std::string& tid) {
  b = battle;
  holder = Ref<Holder>(h);
  rng.set_seed(Rng::random_seed());
  if (h) {
    position = h->position;
    rally = h->rally;
  }
  set_type(tid);
}

void Tower::set_type(const std::string& tid) {
  id = tid;
  d = jget(DB::get().towers, tid.c_str());
  family = jstr(d, "family", "");
  range_px = jnum(d, "range", 0.0);
}

int Tower::refund() const { return (int)std::round(spent * jnum(d, "refund", 0.0)); }

// The price grows with levels already bought: base 100 and increment 50 give 100 first, then 150,
// then 200.
int Tower::power_price(const std::string& pid) const {
  const json& p = jget(jget(d, "powers"), pid.c_str());
  auto it = powers.find(pid);
  int lvl = it == powers.end() ? 0 : it->second;
  return (int)std::round(jnum(p, "price_base", 0.0) + jnum(p, "price_inc", 0.0) * lvl);
}

void Tower::buy_power(const std::string& pid) { powers[pid] += 1; }

void Tower::remove() { queue_free(); }

// Freezes don't add up: 3 seconds on top of 5 remaining leaves 5.
void Tower::freeze(double secs) { frozen_t = std::max(frozen_t, secs); }

void Tower::tick(double dt) {
  if (frozen_t > 0) frozen_t -= dt;
}

}  // namespace pw
