/*
 * Checks the game data and turns each problem into one text line of the form "file: key: what".
 * One layer bounds numbers and list lengths; the other looks up ids and measures roads, build
 * spots, rally points and gates against each other and the HUD. check_bounds runs the first layer
 * alone on the catalogue and the levels already in the cache, while validate_data runs both for
 * each listed level and shortens repeated kinds of problem. Within a level the bounds come first,
 * because the geometry walks the roads in small steps and is skipped when they are out of range.
 */
#include "game/data/validate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include "engine/core/json_read.h"
#include "game/data/db.h"
#include "game/data/hud_zones.h"

namespace pw {

namespace {

// The message in check_level spells this limit out as "at least 60", so the two have to change
// together.
constexpr double SPOT_ROAD_MIN = 60.0;   // spot centre to any road centre line
// The rally message repeats this number as "at most 50".
constexpr double RALLY_ROAD_MAX = 50.0;  // the autopilot plans barracks only within this
constexpr double FLAG_ROAD_MAX = 39.0;   // half a road's width
// Compared after px_to_world, not in map pixels: two spots overlap when their centres are closer
// than 2 * 1.42 = 2.84 units.
constexpr double SPOT_RIM = 1.42;        // world units: the stone rim of a build spot
constexpr double RALLY_DROP = 44.8;      // rally point of a spot without rx/ry, below its centre
// Map pixels kept between a HUD group and what the player must see or tap: a spot's stone rim, the soldiers
// at a rally point, a gate door (half its width across the road).
constexpr float SPOT_HUD_PAD = 46.0f, RALLY_HUD_PAD = 20.0f, GATE_HUD_PAD = 50.0f;
// A gate shows whole on the narrowest screen when its door stands this far inside the view's sides and bottom,
// and far enough below the top for its height.
constexpr float GATE_VIEW_SIDE = 50.0f, GATE_VIEW_BOTTOM = 0.0f, GATE_VIEW_TOP = 70.0f;

// Bounds for everything the game loops over, allocates for or turns into a whole number. Each is listed in the
// README's data section; start-up refuses data beyond them and --validate lists it.
constexpr double BOX_X_MIN = -1024, BOX_X_MAX = 2048;  // map points of roads, spots, allies, exits, flags
constexpr double BOX_Y_MIN = -768, BOX_Y_MAX = 1536;
constexpr size_t PATHS_MAX = 16, SUBLANES_MAX = 8, POINTS_MAX = 1000;  // per level, per path, per sub-lane
constexpr size_t SPOTS_MAX = 100, ALLIES_MAX = 100, FLAGS_MAX = 100, EXITS_MAX = 100;  // per level
constexpr size_t GROUPS_MAX = 1000, WAVES_MAX = 100, SPAWNS_MAX = 1000;                // per level, group, wave
constexpr double SPAWN_MAX = 10000;     // enemies sent by one spawn entry
constexpr double BURST_MAX = 200;       // ... when its interval is 0 (all in one frame)
constexpr double TIME_MAX = 100000;     // seconds: delays, intervals, cooldowns, durations
constexpr double COUNT_MAX = 100;       // per use: ability counts, meteors, reinforcements, shells, bounces
constexpr double CAP_MAX = 1000;        // a summon's cap
constexpr double GARRISON_MAX = 20;     // soldiers of a barracks
constexpr double POWER_MAX = 20;        // highest level of a tower power
constexpr double REACH_MAX = 100000;    // map pixels: ranges, radii, spreads
constexpr double VALUE_MAX = 1e9;       // prices, gold, lives, health, damage, experience, star thresholds
constexpr double PARAM_MAX = 1e6;       // an upgrade parameter
constexpr size_t LISTED_PER_KIND = 20;  // --validate lists this many problems of one kind, then counts

// Six significant digits at most, so 100000 prints as is but 1e9 prints as "1e+09".
std::string show(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The bound checks of one record, each naming the key path under `base`.
struct Bounds {
  // Shared with the other checkers, so the lines come out in the order the checks run. The vector
  // must outlive this object.
  std::vector<std::string>& out;
  std::string file;
  // capped splits lines at the first colon and skips the space after it, so this layout must match
  // the one in Report.
  void bad(const std::string& key, const std::string& what) const { out.push_back(file + ": " + key + ": " + what); }
  // A number present at `key` must lie in [lo, hi] (and be finite); `above_lo` makes lo itself refused.
  void range(const json& d, const std::string& base, const char* key, double lo, double hi, bool above_lo = false,
             bool required = false) const {
    // A record that is not an object is passed over without a word, which lets callers hand in
    // optional sections unchecked. `required` therefore applies to a key inside a record that
    // exists.
    if (!d.is_object()) return;
    auto it = d.find(key);
    std::string k = base + "." + key;
    // A null value counts as absent.
    if (it == d.end() || it->is_null()) {
      if (required)
        bad(k, "missing (it must be " + std::string(above_lo ? "greater than " : "at least ") + show(lo) + ")");
      return;
    }
    if (!it->is_number()) return bad(k, "expected a number");
    in(it->get<double>(), k, lo, hi, above_lo);
  }
  // Both ends are allowed unless `above_lo` is set. A cooldown of 0 gives "is 0, must be greater
  // than 0 and at most 100000". The finite test is needed because NaN compares false with both
  // limits and would pass.
  void in(double v, const std::string& k, double lo, double hi, bool above_lo = false) const {
    if (!std::isfinite(v) || (above_lo ? v <= lo : v < lo) || v > hi)
      bad(k, "is " + show(v) + ", must be " + (above_lo ? "greater than " : "at least ") + show(lo) + " and at most " +
                 show(hi));
  }
  // Zero is refused: a cooldown must be strictly positive. Fields where 0 is allowed go through
  // range instead.
  void cooldown(const json& d, const std::string& base, const char* key, bool required = false) const {
    range(d, base, key, 0.0, TIME_MAX, true, required);
  }
  void numbers(const json& list, const std::string& k, double lo, double hi) const {
    if (!list.is_array()) return;
    for (size_t i = 0; i < list.size(); i++) {
      std::string ki = k + "[" + std::to_string(i) + "]";
      if (!list[i].is_number())
        bad(ki, "expected a number");
      else
        in(list[i].get<double>(), ki, lo, hi);
    }
  }
  void point(double x, double y, const std::string& k) const {
    if (!std::isfinite(x) || !std::isfinite(y) || x < BOX_X_MIN || x > BOX_X_MAX || y < BOX_Y_MIN || y > BOX_Y_MAX)
      bad(k, "the point (" + show(x) + ", " + show(y) + ") lies outside the world box (x " + show(BOX_X_MIN) + " to " +
                 show(BOX_X_MAX) + ", y " + show(BOX_Y_MIN) + " to " + show(BOX_Y_MAX) + ")");
  }
  // False means too long and already reported. A value that is not a list returns true, so callers
  // still test is_array before walking it. A list of exactly `most` entries passes.
  bool count(const json& list, const std::string& k, size_t most) const {
    if (!list.is_array() || list.size() <= most) return true;
    bad(k, "holds " + std::to_string(list.size()) + " entries, at most " + std::to_string(most));
    return false;
  }
};

std::string id_key(const std::string& base, const std::string& id) { return base + "." + jsonio::cut(id); }

void bound_towers(const json& towers, std::vector<std::string>& out) {
  Bounds b{out, "data/towers.json"};
  if (!towers.is_object()) return;
  for (auto& [tid, t] : towers.items()) {
    std::string k = id_key("towers", tid);
    b.range(t, k, "price", -VALUE_MAX, VALUE_MAX);
    b.range(t, k, "refund", -VALUE_MAX, VALUE_MAX);
    b.range(t, k, "range", 0, REACH_MAX);
    b.range(t, k, "soldiers", 0, GARRISON_MAX);
    // Towers of the barracks family may leave the cooldown out; all others must have one.
    if (jstr(t, "family") != "barracks") b.cooldown(t, k, "cooldown", true);
    const json& dmg = jget(t, "dmg");
    for (const char* key : {"min", "max"}) b.range(dmg, k + ".dmg", key, -VALUE_MAX, VALUE_MAX);
    b.range(dmg, k + ".dmg", "radius", 0, REACH_MAX);
    b.range(dmg, k + ".dmg", "flight", 0, TIME_MAX);
    b.numbers(jget(t, "bounces"), k + ".bounces", -COUNT_MAX, COUNT_MAX);
    const json& powers = jget(t, "powers");
    if (!powers.is_object()) continue;
    for (auto it = powers.begin(); it != powers.end(); ++it) {
      const json& p = it.value();
      std::string pk = id_key(k + ".powers", it.key());
      b.range(p, pk, "max", -POWER_MAX, POWER_MAX);
      b.range(p, pk, "price_base", -VALUE_MAX, VALUE_MAX);
      b.range(p, pk, "price_inc", -VALUE_MAX, VALUE_MAX);
      for (const char* key : {"range", "radius", "range_inc"}) b.range(p, pk, key, 0, REACH_MAX);
      b.cooldown(p, pk, "cooldown");
      b.range(p, pk, "shells", -COUNT_MAX, COUNT_MAX);
      // Clamped to 20 so that an absurd "max", reported just above, cannot make the level loop
      // below run long.
      int top = std::clamp(jint(p, "max", 0), 0, (int)POWER_MAX);
      // Counts and cooldowns that grow with the level, checked at every level the power can reach.
      auto per_level = [&](const char* base, const char* inc, int from, double lo, double hi, bool above_lo) {
        if (!jhas(p, base) && !jhas(p, inc)) return;
        // Level 1 is checked even when "max" is 0 or less, so the starting values are still looked
        // at.
        for (int lvl = 1; lvl <= std::max(top, 1); lvl++) {
          // `from` is the level at which the base stands alone. With base 3, increment 2 and
          // `from` 1, level 1 gives 3 and level 4 gives 3 + 2 * 3 = 9; with `from` 0 the same
          // numbers give 5 and 11.
          double v = jnum(p, base) + jnum(p, inc) * (lvl - from);
          if (!std::isfinite(v) || (above_lo ? v <= lo : v < lo) || v > hi) {
            b.bad(pk + "." + base, "with " + std::string(inc) + " gives " + show(v) + " at level " +
                                       std::to_string(lvl) + ", must be " + (above_lo ? "greater than " : "at least ") +
                                       show(lo) + " and at most " + show(hi));
            // The first level out of range is enough; later ones would repeat the same problem.
            return;
          }
        }
      };
      per_level("max_count_base", "max_count_inc", 1, -COUNT_MAX, COUNT_MAX, false);
      per_level("fragment_count_base", "fragment_count_inc", 0, -COUNT_MAX, COUNT_MAX, false);
      per_level("cooldown_base", "cooldown_inc", 1, 0.0, TIME_MAX, true);
      // The count is a plain multiple of the level, so its largest size is at the top level and no
      // loop is needed.
      if (jhas(p, "count_per_level"))
        b.in(jnum(p, "count_per_level") * std::max(top, 1), pk + ".count_per_level", -COUNT_MAX, COUNT_MAX);
    }
  }
}

void bound_soldiers(const json& soldiers, std::vector<std::string>& out) {
  Bounds b{out, "data/soldiers.json"};
  if (!soldiers.is_object()) return;
  for (auto& [sid, s] : soldiers.items()) {
    std::string k = id_key("soldiers", sid);
    b.cooldown(s, k, "cooldown", true);
    b.range(s, k, "range", 0, REACH_MAX);
    for (const char* key : {"hp", "armor", "dmg_min", "dmg_max", "regen", "speed"})
      b.range(s, k, key, -VALUE_MAX, VALUE_MAX);
    b.range(s, k, "respawn", 0, TIME_MAX);
    b.range(s, k, "duration", 0, TIME_MAX);
    const json& rg = jget(s, "ranged");
    // A soldier without a ranged attack has no such record and passes; one that has it may omit
    // the cooldown, but a given one must be above 0.
    b.cooldown(rg, k + ".ranged", "cooldown");
    b.range(rg, k + ".ranged", "range", 0, REACH_MAX);
  }
}

void bound_enemies(const json& enemies, std::vector<std::string>& out) {
  Bounds b{out, "data/enemies.json"};
  if (!enemies.is_object()) return;
  for (auto& [eid, e] : enemies.items()) {
    std::string k = id_key("enemies", eid);
    for (const char* key : {"hp", "armor", "magic_armor", "speed", "gold", "lives"})
      b.range(e, k, key, -VALUE_MAX, VALUE_MAX);
    b.numbers(jget(e, "hp_by_difficulty"), k + ".hp_by_difficulty", -VALUE_MAX, VALUE_MAX);
    b.cooldown(jget(e, "melee"), k + ".melee", "cooldown");
    b.cooldown(jget(e, "ranged"), k + ".ranged", "cooldown");
    b.range(jget(e, "ranged"), k + ".ranged", "range", 0, REACH_MAX);
    b.range(jget(e, "ranged"), k + ".ranged", "min_range", 0, REACH_MAX);
    b.range(jget(e, "death_blast"), k + ".death_blast", "radius", 0, REACH_MAX);
    for (const char* ab : {"heal", "rage", "shield", "summon", "missile", "spawn_bomb", "freeze_towers", "eggs"}) {
      const json& a = jget(e, ab);
      if (!a.is_object()) continue;
      std::string ak = k + "." + ab;
      // Converted to a string so that the text is compared and not the pointers.
      if (std::string(ab) == "eggs") {
        // Its timer is drawn from min_cd to max_cd; min_cd has no fallback, max_cd falls back to min_cd.
        b.cooldown(a, ak, "min_cd", true);
        b.cooldown(a, ak, "max_cd");
      } else {
        b.cooldown(a, ak, "cooldown");  // absent: 6 seconds
      }
      b.range(a, ak, "count", -COUNT_MAX, COUNT_MAX);
      b.range(a, ak, "cap", -CAP_MAX, CAP_MAX);
      b.range(a, ak, "range", 0, REACH_MAX);
      b.range(a, ak, "radius", 0, REACH_MAX);
      b.range(a, ak, "hits", -VALUE_MAX, VALUE_MAX);
      b.range(a, ak, "duration", 0, TIME_MAX);
      b.range(a, ak, "secs", 0, TIME_MAX);
    }
  }
  // Eggs and spawn bombs have no cap: a kind that comes back to itself through them multiplies without end.
  // A summon counts its kinds against its cap, which ends such a chain.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> next;  // id -> (spawned id, field)
  for (auto& [eid, e] : enemies.items())
    for (const char* ab : {"eggs", "spawn_bomb"}) {
      // Only ids that exist in the catalogue become links, so the search below cannot step to an
      // unknown enemy.
      const json& s = jget(jget(e, ab), "spawn");
      if (s.is_string() && enemies.contains(s.get<std::string>()))
        next[eid].push_back({s.get<std::string>(), std::string(ab) + ".spawn"});
    }
  std::set<std::string> reported;
  for (auto& [start, _] : next) {
    // Depth-first from `start`, looking for a way back to it.
    std::vector<std::pair<std::string, size_t>> stack{{start, 0}};
    std::set<std::string> seen{start};
    std::string field;
    bool loop = false;
    while (!stack.empty() && !loop) {
      // These refer into the stack and are no longer valid once it is popped or grown, so neither
      // is used after that point in the pass.
      auto& [id, i] = stack.back();
      auto it = next.find(id);
      if (it == next.end() || i >= it->second.size()) {
        stack.pop_back();
        continue;
      }
      // The link is copied and the index moved on before anything is pushed, so returning to this
      // enemy goes on with its next link.
      auto [to, f] = it->second[i++];
      // At depth one the link leaves `start` itself, so this remembers which of its fields the
      // message should name.
      if (stack.size() == 1) field = f;
      // If A lays B and B's bomb spawns A, the search from A reports "A -> B -> A" and the one
      // from B reports its own line. An enemy that merely leads into the loop is not reported,
      // because the way back must reach `start`.
      if (to == start)
        loop = true;
      else if (seen.insert(to).second)
        stack.push_back({to, 0});
    }
    if (loop && reported.insert(start).second) {
      std::string chain;
      for (auto& [id, i] : stack) chain += jsonio::cut(id) + " -> ";
      b.bad(id_key("enemies", start) + "." + field,
            "spawns its own kind again without a cap (" + chain + jsonio::cut(start) + ")");
    }
  }
}

// Shared by both public checks. It looks at numbers alone; whether ids exist is left to
// check_catalogue.
void bound_catalogue(const DB& db, std::vector<std::string>& out) {
  bound_towers(db.towers, out);
  bound_soldiers(db.soldiers, out);
  bound_enemies(db.enemies, out);

  Bounds h{out, "data/hero.json"};
  h.cooldown(db.hero, "hero", "cooldown", true);
  h.range(db.hero, "hero", "range", 0, REACH_MAX);
  h.range(db.hero, "hero", "respawn", 0, TIME_MAX);
  h.numbers(jget(db.hero, "xp_thresholds"), "hero.xp_thresholds", -VALUE_MAX, VALUE_MAX);
  const json& levels = jget(db.hero, "levels");
  if (levels.is_object())
    for (auto& [key, list] : levels.items()) h.numbers(list, "hero.levels." + jsonio::cut(key), -VALUE_MAX, VALUE_MAX);
  const json& courage = jget(db.hero, "courage");
  h.cooldown(courage, "hero.courage", "cooldown", true);
  h.range(courage, "hero.courage", "range", 0, REACH_MAX);
  h.range(courage, "hero.courage", "duration", 0, TIME_MAX);

  Bounds m{out, "data/meta.json"};
  const json& classes = jget(db.meta, "classes");
  // The list test comes before size() in the condition, because an object also has a size but
  // cannot be indexed by number.
  for (size_t i = 0; classes.is_array() && i < classes.size(); i++) {
    const json& items = jget(classes[i], "items");
    for (size_t j = 0; items.is_array() && j < items.size(); j++) {
      std::string k = "meta.classes[" + std::to_string(i) + "].items[" + std::to_string(j) + "]";
      m.range(items[j], k, "price", -VALUE_MAX, VALUE_MAX);
      const json& params = jget(items[j], "params");
      if (!params.is_object()) continue;
      for (auto& [pk, v] : params.items()) {
        std::string key = k + ".params." + jsonio::cut(pk);
        if (!v.is_number())
          m.bad(key, "expected a number");
        else
          m.in(v.get<double>(), key, -PARAM_MAX, PARAM_MAX);
      }
      // Checked a second time with a tighter limit because it is a count: 500 passes the general
      // parameter limit of 1e6 but is refused here.
      m.range(params, k + ".params", "fireball_count_increase", -COUNT_MAX, COUNT_MAX);
    }
  }

  Bounds sp{out, "data/spells.json"};
  const json& meteor = jget(db.spells, "meteor");
  sp.range(meteor, "spells.meteor", "count", -COUNT_MAX, COUNT_MAX);
  // Zero is allowed for the spell cooldowns, unlike those of towers, soldiers and the hero.
  sp.range(meteor, "spells.meteor", "cooldown", 0, TIME_MAX);
  sp.range(meteor, "spells.meteor", "interval", 0, TIME_MAX);
  sp.range(meteor, "spells.meteor", "radius", 0, REACH_MAX);
  sp.range(meteor, "spells.meteor", "spread", 0, REACH_MAX);
  for (const char* k : {"scorch", "scorch_blazing"})
    sp.range(jget(meteor, k), std::string("spells.meteor.") + k, "secs", 0, TIME_MAX);
  const json& reinforce = jget(db.spells, "reinforce");
  sp.range(reinforce, "spells.reinforce", "count", -COUNT_MAX, COUNT_MAX);
  sp.range(reinforce, "spells.reinforce", "cooldown", 0, TIME_MAX);

  Bounds r{out, "data/rules.json"};
  const json& stars = jget(db.rules, "stars");
  r.range(stars, "rules.stars", "three", 0, VALUE_MAX);
  r.range(stars, "rules.stars", "two", 0, VALUE_MAX);
  r.range(db.rules, "rules", "early_reward_per_sec", 0, 1000);
  r.range(db.rules, "rules", "enemy_speed_factor", 0, 100);
  const json& diff = jget(db.rules, "difficulty");
  if (diff.is_object())
    for (auto& [name, rec] : diff.items())
      for (const char* k : {"enemy_hp", "soldier_hp"})
        r.range(rec, "rules.difficulty." + jsonio::cut(name), k, 0, 1000);
}

// The bounds of one level file; false when the roads or the build spots are out of bounds (the geometric checks,
// which walk every sample of every road for every spot, are then skipped).
bool bound_level(const json& lv, int id, std::vector<std::string>& out) {
  Bounds b{out, DB::level_path(id)};
  b.range(lv, "level", "cash", -VALUE_MAX, VALUE_MAX);
  b.range(lv, "level", "lives", -VALUE_MAX, VALUE_MAX);
  // Taken after cash and lives, so problems with those two do not stop the geometric checks.
  size_t start = out.size();
  const json& paths = jget(lv, "paths");
  // The length is tested first, so a list that is too long gives one line and is not walked.
  if (b.count(paths, "level.paths", PATHS_MAX) && paths.is_array())
    for (size_t pi = 0; pi < paths.size(); pi++) {
      std::string pk = "level.paths[" + std::to_string(pi) + "]";
      if (!b.count(paths[pi], pk, SUBLANES_MAX) || !paths[pi].is_array()) continue;
      for (size_t li = 0; li < paths[pi].size(); li++) {
        const json& lane = paths[pi][li];
        std::string lk = pk + "[" + std::to_string(li) + "]";
        if (!b.count(lane, lk, POINTS_MAX) || !lane.is_array()) continue;
        for (size_t k = 0; k < lane.size(); k++) {
          const json& p = lane[k];
          // Malformed points are passed over here; check_level reports them as not being [x, y].
          if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number())
            b.point(p[0].get<double>(), p[1].get<double>(), lk + "[" + std::to_string(k) + "]");
        }
      }
    }
  bool roads_ok = true;
  struct {
    const char* key;
    size_t most;
  } lists[] = {{"holders", SPOTS_MAX}, {"allies", ALLIES_MAX}, {"exits", EXITS_MAX}, {"flags", FLAGS_MAX}};
  for (auto& l : lists) {
    // This runs when the loop reaches "allies", after "holders" is done, so the result covers
    // roads and build spots only. Keep "holders" before "allies" in the table, or trouble with the
    // spots would no longer count.
    if (std::string(l.key) == "allies") roads_ok = out.size() == start;
    const json& list = jget(lv, l.key);
    std::string k = std::string("level.") + l.key;
    if (!b.count(list, k, l.most) || !list.is_array()) continue;
    for (size_t i = 0; i < list.size(); i++) {
      std::string ik = k + "[" + std::to_string(i) + "]";
      const json& e = list[i];
      // One coordinate is enough to have the pair checked; an entry with neither is not treated as
      // a point.
      if (jhas(e, "x") || jhas(e, "y")) b.point(jnum(e, "x"), jnum(e, "y"), ik);
      if (jhas(e, "rx")) b.point(jnum(e, "rx"), jnum(e, "ry"), ik + ".rx");
    }
  }
  const json& groups = jget(lv, "groups");
  if (b.count(groups, "level.groups", GROUPS_MAX) && groups.is_array())
    for (size_t gi = 0; gi < groups.size(); gi++) {
      std::string gk = "level.groups[" + std::to_string(gi) + "]";
      if (gi > 0) b.range(groups[gi], gk, "interval", -TIME_MAX, TIME_MAX);  // above 0: the loader's check
      const json& waves = jget(groups[gi], "waves");
      if (!b.count(waves, gk + ".waves", WAVES_MAX) || !waves.is_array()) continue;
      for (size_t wi = 0; wi < waves.size(); wi++) {
        std::string wk = gk + ".waves[" + std::to_string(wi) + "]";
        b.range(waves[wi], wk, "delay", 0.0, TIME_MAX);
        const json& spawns = jget(waves[wi], "spawns");
        if (!b.count(spawns, wk + ".spawns", SPAWNS_MAX) || !spawns.is_array()) continue;
        for (size_t si = 0; si < spawns.size(); si++) {
          const json& s = spawns[si];
          std::string sk = wk + ".spawns[" + std::to_string(si) + "]";
          b.range(s, sk, "interval", 0.0, TIME_MAX);
          b.range(s, sk, "next", 0.0, TIME_MAX);
          // A max of 0 or less sends nothing; many sent with no time between them arrive in one frame.
          double most = jnum(s, "interval", 0.0) > 0.0 ? SPAWN_MAX : BURST_MAX;
          // The limit depends on the interval: 500 enemies pass with an interval of 2 but not with
          // 0, where 200 is the most. The finite test is separate because NaN is not greater than
          // any limit.
          if (jnum(s, "max") > most || !std::isfinite(jnum(s, "max")))
            b.bad(sk + ".max", "is " + show(jnum(s, "max")) + ", at most " + show(most) +
                                   (most == BURST_MAX ? " with an interval of 0" : ""));
        }
      }
    }
  return roads_ok;
}

struct Pt {
  double x = 0, y = 0;
};

struct Report {
  std::vector<std::string>& out;
  std::string file;
  void operator()(const std::string& key, const std::string& what) const {
    out.push_back(file + ": " + key + ": " + what);
  }
};

// Elements after the first two are ignored. When the numbers are not finite, q has been written
// although the result is false, so callers must go by the result.
bool read_pt(const json& p, Pt& q) {
  if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) return false;
  q = {p[0].get<double>(), p[1].get<double>()};
  return std::isfinite(q.x) && std::isfinite(q.y);
}

// Bad points are left out, not replaced. Comparing the size with the lane's own therefore shows
// whether any was malformed.
std::vector<Pt> lane_points(const json& lane) {
  std::vector<Pt> pts;
  if (!lane.is_array()) return pts;
  for (const json& p : lane) {
    Pt q;
    if (read_pt(p, q)) pts.push_back(q);
  }
  return pts;
}

double seg_dist(Pt p, Pt a, Pt b) {
  double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  // The share along the segment nearest to p, held within the ends. For a = (0, 0), b = (10, 0), p
  // = (5, 3) gives 0.5 and distance 3; p = (14, 3) gives 1.4, clamped to 1, and distance 5. A
  // segment of zero length uses 0 to avoid dividing by it.
  double t = l2 <= 0 ? 0.0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// A single point is measured directly. An empty line returns 1e18, so callers skip empty roads
// instead of reporting that figure.
double line_dist(Pt p, const std::vector<Pt>& line) {
  if (line.size() == 1) return std::hypot(p.x - line[0].x, p.y - line[0].y);
  double best = 1e18;
  for (size_t i = 0; i + 1 < line.size(); i++) best = std::min(best, seg_dist(p, line[i], line[i + 1]));
  return best;
}

// The road distance as the terrain answers it: samples about 12 map pixels apart along every centre lane
// (the last point of a lane is not a sample), nearest sample within reach, capped at 200.
double terrain_road_dist(Pt p, const std::vector<std::vector<Pt>>& centres) {
  // Also the answer when no sample is near, including when no road has two points; it is above the
  // rally limit, so such a spot is reported.
  double best = 200.0;
  for (const auto& lane : centres)
    for (size_t i = 0; i + 1 < lane.size(); i++) {
      Pt a = lane[i], b = lane[i + 1];
      double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
      // Rounded down, so the step is 12 or more: a segment of 30 gets 2 samples 15 apart, and one
      // of 5 gets just its start. The loop stops before the far end, which the next segment
      // supplies as its own start.
      int n = std::max((int)std::floor(len / 12.0), 1);
      for (int k = 0; k < n; k++) {
        double qx = a.x + dx * k / n, qy = a.y + dy * k / n;
        // The terrain looks only into the neighbouring hash cells (64 map pixels, three either way).
        if (std::abs(std::floor(qx / 64.0) - std::floor(p.x / 64.0)) > 3 ||
            std::abs(std::floor(qy / 64.0) - std::floor(p.y / 64.0)) > 3)
          continue;
        best = std::min(best, std::hypot(p.x - qx, p.y - qy));
      }
    }
  return best;
}

// The visible field with a margin. It is much tighter than the world box that bound_level uses, so
// roads may legally run well past it.
bool outside_field(Pt p) { return p.x < -60.0 || p.x > 1084.0 || p.y < -20.0 || p.y > 790.0; }

// The point `s` map pixels along a polyline, clamped to its ends.
Pt along(const std::vector<Pt>& line, double s) {
  // No points: the result is (0, 0).
  if (line.empty()) return {};
  double acc = 0;
  for (size_t i = 0; i + 1 < line.size(); i++) {
    double d = std::hypot(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y);
    // The length test skips repeated points, which would divide by zero. Along (0, 0), (10, 0),
    // (10, 20) with s = 15, the first segment ends at 10, and the second gives f = 5 / 20 and the
    // point (10, 5).
    if (acc + d >= s && d > 0) {
      double f = std::clamp((s - acc) / d, 0.0, 1.0);
      return {line[i].x + (line[i + 1].x - line[i].x) * f, line[i].y + (line[i + 1].y - line[i].y) * f};
    }
    acc += d;
  }
  // Reached when s lies beyond the total length or when all the points coincide.
  return s <= 0 ? line.front() : line.back();
}

// Where the battle stands a road's gate door: 40 map pixels before the first point of the centre lane's second
// half that lies outside the field, or before the lane's end.
Pt gate_door(const std::vector<Pt>& c) {
  double total = 0;
  for (size_t i = 0; i + 1 < c.size(); i++) total += std::hypot(c[i + 1].x - c[i].x, c[i + 1].y - c[i].y);
  // Stands when no point of the second half is outside the field: the road's end then counts as
  // the exit.
  double g = total, acc = 0;
  for (size_t i = 0; i < c.size(); i++) {
    if (i > 0) acc += std::hypot(c[i].x - c[i - 1].x, c[i].y - c[i - 1].y);
    // The first half is ignored because a road may begin outside the field, and its entry must not
    // be taken for the exit. On a road of 1000 whose first such point lies at 900, the door stands
    // at 860.
    if (acc > total * 0.5 && outside_field(c[i])) {
      g = acc;
      break;
    }
  }
  // Roads shorter than 40 put the door at their start.
  return along(c, std::max(g - 40.0, 0.0));
}

// The HUD groups that would cover a map point (with a pad) on any of the screen shapes levels are laid out for,
// as "the lives and gold plate at 4:3"; empty when none does.
std::string under_hud(Pt p, float pad) {
  // Stops at the first hit, trying shapes in their order and groups within each. A point covered
  // at several shapes thus gives a single line, naming the first.
  for (const hud::Shape& sh : hud::shapes())
    for (const hud::Group& g : hud::groups())
      if (hud::on_field(g, sh.px).contains({(float)p.x, (float)p.y}, pad))
        return std::string("the HUD's ") + g.name + " at " + sh.name;
  return "";
}

// One decimal for positions and distances; show is for limits and raw values.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Tells a wrong type from an unknown name. A missing value is not a string either, so calling this
// makes the field mandatory; callers test optional fields first.
void need_id(const Report& rep, const json& cat, const json& v, const std::string& key, const char* what) {
  if (!v.is_string()) {
    rep(key, std::string("expected a ") + what + " id");
  } else if (!cat.is_object() || !cat.contains(v.get<std::string>())) {
    rep(key, "unknown " + std::string(what) + " id \"" + jsonio::cut(v.get<std::string>()) + "\"");
  }
}

void check_catalogue(DB& db, std::vector<std::string>& out) {
  Report tr{out, "data/towers.json"};
  if (db.towers.is_object())
    for (auto& [tid, t] : db.towers.items()) {
      std::string k = id_key("towers", tid);
      const json& next = jget(t, "next");
      if (next.is_array())
        for (size_t i = 0; i < next.size(); i++)
          need_id(tr, db.towers, next[i], k + ".next[" + std::to_string(i) + "]", "tower");
      std::string fam = jstr(t, "family");
      if (std::find(tower_families().begin(), tower_families().end(), fam) == tower_families().end())
        tr(k + ".family", "unknown family \"" + jsonio::cut(fam) + "\"");
      if (jhas(t, "soldier") && !jstr(t, "soldier").empty())
        need_id(tr, db.soldiers, t["soldier"], k + ".soldier", "soldier");
      // A barracks without soldiers may leave the id out; one with a garrison may not.
      if (fam == "barracks" && jint(t, "soldiers") > 0 && jstr(t, "soldier").empty())
        tr(k + ".soldier", "a garrison needs a soldier id");
    }
  Report er{out, "data/enemies.json"};
  if (db.enemies.is_object())
    for (auto& [eid, e] : db.enemies.items()) {
      std::string k = id_key("enemies", eid);
      for (const char* ab : {"eggs", "summon", "spawn_bomb"}) {
        const json& a = jget(e, ab);
        if (!a.is_object()) continue;
        // "spawn" is mandatory once the ability exists, while "spawn_big" is checked only when
        // given.
        need_id(er, db.enemies, jget(a, "spawn"), k + "." + ab + ".spawn", "enemy");
        if (a.contains("spawn_big") && !a["spawn_big"].is_null())
          need_id(er, db.enemies, a["spawn_big"], k + "." + ab + ".spawn_big", "enemy");
      }
      for (const char* ab : {"rage", "shield"}) {
        const json& tg = jget(jget(e, ab), "targets");
        if (tg.is_array())
          for (size_t i = 0; i < tg.size(); i++)
            need_id(er, db.enemies, tg[i], k + "." + ab + ".targets[" + std::to_string(i) + "]", "enemy");
      }
    }
}

// `id` counts from 1, while the summary list and the keys in the messages count from 0. Problems
// go to two places: the level file itself, and data/levels.json where its summary disagrees.
void check_level(DB& db, int id, const json& summary, std::vector<std::string>& out) {
  // Out of bounds: the road walks below would sample far too much; the bound problems say enough.
  if (db.level(id).is_object() && !bound_level(db.level(id), id, out)) return;
  Report rep{out, DB::level_path(id)};
  Report sum{out, "data/levels.json"};
  const json& lv = db.level(id);
  if (!lv.is_object()) {
    rep("level", "missing or not valid JSON");
    return;
  }
  std::string si = "levels[" + std::to_string(id - 1) + "]";
  // What the level file really holds, to compare with the summary. A missing list counts as -1,
  // and that number then shows up in the message.
  struct {
    const char* key;
    int have;
  } counts[] = {{"groups", jget(lv, "groups").is_array() ? (int)lv["groups"].size() : -1},
                {"paths", jget(lv, "paths").is_array() ? (int)lv["paths"].size() : -1},
                {"holders", jget(lv, "holders").is_array() ? (int)lv["holders"].size() : -1},
                {"cash", jint(lv, "cash", -1)}};
  for (auto& c : counts)
    if (!jhas(summary, c.key) || jint(summary, c.key) != c.have)
      sum(si + "." + c.key, "says " +
                                (jhas(summary, c.key) ? std::to_string(jint(summary, c.key)) : std::string("nothing")) +
                                ", the level file has " + std::to_string(c.have));
  // The default of 1 means a file without an id passes as level 1 and is reported for any other
  // level.
  if (jint(lv, "id", 1) != id)
    rep("level.id", "is " + std::to_string(jint(lv, "id", 1)) + ", the file is level " + std::to_string(id));

  // Roads.
  const json& paths = jget(lv, "paths");
  std::vector<std::vector<Pt>> centres;
  std::vector<std::pair<int, int>> door_keys;
  int npaths = paths.is_array() ? (int)paths.size() : 0;
  if (npaths == 0) rep("level.paths", "no road");
  const json& groups = jget(lv, "groups");
  for (int pi = 0; pi < npaths; pi++) {
    const json& path = paths[(size_t)pi];
    std::string pk = "level.paths[" + std::to_string(pi) + "]";
    if (!path.is_array() || path.empty()) {
      rep(pk, "a road needs at least one sub-lane");
      // An empty entry keeps the index equal to the road number minus one, which the flag check
      // further down relies on.
      centres.emplace_back();
      continue;
    }
    std::vector<bool> walked = walked_sublanes(lv, db, (size_t)pi);
    for (size_t li = 0; li < path.size(); li++) {
      size_t n = lane_points(path[li]).size();
      // Fewer points read than listed means at least one was malformed.
      if ((!path[li].is_array() || n != path[li].size()))
        rep(pk + "[" + std::to_string(li) + "]", "every point must be [x, y]");
      if (walked[li] && n < 2)
        rep(pk + "[" + std::to_string(li) + "]", "a walked sub-lane needs two or more points");
      else if (n < 1)
        rep(pk + "[" + std::to_string(li) + "]", "a sub-lane needs at least one point");
    }
    // The second sub-lane is the centre, or the only one when there is just one. The path is known
    // not to be empty here; otherwise the subtraction would wrap around.
    std::vector<Pt> c = lane_points(path[std::min<size_t>(1, path.size() - 1)]);
    // Gate: the player watches it for enemies slipping through, so it shows on the narrowest screen and no
    // HUD group covers it. Roads sharing a door (the battle's 80-pixel cells) are checked once.
    if (c.size() >= 2) {
      Pt a = gate_door(c);
      // Doors in the same 80-pixel cell get the same key: (799, 85) gives (9, 1).
      std::pair<int, int> key((int)std::trunc(a.x / 80.0), (int)std::trunc(a.y / 80.0));
      if (std::find(door_keys.begin(), door_keys.end(), key) == door_keys.end()) {
        door_keys.push_back(key);
        std::string at = "the exit gate at (" + num(a.x) + ", " + num(a.y) + ")";
        // Index 1 is the 4:3 entry, so this depends on the order in hud::shapes(). At 1024 by 768
        // one screen pixel is one map pixel and the view spans x 0 to 1024, y -13.4 to 754.6; with
        // the margins a gate must lie within x 50 to 974, y -13.4 to 684.6.
        hud::Box v = hud::field_view(hud::shapes()[1].px);
        if (a.x < v.x0 + GATE_VIEW_SIDE || a.x > v.x1 - GATE_VIEW_SIDE || a.y < v.y0 + GATE_VIEW_BOTTOM ||
            a.y > v.y1 - GATE_VIEW_TOP)
          rep(pk, at + " is outside the view at 4:3 (map x " + num(v.x0 + GATE_VIEW_SIDE) + " to " +
                      num(v.x1 - GATE_VIEW_SIDE) + ", y " + num(v.y0 + GATE_VIEW_BOTTOM) + " to " +
                      num(v.y1 - GATE_VIEW_TOP) + "): end the road inside it or lead it out through the bottom");
        std::string hud = under_hud(a, GATE_HUD_PAD);
        if (!hud.empty()) rep(pk, at + " lies under " + hud);
      }
    }
    centres.push_back(c);
  }

  // Build spots and rally points.
  const json& holders = jget(lv, "holders");
  std::vector<Pt> spots;
  if (holders.is_array())
    for (size_t hi = 0; hi < holders.size(); hi++) {
      const json& h = holders[hi];
      std::string hk = "level.holders[" + std::to_string(hi) + "]";
      Pt s{jnum(h, "x"), jnum(h, "y")};
      if (!jhas(h, "x") || !jhas(h, "y")) rep(hk, "needs x and y");
      // Compared with every road, so a spot squeezed between two gives a line for each.
      for (int pi = 0; pi < (int)centres.size(); pi++) {
        if (centres[pi].empty()) continue;
        double d = line_dist(s, centres[pi]);
        if (d < SPOT_ROAD_MIN)
          rep(hk, "the spot is " + num(d) + " map pixels from the centre of road " + std::to_string(pi + 1) +
                      " (at least 60)");
      }
      // Field y grows upwards, so the default lies below the spot: (400, 300) rallies at (400,
      // 255.2).
      Pt r = jhas(h, "rx") ? Pt{jnum(h, "rx"), jnum(h, "ry")} : Pt{s.x, s.y - RALLY_DROP};
      const json& hid = jget(h, "id");
      // Ids may be text or numbers; anything else leaves the name empty, and the message still
      // carries the position.
      std::string name = hid.is_string()   ? jsonio::cut(hid.get<std::string>())
                         : hid.is_number() ? show(jnum(h, "id"))
                                           : "";
      std::string spot = "the build spot \"" + name + "\" at (" + num(s.x) + ", " + num(s.y) + ")";
      if (std::string hud = under_hud(s, SPOT_HUD_PAD); !hud.empty()) rep(hk, spot + " lies under " + hud);
      if (std::string hud = under_hud(r, RALLY_HUD_PAD); !hud.empty())
        rep(hk + (jhas(h, "rx") ? ".rx" : ""),
            "the rally point (" + num(r.x) + ", " + num(r.y) + ") of " + spot + " lies under " + hud);
      // Uses the sampled distance rather than line_dist, so the verdict matches what the terrain
      // would answer. The two can differ by a few pixels.
      double rd = terrain_road_dist(r, centres);
      if (rd > RALLY_ROAD_MAX)
        rep(hk + (jhas(h, "rx") ? ".rx" : ""),
            "the rally point is " + num(rd) + " map pixels off the road (at most 50)");
      if (jhas(h, "prebuilt")) need_id(rep, db.towers, h["prebuilt"], hk + ".prebuilt", "tower");
      Vec3 w = DB::px_to_world(s.x, s.y);
      // Only earlier spots are compared, so an overlapping pair is reported once, under the later
      // of the two.
      for (size_t j = 0; j < spots.size(); j++) {
        Vec3 o = DB::px_to_world(spots[j].x, spots[j].y);
        double d = std::hypot((double)w.x - o.x, (double)w.z - o.z);
        if (d < 2 * SPOT_RIM) rep(hk, "overlaps build spot level.holders[" + std::to_string(j) + "]");
      }
      spots.push_back(s);
    }
  else
    rep("level.holders", "missing");

  // Allies, locks, waves, flags.
  const json& allies = jget(lv, "allies");
  if (allies.is_array())
    for (size_t i = 0; i < allies.size(); i++)
      need_id(rep, db.soldiers, jget(allies[i], "type"), "level.allies[" + std::to_string(i) + "].type", "soldier");
  const json& locked = jget(lv, "locked");
  if (locked.is_array())
    for (size_t i = 0; i < locked.size(); i++) {
      std::string k = "level.locked[" + std::to_string(i) + "]";
      // A value that is not text becomes empty, misses the prefix and reaches need_id, which
      // reports the wrong type.
      std::string v = locked[i].is_string() ? locked[i].get<std::string>() : "";
      // An entry locks either a whole family or one tower. The 7 used below is the length of
      // "family:".
      if (v.rfind("family:", 0) == 0) {
        if (std::find(tower_families().begin(), tower_families().end(), v.substr(7)) == tower_families().end())
          rep(k, "unknown family \"" + jsonio::cut(v.substr(7)) + "\"");
      } else {
        need_id(rep, db.towers, locked[i], k, "tower");
      }
    }
  if (groups.is_array())
    for (size_t gi = 0; gi < groups.size(); gi++) {
      const json& g = groups[gi];
      std::string gk = "level.groups[" + std::to_string(gi) + "]";
      // Written as a negation so that NaN is refused as well. The first group is exempt because
      // nothing comes before it to wait for.
      if (gi > 0 && !(jnum(g, "interval", 0.0) > 0.0)) rep(gk + ".interval", "must be greater than 0");
      const json& waves = jget(g, "waves");
      for (size_t wi = 0; waves.is_array() && wi < waves.size(); wi++) {
        const json& w = waves[wi];
        std::string wk = gk + ".waves[" + std::to_string(wi) + "]";
        // Roads are numbered from 1, so a wave without a path reads as 0 and is reported as "no
        // road 0".
        int p = jint(w, "path", 0);
        if (p < 1 || p > npaths) rep(wk + ".path", "no road " + std::to_string(p));
        const json& spawns = jget(w, "spawns");
        for (size_t si2 = 0; spawns.is_array() && si2 < spawns.size(); si2++) {
          const json& s = spawns[si2];
          std::string sk = wk + ".spawns[" + std::to_string(si2) + "]";
          need_id(rep, db.enemies, jget(s, "creep"), sk + ".creep", "enemy");
          if (s.contains("alt") && !s["alt"].is_null()) need_id(rep, db.enemies, s["alt"], sk + ".alt", "enemy");
        }
      }
    }
  else
    rep("level.groups", "missing");
  const json& flags = jget(lv, "flags");
  if (flags.is_array())
    for (size_t fi = 0; fi < flags.size(); fi++) {
      const json& f = flags[fi];
      std::string fk = "level.flags[" + std::to_string(fi) + "]";
      int p = jint(f, "path", 0);
      // The range test comes first, since the index p - 1 must be valid before the road is looked
      // at. An empty road has no line to measure from.
      if (p < 1 || p > (int)centres.size() || centres[p - 1].empty()) {
        rep(fk + ".path", "no road " + std::to_string(p));
        continue;
      }
      double d = line_dist(Pt{jnum(f, "x"), jnum(f, "y")}, centres[p - 1]);
      if (d > FLAG_ROAD_MAX) rep(fk, "the flag is " + num(d) + " map pixels off road " + std::to_string(p));
    }
  else
    rep("level.flags", "missing");
  const json& exits = jget(lv, "exits");
  if (!exits.is_array()) rep("level.exits", "missing");
  for (size_t ei = 0; exits.is_array() && ei < exits.size(); ei++) {
    Pt e{jnum(exits[ei], "x"), jnum(exits[ei], "y")};
    if (std::string hud = under_hud(e, GATE_HUD_PAD); !hud.empty())
      rep("level.exits[" + std::to_string(ei) + "]",
          "the exit at (" + num(e.x) + ", " + num(e.y) + ") lies under " + hud);
  }
}

// Lines of one kind (the same line but for its numbers) are listed up to a fixed count, then counted.
std::vector<std::string> capped(const std::vector<std::string>& all) {
  std::map<std::string, size_t> seen;
  std::vector<std::string> kinds;
  std::vector<std::string> out;
  for (const std::string& line : all) {
    // The line with its digits removed. "level.holders[2]: the spot is 41.0" and
    // "level.holders[7]: the spot is 55.3" become the same kind, so list positions do not split
    // it.
    std::string kind;
    for (char c : line)
      if (c < '0' || c > '9') kind += c;
    size_t n = ++seen[kind];
    // Kept in order of first appearance, because the map would give them sorted by text.
    if (n == 1) kinds.push_back(kind);
    if (n <= LISTED_PER_KIND) out.push_back(line);
  }
  // A kind with 25 lines shows the first 20, then "... and 5 more" after all the listed lines.
  for (const std::string& k : kinds)
    if (seen[k] > LISTED_PER_KIND) {
      // Taken from the text without digits, so a file name that contains a number appears here
      // without it.
      std::string file = k.substr(0, k.find(':'));
      out.push_back(file + ": ... and " + std::to_string(seen[k] - LISTED_PER_KIND) +
                    " more problems of the kind listed above (\"" + jsonio::cut(k.substr(k.find(':') + 2), 80) + "\")");
    }
  return out;
}

}  // namespace

// Covers the levels that are in the cache at the time of the call, loading none itself. The list
// is returned in full, without shortening.
std::vector<std::string> check_bounds(const DB& db) {
  std::vector<std::string> out;
  bound_catalogue(db, out);
  for (auto& [id, lv] : db._level_cache)
    if (lv.is_object()) bound_level(lv, id, out);
  return out;
}

std::vector<std::string> validate_data(DB& db) {
  std::vector<std::string> out;
  bound_catalogue(db, out);
  check_catalogue(db, out);
  // Without levels the catalogue problems found so far are still returned.
  if (!db.levels.is_array() || db.levels.empty()) {
    out.push_back("data/levels.json: levels: no level");
    return capped(out);
  }
  for (int id = 1; id <= (int)db.levels.size(); id++) check_level(db, id, db.levels[(size_t)id - 1], out);
  return capped(out);
}

// The result suits a process exit status: 0 when nothing was found, otherwise 1. The number
// printed counts lines, so after shortening, a "... and 5 more" line counts as one.
int print_problems(const std::vector<std::string>& problems) {
  for (const std::string& p : problems) std::cout << p << "\n";
  std::cout << (problems.empty() ? "data ok\n" : std::to_string(problems.size()) + " problem(s)\n");
  return problems.empty() ? 0 : 1;
}

}  // namespace pw
