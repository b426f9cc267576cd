// The wave scheduler: groups one after another, their waves side by side, enemies onto their sub-lanes.
#include <algorithm>
#include <cmath>

#include "game/data/db.h"
#include "game/sim/battle.h"

namespace pw {

// The static empty array gives callers a reference that stays valid even without a level or with
// malformed groups.
const json& Battle::groups() const {
  static const json none = json::array();
  if (!lv) return none;
  const json& g = jget(*lv, "groups");
  return g.is_array() ? g : none;
}

int Battle::group_count() const { return (int)groups().size(); }

// A positive next_t is a running countdown and a negative one means none is running. Without a
// countdown only the very first group can be called; later ones must wait for _tick_waves to start
// theirs.
bool Battle::can_call_wave() const {
  if (!running || over || next_group >= group_count()) return false;
  return next_t > 0.0 || (next_group == 0 && next_t < 0.0);
}

// Gives zero-based path indexes without duplicates, in order of appearance: paths 2, 1, 2 become
// {1, 0}. They are not clamped to the existing lanes, unlike in next_wave_on.
std::vector<int> Battle::next_paths() const {
  std::vector<int> out;
  if (next_group >= group_count()) return out;
  const json& waves = jget(groups()[next_group], "waves");
  if (!waves.is_array()) return out;
  for (const json& w : waves) {
    int p = jint(w, "path", 1) - 1;
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  }
  return out;
}

void Battle::call_wave() {
  if (!can_call_wave()) return;
  if (next_t > 0.0) {
    // Rounds up in the player's favour: 7.2 seconds left at 2 gold per second is 14.4, paid as 15.
    // It has to come before _start_group, which resets next_t.
    int bonus = (int)std::ceil(next_t * jnum(DB::get().rules, "early_reward_per_sec", 0.0));
    add_gold(bonus);
    emit(BattleEvent::Kind::EARLY_BONUS).amount = bonus;
  }
  _start_group();
}

// Turns each wave of the group into a runner, so the waves run in parallel. The reference g is
// taken before next_group moves on; from then on next_group is also the one-based number of the
// started group, as the event reports it.
void Battle::_start_group() {
  if (next_group >= group_count()) return;
  const json& g = groups()[next_group];
  next_group += 1;
  next_t = -1.0;
  const json& waves = jget(g, "waves");
  if (waves.is_array())
    for (const json& w : waves) {
      Runner r;
      r.path = jint(w, "path", 1) - 1;
      const json& sp = jget(w, "spawns");
      // Points into the level data instead of copying it, so that data must stay in place while
      // runners exist.
      r.spawns = sp.is_array() ? &sp : nullptr;
      r.i = 0;
      // Marks an entry not yet begun; _tick_waves then loads its "max".
      r.left = -1;
      r.t = jnum(w, "delay", 0.0);
      runners.push_back(r);
    }
  BattleEvent& ev = emit(BattleEvent::Kind::WAVE_STARTED);
  ev.amount = next_group;
  ev.total = group_count();
  wave_started.emit(next_group);
}

// Counts down to the next group, advances the runners, then starts a new countdown if all are
// finished. A group started here gets its first step in the same call.
void Battle::_tick_waves(double dt) {
  if (next_t > 0.0) {
    next_t -= dt;
    if (next_t <= 0.0) _start_group();
  }

  // Overshoot stays in "t": the next wait is measured from the moment that fell due, not from this frame.
  // Nothing inside the pass adds runners, so walking by index over the ones present now is the copy.
  bool removed = false;
  std::vector<char>& gone = _runner_gone;
  gone.assign(runners.size(), 0);
  for (size_t k = 0; k < runners.size(); k++) {
    Runner& r = runners[k];
    r.t -= dt;
    // Loops because one step may cover several spawns. An entry whose "max" is 0 is passed over at
    // once, without its "next" wait.
    while (r.t <= 0.0) {
      int count = r.spawns ? (int)r.spawns->size() : 0;
      if (r.i >= count) {
        gone[k] = 1;
        removed = true;
        break;
      }
      const json& s = (*r.spawns)[r.i];
      if (r.left < 0) r.left = jint(s, "max", 0);
      if (r.left > 0) {
        _spawn_from(r, s);
        r.left -= 1;
        // With max 3, interval 1 and next 4, enemies come at 0, 1 and 2 and the following entry
        // begins at 6. The "next" of the last entry also delays the runner's end, and with it the
        // next countdown.
        r.t += r.left > 0 ? jnum(s, "interval", 0.0) : jnum(s, "next", 0.0);
      }
      if (r.left <= 0) {
        r.i += 1;
        r.left = -1;
      }
    }
  }
  if (removed) {
    // Packs the remaining runners to the front in their old order; w never passes k, so nothing
    // unread is overwritten.
    size_t w = 0;
    for (size_t k = 0; k < runners.size(); k++)
      if (!gone[k]) runners[w++] = runners[k];
    runners.resize(w);
  }

  int n = group_count();
  // Waits for the spawning to end, not for the enemies to die. The first group gets no countdown
  // from here, and after the last group there is none to start.
  if (runners.empty() && next_t < 0.0 && next_group > 0 && next_group < n) {
    next_t = jnum(groups()[next_group], "interval", 0.0);
    next_t_full = next_t;
  }
}

void Battle::_spawn_from(Runner& r, const json& s) {
  if (lanes.empty()) return;
  int p = std::clamp(r.path, 0, (int)lanes.size() - 1);
  int nsub = (int)lanes[p].size();
  if (nsub <= 0) return;
  int sub = jint(s, "sub", 0) - 1;
  // "sub" is one-based and obeyed only together with "fixed"; otherwise the sub-lane is random. A
  // fixed 2 gives index 1, and lane_of clamps a number that is too high.
  if (!jbool(s, "fixed", false) || sub < 0) sub = (int)(rng.randi() % (uint32_t)nsub);
  std::string eid = jstr(s, "creep", "");
  const json& alt = jget(s, "alt");
  if (!alt.is_null() && rng.randf() < 0.5) eid = alt.is_string() ? alt.get<std::string>() : std::string();
  spawn_enemy(eid, p, lane_of(p, sub), 0.0);
}

// Previews what the next group sends down one road, merging equal entries: 5 and 3 of the same
// creep show as 8. It draws no random numbers, so asking does not alter the battle.
std::vector<Battle::WaveEntry> Battle::next_wave_on(int path) const {
  std::vector<WaveEntry> out;
  if (next_group < 0 || next_group >= group_count()) return out;
  const json& waves = jget(groups()[next_group], "waves");
  if (!waves.is_array()) return out;
  const json& cat = DB::get().enemies;
  // Turns an id that the enemy catalogue lacks into an empty string, so the lookups in cat further
  // down use only existing keys.
  auto known = [&](const json& v) {
    return v.is_string() && cat.is_object() && cat.contains(v.get_ref<const std::string&>()) &&
                   cat[v.get_ref<const std::string&>()].is_object()
               ? v.get<std::string>()
               : std::string();
  };
  // Waves beyond the level's roads come along the nearest one, as they spawn.
  int roads = lanes.empty() ? 0 : (int)lanes.size();
  for (const json& w : waves) {
    int p = jint(w, "path", 1) - 1;
    if (roads > 0) p = std::clamp(p, 0, roads - 1);
    if (p != path) continue;
    const json& sp = jget(w, "spawns");
    if (!sp.is_array()) continue;
    for (const json& s : sp) {
      int n = jint(s, "max", 0);
      if (n <= 0) continue;
      WaveEntry e;
      e.creep = known(jget(s, "creep"));
      const json& alt = jget(s, "alt");
      if (!alt.is_null()) e.alt = known(alt);
      // An alternative equal to the main creep is no choice at all; clearing it lets the entry
      // merge with plain ones.
      if (e.alt == e.creep) e.alt.clear();
      if (e.creep.empty() && e.alt.empty()) continue;
      for (const std::string* id : {&e.creep, &e.alt})
        if (!id->empty()) {
          const json& d = cat[*id];
          // Either candidate may appear, so the entry is marked flying or boss if one of them is.
          e.flying = e.flying || jbool(d, "flying", false);
          e.boss = e.boss || jbool(d, "boss", false);
        }
      auto same = [&](const WaveEntry& o) { return o.creep == e.creep && o.alt == e.alt; };
      auto it = std::find_if(out.begin(), out.end(), same);
      if (it != out.end())
        it->count += n;
      else {
        e.count = n;
        out.push_back(e);
      }
    }
  }
  return out;
}

}  // namespace pw
