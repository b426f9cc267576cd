// The battle's way in (commands, each checked, then carried out) and way out (events and effect cues).
#include <algorithm>
#include <cstring>

#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"

namespace pw {

namespace {
// Commands enter through submit(), which stamps and logs them, and _do() then finds the target by
// id, runs its tests in a fixed order and answers with a refusal word or a gold figure. Staging
// commands go on to _stage(), which writes state directly with far fewer tests. On the way out,
// emit() appends to the one event list, fx(), sound() and pop() fill in an entry, and
// take_events() hands the list over by swapping buffers. Commands run at once, so their events
// carry the same tick as the command.
bool known_tower(const std::string& tid) {
  const json& cat = DB::get().towers;
  return cat.is_object() && cat.contains(tid) && cat[tid].is_object();
}

// The order must match the enum's, because command_name() uses the kind as an index and
// command_kind() casts the index back. The assert below compares only the count, so two swapped
// names would still build and would mislabel commands.
const char* const NAMES[] = {"build", "upgrade",   "buy_power", "sell",      "rally",  "move_hero", "arm_spell",
                             "cast",  "call_wave", "take_gold", "set_speed", "revive", "stage"};
constexpr size_t NAME_COUNT = sizeof(NAMES) / sizeof(NAMES[0]);
// This counts the kinds only while STAGE is the last one, so a new kind goes before it.
static_assert(NAME_COUNT == (size_t)BattleCommand::Kind::STAGE + 1, "a name for every command kind");
}  // namespace

// A kind past the table gives "?" instead of a read beyond its end.
const char* command_name(BattleCommand::Kind k) {
  size_t i = (size_t)k;
  return i < NAME_COUNT ? NAMES[i] : "?";
}

// The match is exact, and out keeps its old value when the result is false.
bool command_kind(const std::string& name, BattleCommand::Kind& out) {
  for (size_t i = 0; i < NAME_COUNT; i++)
    if (name == NAMES[i]) {
      out = (BattleCommand::Kind)i;
      return true;
    }
  return false;
}

// The caller's tick is overwritten, and the command is logged before it is tried, so refused
// commands stand in the log too.
CommandResult Battle::submit(const BattleCommand& in) {
  BattleCommand c = in;
  c.tick = tick;
  command_log.push_back(c);
  return _do(c);
}

// The number in a done result is gold spent, so income is negative. The order of the tests decides
// which word is given when several apply: an occupied spot answers OCCUPIED even if the gold is
// short as well.
CommandResult Battle::_do(const BattleCommand& c) {
  using K = BattleCommand::Kind;
  switch (c.kind) {
    case K::BUILD: {
      Holder* h = spot_by_id(c.target);
      if (!h) return CommandResult::refused("GONE");
      if (!known_tower(c.id)) return CommandResult::refused("UNKNOWN");
      if (h->tower) return CommandResult::refused("OCCUPIED");
      if (!can_build(c.id)) return CommandResult::refused("LOCKED");
      int price = price_of(c.id);
      if (gold < price) return CommandResult::refused("NO_GOLD");
      // build() repeats these tests itself. Nothing changes in between, so its result is not
      // looked at.
      build(h, c.id);
      return CommandResult::done(price);
    }
    case K::UPGRADE: {
      Tower* t = tower_by_id(c.target);
      if (!t) return CommandResult::refused("GONE");
      if (!known_tower(c.id)) return CommandResult::refused("UNKNOWN");
      if (!can_build(c.id)) return CommandResult::refused("LOCKED");
      int price = price_of(c.id);
      if (gold < price) return CommandResult::refused("NO_GOLD");
      upgrade(t, c.id);
      return CommandResult::done(price);
    }
    case K::BUY_POWER: {
      Tower* t = tower_by_id(c.target);
      if (!t) return CommandResult::refused("GONE");
      // A power without a max in the tower's record has a limit of 0, so level 0 already answers
      // MAXED.
      int mx = jint(jget(jget(t->d, "powers"), c.id.c_str()), "max", 0);
      if (t->level_of(c.id) >= mx) return CommandResult::refused("MAXED");
      int price = t->power_price(c.id);
      if (gold < price) return CommandResult::refused("NO_GOLD");
      buy_power(t, c.id);
      return CommandResult::done(price);
    }
    case K::SELL: {
      Tower* t = tower_by_id(c.target);
      if (!t) return CommandResult::refused("GONE");
      // Read before the sale, since sell() removes the tower.
      int back = t->refund();
      sell(t);
      return CommandResult::done(-back);
    }
    case K::RALLY: {
      Tower* t = tower_by_id(c.target);
      if (!t) return CommandResult::refused("GONE");
      t->set_rally(c.at);
      fx("dust", c.at + Vec3(0.0f, 0.2f, 0.0f));
      return CommandResult::done();
    }
    case K::MOVE_HERO: {
      Soldier* h = hero.get();
      if (!h || h->dead) return CommandResult::refused("GONE");
      h->move_to(c.at);
      fx("dust", c.at + Vec3(0.0f, 0.15f, 0.0f), Color(1.0f, 0.9f, 0.5f, 1.0f), 0.8);
      return CommandResult::done();
    }
    // Arming alters nothing in the battle; the command only leaves its entry in the log.
    case K::ARM_SPELL:
      return CommandResult::done();
    // The cast functions return nothing, so done here means no more than that the spell's name is
    // known.
    case K::CAST:
      if (c.id == "meteor")
        cast_meteor(c.at);
      else if (c.id == "reinforce")
        cast_reinforce(c.at);
      else
        return CommandResult::refused("UNKNOWN");
      return CommandResult::done();
    case K::CALL_WAVE: {
      if (!can_call_wave()) return CommandResult::refused("NOT_NOW");
      // Kept because call_wave() returns no sum: if gold went from 100 to 130 during the call, the
      // result would be -30.
      int before = gold;
      call_wave();
      return CommandResult::done(before - gold);
    }
    case K::TAKE_GOLD: {
      int n = (int)c.amount;
      add_gold(n);
      ad_gold_taken = true;
      return CommandResult::done(-n);
    }
    case K::SET_SPEED:
      speed = c.amount;
      return CommandResult::done();
    case K::REVIVE:
      // Only these three fields change; gold, enemies and the wave state stay as they were.
      lives = 5;
      over = false;
      running = true;
      return CommandResult::done();
    case K::STAGE:
      return _stage(c);
  }
  return CommandResult::refused("UNKNOWN");
}

// The field sets that tools make: the autopilot's opening in media mode, the preview screens, the menu's backdrop.
CommandResult Battle::_stage(const BattleCommand& c) {
  if (c.id == "tower") {
    Holder* h = spot_by_id(c.target);
    if (!h) return CommandResult::refused("GONE");
    if (!known_tower(c.arg)) return CommandResult::refused("UNKNOWN");
    if (h->tower) return CommandResult::refused("OCCUPIED");
    // _build() is called directly, so locks and gold are not tested and nothing is paid. The
    // amount is only recorded as the tower's spent value.
    _build(h, c.arg, (int)c.amount);
    return CommandResult::done();
  }
  if (c.id == "enemy") {
    // The fields are reused here: amount is the path, target the sub-lane and at.x the distance
    // along it. A lane that does not exist answers UNKNOWN, as does a failed spawn.
    const Lane* ln = lane_of((int)c.amount, (int)c.target);
    Enemy* e = ln ? spawn_enemy(c.arg, (int)c.amount, ln, c.at.x) : nullptr;
    return e ? CommandResult::done() : CommandResult::refused("UNKNOWN");
  }
  if (c.id == "gold") {
    gold = (int)c.amount;
    return CommandResult::done();
  }
  if (c.id == "lives") {
    lives = (int)c.amount;
    return CommandResult::done();
  }
  if (c.id == "running") {
    running = c.amount != 0.0;
    return CommandResult::done();
  }
  if (c.id == "waves") {
    // The amount is passed on as a single time step, however large.
    _tick_waves(c.amount);
    return CommandResult::done();
  }
  if (c.id == "unlock_spells") {
    spell_locked[0] = spell_locked[1] = false;
    return CommandResult::done();
  }
  if (c.id == "enemy_dist") {
    for (const Ref<Enemy>& r : enemies)
      if (Enemy* e = r.get(); e && e->uid == c.target) {
        e->dist = c.amount;
        e->_place();
        return CommandResult::done();
      }
    return CommandResult::refused("GONE");
  }
  if (c.id == "spell_cd") {
    // A name not yet in the map gets a new entry.
    spell_cd[c.arg] = c.amount;
    return CommandResult::done();
  }
  return CommandResult::refused("UNKNOWN");
}

const std::vector<BattleEvent>& Battle::take_events() {
  // Clearing must come before the swap: events then receives an empty vector that keeps its
  // capacity. The other way round, the events just taken would be wiped.
  _taken.clear();
  _taken.swap(events);
  return _taken;
}

// The reference holds only until the next emit(), which may move or clear the list, so callers
// fill in the event before emitting another.
BattleEvent& Battle::emit(BattleEvent::Kind k) {
  // A battle nobody takes events from (a tool, a bare test) must not grow without end.
  if (events.size() >= 100000) events.clear();
  events.emplace_back();
  BattleEvent& ev = events.back();
  ev.kind = k;
  ev.tick = tick;
  return ev;
}

void Battle::fx(const char* kind, const Vec3& at, const Color& c, double scale) {
  BattleEvent& ev = emit(BattleEvent::Kind::EFFECT);
  ev.id = kind;
  ev.at = at;
  ev.color = c;
  ev.scale = scale;
}

// The event's general fields are reused: scale carries the decibels and total the variation.
void Battle::sound(const char* name, double db, double variation) {
  BattleEvent& ev = emit(BattleEvent::Kind::SOUND);
  ev.id = name;
  ev.scale = db;
  ev.total = variation;
}

void Battle::pop(EntityId who, double scale, double secs) {
  BattleEvent& ev = emit(BattleEvent::Kind::POP);
  ev.who = who;
  ev.scale = scale;
  ev.total = secs;
}

// The counter is raised before use, so the first call mixes in 1. One call more or less shifts the
// seed of each later entity and so changes how a replay runs.
uint64_t Battle::entity_seed() {
  // splitmix64 of seed + counter: neighbouring counters give unrelated streams.
  uint64_t z = setup.entity_seed + 0x9e3779b97f4a7c15ULL * (++_spawned);
  // Overflow simply wraps in unsigned arithmetic. Each mixing step can be undone, so different
  // counter values never meet in the same seed.
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

Holder* Battle::spot_by_id(EntityId id) const {
  for (const Ref<Holder>& r : holders)
    if (Holder* h = r.get(); h && h->uid == id) return h;
  return nullptr;
}

// sell() takes a tower out of this list at once, so a later command for its id finds null and
// answers GONE.
Tower* Battle::tower_by_id(EntityId id) const {
  for (const Ref<Tower>& r : towers)
    if (Tower* t = r.get(); t && t->uid == id) return t;
  return nullptr;
}

}  // namespace pw
