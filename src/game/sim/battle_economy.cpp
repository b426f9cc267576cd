// Construction: locks, prices, building, upgrades, powers and sales.
#include <cmath>

#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/holder.h"
#include "game/sim/tower.h"

namespace pw {

namespace {
// Turns gold into towers and back. build(), upgrade() and buy_power() each test their own
// conditions before touching anything, so a direct call that bypasses submit() cannot overspend
// either; then they take the gold, change the tower and emit events. _build() only places a tower,
// without testing or charging. What a tower cost gathers in its spent field, and sell() pays out
// whatever refund() gives.
bool known_tower(const std::string& tid) {
  const json& cat = DB::get().towers;
  return cat.is_object() && cat.contains(tid) && cat[tid].is_object();
}
// A tower already sold is still around until the end of the frame: it must not be sold or paid into twice.
bool listed(const std::vector<Ref<Tower>>& towers, const Tower* t) {
  for (const Ref<Tower>& r : towers)
    if (r.get() == t) return true;
  return false;
}
}  // namespace

// A lock is either a tower id or "family:" plus a family name: "family:mage" shuts out each tower
// whose catalogue record gives mage as its family.
bool Battle::can_build(const std::string& tid) const {
  if (std::find(locked.begin(), locked.end(), tid) != locked.end()) return false;
  const std::string fam = jstr(jget(DB::get().towers, tid.c_str()), "family", "");
  static const std::string pre = "family:";
  for (const std::string& l : locked)
    if (l.compare(0, pre.size(), pre) == 0 && l.size() >= pre.size() && l.substr(pre.size()) == fam) return false;
  return true;
}

int Battle::price_of(const std::string& tid) const {
  const json& d = jget(DB::get().towers, tid.c_str());
  double p = jnum(d, "price", 0.0);
  const std::string fam = jstr(d, "family", "");
  // Without the upgrade the factor is 1.0. A price of 75 with a factor of 0.9 becomes 67.5, which
  // rounds to 68.
  if (fam == "mage") p *= setup.progress.up_param("mage_hermetic_study", "cost_factor", 1.0);
  if (fam == "artillery") p *= setup.progress.up_param("engineer_field_logistics", "cost_factor", 1.0);
  // std::round takes halves away from zero.
  return (int)std::round(p);
}

bool Battle::build(Holder* h, const std::string& tid) {
  if (!h || !known_tower(tid)) return false;
  int price = price_of(tid);
  if (gold < price || h->tower || !can_build(tid)) return false;
  gold -= price;
  _build(h, tid, price);
  emit(BattleEvent::Kind::GOLD_CHANGED).amount = -price;
  return true;
}

Tower* Battle::_build(Holder* h, const std::string& tid, int price) {
  if (!h) return nullptr;
  Tower* t = make_child<Tower>();
  t->uid = new_id();
  t->setup(this, h, tid);
  t->spent = price;
  h->set_tower(t);
  // Until it is listed, tower_by_id() cannot find the tower, and upgrade(), buy_power() and sell()
  // refuse it.
  towers.push_back(Ref<Tower>(t));
  BattleEvent& ev = emit(BattleEvent::Kind::TOWER_BUILT);
  ev.who = t->uid;
  ev.spot = h->uid;
  ev.id = tid;
  ev.at = t->global_position();
  // Tells a paid tower from one staged at price 0.
  ev.flag = price > 0;
  return t;
}

bool Battle::upgrade(Tower* t, const std::string& tid) {
  if (!t || !known_tower(tid) || !listed(towers, t)) return false;
  int price = price_of(tid);
  if (gold < price || !can_build(tid)) return false;
  gold -= price;
  // The new type's full price is added, not the difference: a tower built for 70 and upgraded for
  // 110 has spent 180.
  t->spent += price;
  t->set_type(tid);
  emit(BattleEvent::Kind::GOLD_CHANGED).amount = -price;
  BattleEvent& ev = emit(BattleEvent::Kind::TOWER_CHANGED);
  ev.who = t->uid;
  ev.id = tid;
  ev.at = t->global_position();
  return true;
}

bool Battle::buy_power(Tower* t, const std::string& pid) {
  if (!t || !listed(towers, t)) return false;
  int price = t->power_price(pid);
  int mx = jint(jget(jget(t->d, "powers"), pid.c_str()), "max", 0);
  auto it = t->powers.find(pid);
  // A power not yet bought has no entry and counts as level 0.
  int lvl = it == t->powers.end() ? 0 : it->second;
  if (gold < price || lvl >= mx) return false;
  gold -= price;
  t->spent += price;
  t->buy_power(pid);
  emit(BattleEvent::Kind::GOLD_CHANGED).amount = -price;
  BattleEvent& ev = emit(BattleEvent::Kind::POWER_BOUGHT);
  ev.who = t->uid;
  ev.id = pid;
  // Read after the purchase, so the event carries the new level.
  ev.amount = t->level_of(pid);
  ev.at = t->global_position() + Vec3(0.0f, (float)t->top, 0.0f);
  return true;
}

void Battle::sell(Tower* t) {
  if (!t || !listed(towers, t)) return;
  int back = t->refund();
  add_gold(back);
  Holder* h = t->holder.get();
  if (h) h->set_tower(nullptr);
  // Leaving the list now is what makes a second sale in the same frame fail the listed() test.
  for (size_t i = 0; i < towers.size(); i++)
    if (towers[i].get() == t) {
      towers.erase(towers.begin() + (long)i);
      break;
    }
  BattleEvent& ev = emit(BattleEvent::Kind::TOWER_SOLD);
  ev.who = t->uid;
  ev.spot = h ? h->uid : 0;
  ev.at = t->global_position() + Vec3(0.0f, 0.6f, 0.0f);
  ev.amount = back;
  // Removal comes last because the event above still reads the tower's id and position.
  t->remove();
}

}  // namespace pw
