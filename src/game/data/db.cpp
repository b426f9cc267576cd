/*
 * Loads the JSON catalogue and level files into one shared DB, stops at the first malformed entry
 * with a message that names its key path, and provides forgiving readers for looking values up.
 * DB::load reads each catalogue file, runs its check function and only then moves it into its
 * slot. Level checks come after all eight, because they look up tower, soldier and enemy ids in
 * the loaded slots. A Check carries the first error through a file's checks and turns the later
 * ones into no-ops. Levels that pass stay in _level_cache, where DB::level finds them.
 */
#include "game/data/db.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/json_read.h"
#include "game/data/validate.h"

namespace pw {

const std::vector<std::string>& tower_families() {
  static const std::vector<std::string> f = {"archer", "barracks", "mage", "artillery"};
  return f;
}

// A missing key, a value of another type and a d that is not an object all give the fallback, so
// callers can chain this onto a null from jget without testing it.
double jnum(const json& d, const char* key, double fallback) {
  if (!d.is_object()) return fallback;
  auto it = d.find(key);
  if (it == d.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

// Clamps to plus or minus 2000000000 before the cast, since casting a double outside the int range
// is undefined. So 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2000000000; NaN and infinity give 0.
int jtrunc(const json& v) {
  if (!v.is_number()) return 0;
  double x = v.get<double>();
  if (!std::isfinite(x)) return 0;
  if (x > 2e9) return 2000000000;
  if (x < -2e9) return -2000000000;
  return (int)std::trunc(x);
}

int jint(const json& d, const char* key, int fallback) {
  if (!d.is_object()) return fallback;
  auto it = d.find(key);
  if (it == d.end() || !it->is_number()) return fallback;
  return jtrunc(*it);
}

bool jbool(const json& d, const char* key, bool fallback) {
  if (!d.is_object()) return fallback;
  auto it = d.find(key);
  if (it == d.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

// Numbers are accepted as text too: 7 gives "7" and 2.5 gives "2.5". The %g form keeps six
// significant digits. Booleans, null, lists and objects give the fallback.
std::string jstr(const json& d, const char* key, const std::string& fallback) {
  if (!d.is_object()) return fallback;
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  if (it->is_number()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", it->get<double>());
    return buf;
  }
  return fallback;
}

// A key that is present but null counts as absent.
bool jhas(const json& d, const char* key) { return d.is_object() && d.contains(key) && !d[key].is_null(); }

// The shared static null lets lookups be nested: a missing key yields a null record, and a further
// jget on that yields null again. The result refers into d, so d must outlive it.
const json& jget(const json& d, const char* key) {
  static const json none;
  if (!d.is_object()) return none;
  auto it = d.find(key);
  return it == d.end() ? none : *it;
}

DB& DB::get() {
  static DB db;
  return db;
}

// %02d pads to at least two digits: 7 gives level07.json, 12 gives level12.json and 123 gives
// level123.json.
std::string DB::level_path(int id) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "data/levels/level%02d.json", id);
  return buf;
}

namespace {

// Walks a record and names the first missing or mistyped key by its path.
class Check {
 public:
  // Empty means no error so far; ok() rests on that alone, and each message holds at least ": ".
  std::string err;
  bool ok() const { return err.empty(); }
  // Keeps the first error and ignores later ones. Returning false lets a check fail and return in
  // one statement.
  bool fail(const std::string& path, const std::string& what) {
    if (err.empty()) err = path + ": " + what;
    return false;
  }
  // The gate the required checks go through: after an error it returns null without looking, so
  // callers can run on through a list of checks without testing ok() between them. Null values
  // count as missing. The pointer refers into d and lives as long as d does.
  const json* at(const json& d, const std::string& path, const char* key) {
    if (!ok()) return nullptr;
    if (!d.is_object()) {
      fail(path, "expected an object");
      return nullptr;
    }
    auto it = d.find(key);
    if (it == d.end() || it->is_null()) {
      fail(path + "." + key, "missing");
      return nullptr;
    }
    return &*it;
  }
  bool num(const json& d, const std::string& path, const char* key) {
    const json* v = at(d, path, key);
    if (!v) return false;
    if (!v->is_number()) return fail(path + "." + key, "expected a number");
    return true;
  }
  // True for an absent or null key, and also after an earlier error, so a true result does not
  // mean that the number is there.
  bool opt_num(const json& d, const std::string& path, const char* key) {
    if (!ok() || !d.is_object() || !d.contains(key) || d[key].is_null()) return true;
    if (!d[key].is_number()) return fail(path + "." + key, "expected a number");
    return true;
  }
  // The result covers the whole Check so far, not just these keys: it is false after an earlier
  // error as well.
  bool nums(const json& d, const std::string& path, std::initializer_list<const char*> keys) {
    for (auto k : keys) num(d, path, k);
    return ok();
  }
  bool str(const json& d, const std::string& path, const char* key) {
    const json* v = at(d, path, key);
    if (!v) return false;
    if (!v->is_string()) return fail(path + "." + key, "expected a text");
    return true;
  }
  bool boolean(const json& d, const std::string& path, const char* key) {
    const json* v = at(d, path, key);
    if (!v) return false;
    if (!v->is_boolean()) return fail(path + "." + key, "expected true or false");
    return true;
  }
  const json* obj(const json& d, const std::string& path, const char* key) {
    const json* v = at(d, path, key);
    if (!v) return nullptr;
    if (!v->is_object()) {
      fail(path + "." + key, "expected an object");
      return nullptr;
    }
    return v;
  }
  const json* list(const json& d, const std::string& path, const char* key) {
    const json* v = at(d, path, key);
    if (!v) return nullptr;
    if (!v->is_array()) {
      fail(path + "." + key, "expected a list");
      return nullptr;
    }
    return v;
  }
  void opt_obj(const json& d, const std::string& path, const char* key) {
    if (!ok() || !d.is_object() || !d.contains(key) || d[key].is_null()) return;
    if (!d[key].is_object()) fail(path + "." + key, "expected an object");
  }
  // A name may be absent, but unlike the opt_ checks this one refuses a null.
  void name(const json& d, const std::string& path) {
    if (!ok() || !d.is_object() || !d.contains("name")) return;
    if (!d["name"].is_object()) fail(path + ".name", "expected a record of language codes to texts");
  }
};

std::string idx(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }
// Ids in error lines are cut: a mistyped 5 MB id is not echoed whole.
std::string quote_id(const std::string& id) { return "\"" + jsonio::cut(id) + "\""; }

// Reads a data file through the bounded reader: a size cap, a depth cap and numbers in range, or one message.
std::optional<json> read_data(const std::string& res_path, const jsonio::Limits& lim, const std::string& root,
                              std::string* error) {
  std::string real = files::resolve(res_path);
  bool missing = false;
  std::string why;
  auto j = jsonio::read_file(real, lim, &why, root, &missing);
  // The text starts with "missing file" when there is no file; DB::load tests for that prefix, so
  // the two must change together.
  if (!j) *error = missing ? "missing file (looked in " + real + ")" : why;
  return j;
}

void check_towers(Check& c, const json& t) {
  if (!t.is_object()) {
    c.fail("towers", "expected an object of tower ids");
    return;
  }
  const std::vector<std::string>& families = tower_families();
  // Stops at the first failing record, since the error slot holds one message.
  for (auto it = t.begin(); it != t.end() && c.ok(); ++it) {
    std::string p = "towers." + it.key();
    const json& r = it.value();
    if (!r.is_object()) {
      c.fail(p, "expected an object");
      return;
    }
    c.name(r, p);
    // The type test runs first and short-circuits, because get<std::string>() throws on a value
    // that is not a string.
    if (c.str(r, p, "family") && !std::count(families.begin(), families.end(), r["family"].get<std::string>()))
      c.fail(p + ".family", "expected archer, barracks, mage or artillery");
    c.nums(r, p, {"price", "refund"});
    c.opt_num(r, p, "range");
    // Read only while no error is set; after a failure the key may be absent, and the const
    // operator[] needs it to exist.
    std::string fam = c.ok() ? r["family"].get<std::string>() : "";
    // Barracks towers need neither a cooldown nor a dmg record. Among artillery, "tesla" is
    // excused from the radius and must have a bounces list instead, checked below.
    if (c.ok() && fam != "barracks") {
      c.num(r, p, "cooldown");
      if (const json* d = c.obj(r, p, "dmg")) {
        c.nums(*d, p + ".dmg", {"min", "max"});
        if (fam == "artillery" && it.key() != "tesla") c.num(*d, p + ".dmg", "radius");
      }
    }
    // Upgrade ids are looked up in the table being checked, which is already fully parsed, so a
    // tower may name one that comes later in the file.
    if (const json* n = c.list(r, p, "next"))
      for (size_t i = 0; i < n->size() && c.ok(); i++) {
        if (!(*n)[i].is_string())
          c.fail(idx(p + ".next", i), "expected a tower id");
        else if (!t.contains((*n)[i].get<std::string>()))
          c.fail(idx(p + ".next", i), "unknown tower id " + quote_id((*n)[i].get<std::string>()));
      }
    if (const json* pw = c.obj(r, p, "powers"))
      for (auto pi = pw->begin(); pi != pw->end() && c.ok(); ++pi) {
        std::string pp = p + ".powers." + pi.key();
        if (!pi->is_object()) {
          c.fail(pp, "expected an object");
          break;
        }
        c.name(*pi, pp);
        c.nums(*pi, pp, {"max", "price_base", "price_inc"});
      }
    if (c.ok() && it.key() == "tesla") c.list(r, p, "bounces");
    // Only the type is tested here, as the soldier table is not loaded yet; DB::load looks the id
    // up once both tables are in place.
    if (c.ok() && r.contains("soldier") && !r["soldier"].is_string()) c.fail(p + ".soldier", "expected a soldier id");
  }
}

void check_soldiers(Check& c, const json& s) {
  if (!s.is_object()) {
    c.fail("soldiers", "expected an object of soldier ids");
    return;
  }
  for (auto it = s.begin(); it != s.end() && c.ok(); ++it) {
    std::string p = "soldiers." + it.key();
    const json& r = it.value();
    if (!r.is_object()) {
      c.fail(p, "expected an object");
      return;
    }
    c.nums(r, p, {"hp", "armor", "dmg_min", "dmg_max", "cooldown", "range", "speed", "regen", "respawn"});
    // The ranged record is optional, but once the key is present it must be an object with all
    // four numbers.
    if (c.ok() && r.contains("ranged")) {
      if (const json* g = c.obj(r, p, "ranged")) c.nums(*g, p + ".ranged", {"range", "min", "max", "cooldown"});
    }
    const std::string& id = it.key();
    // Matches ids of exactly four characters that begin with "re_": "re_1" must have a duration,
    // "re_10" need not.
    if (id.size() == 4 && id.rfind("re_", 0) == 0) c.num(r, p, "duration");
  }
}

void check_enemies(Check& c, const json& e) {
  if (!e.is_object()) {
    c.fail("enemies", "expected an object of enemy ids");
    return;
  }
  for (auto it = e.begin(); it != e.end() && c.ok(); ++it) {
    std::string p = "enemies." + it.key();
    const json& r = it.value();
    if (!r.is_object()) {
      c.fail(p, "expected an object");
      return;
    }
    c.name(r, p);
    c.nums(r, p, {"hp", "armor", "magic_armor", "speed", "gold", "lives"});
    c.boolean(r, p, "flying");
    c.str(r, p, "look");
    if (c.ok() && r.contains("hp_by_difficulty")) {
      const json* h = c.list(r, p, "hp_by_difficulty");
      if (h && h->size() < 3) c.fail(p + ".hp_by_difficulty", "expected three numbers");
    }
    if (c.ok() && r.contains("melee"))
      if (const json* m = c.obj(r, p, "melee")) c.nums(*m, p + ".melee", {"cooldown", "min", "max"});
    if (c.ok() && r.contains("ranged"))
      if (const json* m = c.obj(r, p, "ranged")) c.nums(*m, p + ".ranged", {"range", "cooldown", "min", "max"});
    // Each of these abilities may be absent. One that is present must be an object, and the
    // enemies it names must exist in this same table, whatever their order in the file.
    for (const char* k : {"eggs", "summon", "spawn_bomb"}) {
      if (!c.ok() || !r.contains(k)) continue;
      const json* a = c.obj(r, p, k);
      if (!a) break;
      for (const char* sk : {"spawn", "spawn_big"}) {
        if (!a->contains(sk) || (*a)[sk].is_null()) continue;
        if (!(*a)[sk].is_string() || !e.contains((*a)[sk].get<std::string>()))
          c.fail(p + "." + k + "." + sk, "unknown enemy id");
      }
      if (!a->contains("spawn")) c.fail(p + "." + k + ".spawn", "missing");
    }
  }
}

void check_hero(Check& c, const json& h) {
  if (!h.is_object()) {
    c.fail("hero", "expected an object");
    return;
  }
  if (const json* l = c.obj(h, "hero", "levels"))
    for (const char* k : {"hp_max", "armor", "melee_damage_min", "melee_damage_max", "regen_health"}) {
      const json* v = c.list(*l, "hero.levels", k);
      // The index runs to level 10, so a shorter list would leave the higher levels without an
      // entry; longer lists pass.
      if (v && v->size() < 10) c.fail(std::string("hero.levels.") + k, "expected ten entries (levels 1 to 10)");
    }
  c.nums(h, "hero", {"cooldown", "range", "speed", "respawn", "xp_per_damage"});
  c.list(h, "hero", "xp_thresholds");
  if (const json* k = c.obj(h, "hero", "courage"))
    c.nums(*k, "hero.courage", {"from_level", "cooldown", "duration", "range", "heal_factor", "dmg_inc", "armor_inc"});
  if (const json* k = c.obj(h, "hero", "counter"))
    c.nums(*k, "hero.counter", {"from_level", "chance_per_skill", "reflect"});
}

// Classes and their items are lists, so error paths carry both indexes, as in
// meta.classes[1].items[0].price. Each check that takes an entry also reports one that is not an
// object, through Check::at.
void check_meta(Check& c, const json& m) {
  const json* cl = c.list(m, "meta", "classes");
  if (!cl) return;
  for (size_t i = 0; i < cl->size() && c.ok(); i++) {
    std::string p = idx("meta.classes", i);
    const json& k = (*cl)[i];
    c.str(k, p, "id");
    c.name(k, p);
    const json* items = c.list(k, p, "items");
    if (!items) return;
    for (size_t j = 0; j < items->size() && c.ok(); j++) {
      std::string ip = idx(p + ".items", j);
      c.str((*items)[j], ip, "id");
      c.num((*items)[j], ip, "price");
      c.name((*items)[j], ip);
      c.opt_obj((*items)[j], ip, "params");
    }
  }
}

void check_spells(Check& c, const json& s) {
  // No early exits are needed: after a fault in the meteor record, each later obj() returns null
  // and its block is skipped.
  if (const json* m = c.obj(s, "spells", "meteor")) {
    c.nums(*m, "spells.meteor", {"cooldown", "count", "radius", "spread", "interval", "dmg_min", "dmg_max"});
    for (const char* k : {"scorch", "scorch_blazing"})
      if (const json* sc = c.obj(*m, "spells.meteor", k))
        c.nums(*sc, std::string("spells.meteor.") + k, {"dmg_min", "dmg_max", "secs"});
  }
  if (const json* r = c.obj(s, "spells", "reinforce")) c.nums(*r, "spells.reinforce", {"cooldown", "count"});
}

void check_rules(Check& c, const json& r) {
  c.nums(r, "rules", {"early_reward_per_sec", "enemy_speed_factor"});
  if (const json* s = c.obj(r, "rules", "stars")) c.nums(*s, "rules.stars", {"three", "two"});
  if (const json* d = c.obj(r, "rules", "difficulty")) {
    // Only the "normal" entry is required; other difficulties are checked if they are there, and
    // their two factors may be left out.
    if (!d->contains("normal")) c.fail("rules.difficulty.normal", "missing");
    for (auto it = d->begin(); it != d->end() && c.ok(); ++it) {
      std::string p = "rules.difficulty." + it.key();
      if (!it->is_object()) c.fail(p, "expected an object");
      c.opt_num(*it, p, "enemy_hp");
      c.opt_num(*it, p, "soldier_hp");
    }
  }
}

void check_levels_index(Check& c, const json& l) {
  if (!l.is_array()) {
    c.fail("levels", "expected a list of level summaries");
    return;
  }
  for (size_t i = 0; i < l.size() && c.ok(); i++) {
    if (!l[i].is_object()) c.fail(idx("levels", i), "expected an object");
    c.name(l[i], idx("levels", i));
  }
}

// The size test comes before the indexing. Entries after the first two are ignored.
bool point_pair(const json& p) { return p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number(); }

}  // namespace

// Runs the same check functions as DB::load on one record, without touching the DB. A name outside
// the table comes back as an error text too, so only nullopt means that the check passed.
std::optional<std::string> check_catalogue_file(const std::string& name, const json& j) {
  static const std::map<std::string, void (*)(Check&, const json&)> checks = {
      {"towers", check_towers}, {"soldiers", check_soldiers},  {"enemies", check_enemies},
      {"hero", check_hero},     {"meta", check_meta},          {"spells", check_spells},
      {"rules", check_rules},   {"levels", check_levels_index}};
  auto it = checks.find(name);
  if (it == checks.end()) return "no catalogue file \"" + jsonio::cut(name) + "\"";
  Check c;
  it->second(c, j);
  if (c.ok()) return std::nullopt;
  return c.err;
}

std::vector<bool> walked_sublanes(const json& lv, const DB& db, size_t path) {
  const json& paths = jget(lv, "paths");
  // A path that is out of range or not a list counts as having no sub-lanes and gives an empty
  // result.
  size_t n = paths.is_array() && path < paths.size() && paths[path].is_array() ? paths[path].size() : 0;
  std::vector<bool> walked(n, false);
  if (n == 0) return walked;
  // With three sub-lanes this marks index 1; with a single one, n - 1 brings it down to index 0.
  walked[std::min<size_t>(1, n - 1)] = true;  // the centre lane places the gate and is painted as the road
  // Enemies that can appear on the path, and those they spawn in turn.
  std::set<std::string> kinds;
  std::vector<std::string> todo;
  // An id is queued only on its first insertion into kinds, so enemies that spawn each other, or
  // themselves, cannot keep the loop below running.
  auto add = [&](const json& id) {
    if (id.is_string() && kinds.insert(id.get<std::string>()).second) todo.push_back(id.get<std::string>());
  };
  const json& groups = jget(lv, "groups");
  for (const json& g : groups.is_array() ? groups : json::array())
    for (const json& w : jget(g, "waves").is_array() ? g["waves"] : json::array()) {
      // The level file counts paths from 1, the parameter from 0: "path": 2 belongs to path 1
      // here.
      if (jint(w, "path", 0) != (int)path + 1) continue;
      for (const json& sp : jget(w, "spawns").is_array() ? w["spawns"] : json::array()) {
        add(jget(sp, "creep"));
        add(jget(sp, "alt"));
        int sub = jint(sp, "sub", 0);
        // A fixed spawn marks just its own sub-lane, counted from 1 and held to the last one: with
        // three sub-lanes, sub 2 marks index 1 and sub 5 marks index 2. A spawn that is not fixed,
        // or has a sub below 1, may take any lane, so all are marked.
        if (jbool(sp, "fixed") && sub >= 1)
          walked[std::min<size_t>((size_t)sub, n) - 1] = true;
        else
          walked.assign(n, true);
      }
    }
  // Summons and spawn bombs place their enemies on sub-lanes 0 to 2 of the path.
  bool spreads = false;
  // Follows spawned enemies to their own spawns, so a summoner that hatches from an egg is found
  // as well. An id unknown to the catalogue reads as null and adds nothing.
  while (!todo.empty()) {
    std::string id = todo.back();
    todo.pop_back();
    const json& e = jget(db.enemies, id.c_str());
    for (const char* ab : {"eggs", "summon", "spawn_bomb"}) {
      const json& a = jget(e, ab);
      if (!a.is_object()) continue;
      // Eggs alone do not set the flag; a summon or spawn bomb anywhere in the chain does.
      if (std::string(ab) != "eggs") spreads = true;
      add(jget(a, "spawn"));
      add(jget(a, "spawn_big"));
    }
  }
  // Held to n, so a path with two sub-lanes marks both, and one with five marks the first three.
  if (spreads)
    for (size_t s = 0; s < std::min<size_t>(3, n); s++) walked[s] = true;
  return walked;
}

// Needs the towers, soldiers and enemies of db loaded, since the ids in the level are looked up
// there. Groups are checked before the walked sub-lanes, which are worked out from the spawn
// entries.
std::optional<std::string> check_level(const json& lv, const DB& db) {
  Check c;
  if (!lv.is_object()) return std::string("level: expected an object");
  const std::string L = "level";
  c.num(lv, L, "cash");
  c.opt_num(lv, L, "lives");
  c.opt_num(lv, L, "id");
  if (c.ok() && lv.contains("locked") && !lv["locked"].is_array()) c.fail("level.locked", "expected a list");
  if (c.ok() && lv.contains("locked_spells") && !lv["locked_spells"].is_array())
    c.fail("level.locked_spells", "expected a list of two booleans");
  const json* paths = c.list(lv, L, "paths");
  // Zero when the list is absent or mistyped, which keeps the later loop over paths from using the
  // null pointer.
  size_t npaths = paths ? paths->size() : 0;
  if (paths) {
    if (paths->empty()) c.fail("level.paths", "expected at least one path");
    for (size_t i = 0; i < npaths && c.ok(); i++) {
      const json& path = (*paths)[i];
      std::string p = idx("level.paths", i);
      if (!path.is_array() || path.empty()) {
        c.fail(p, "expected a list of sub-lanes");
        break;
      }
      for (size_t s = 0; s < path.size() && c.ok(); s++) {
        const json& lane = path[s];
        if (!lane.is_array() || lane.empty()) {
          c.fail(idx(p, s), "expected a sub-lane of at least one [x, y] point");
          break;
        }
        for (size_t k = 0; k < lane.size(); k++)
          if (!point_pair(lane[k])) {
            c.fail(idx(idx(p, s), k), "expected [x, y]");
            break;
          }
      }
    }
  }
  if (const json* hs = c.list(lv, L, "holders"))
    for (size_t i = 0; i < hs->size() && c.ok(); i++) {
      std::string p = idx("level.holders", i);
      const json& h = (*hs)[i];
      c.at(h, p, "id");
      c.nums(h, p, {"x", "y"});
      // rx and ry go together: giving rx makes ry required.
      if (c.ok() && h.contains("rx")) c.nums(h, p, {"rx", "ry"});
      if (c.ok() && h.contains("prebuilt")) {
        if (!h["prebuilt"].is_string() || !db.towers.contains(h["prebuilt"].get<std::string>()))
          c.fail(p + ".prebuilt", "unknown tower id");
      }
    }
  if (c.ok() && lv.contains("allies")) {
    if (const json* al = c.list(lv, L, "allies"))
      for (size_t i = 0; i < al->size() && c.ok(); i++) {
        std::string p = idx("level.allies", i);
        if (c.str((*al)[i], p, "type") && !db.soldiers.contains((*al)[i]["type"].get<std::string>()))
          c.fail(p + ".type", "unknown soldier id");
        c.nums((*al)[i], p, {"x", "y"});
      }
  }
  if (const json* gs = c.list(lv, L, "groups"))
    for (size_t g = 0; g < gs->size() && c.ok(); g++) {
      std::string gp = idx("level.groups", g);
      const json& grp = (*gs)[g];
      // The first group needs no interval. For later ones c.num guards the comparison, so a
      // missing or mistyped value is reported as such and not as being too small.
      if (g > 0 && c.num(grp, gp, "interval") && grp["interval"].get<double>() <= 0.0)
        c.fail(gp + ".interval", "must be greater than 0");
      const json* ws = c.list(grp, gp, "waves");
      if (!ws) break;
      for (size_t w = 0; w < ws->size() && c.ok(); w++) {
        std::string wp = idx(gp + ".waves", w);
        const json& wave = (*ws)[w];
        if (c.num(wave, wp, "path")) {
          // The path is truncated before the range test, so 2.9 means path 2. Testing pi < 1 first
          // keeps a negative number from turning into a huge size_t.
          int pi = jtrunc(wave["path"]);
          if (pi < 1 || (size_t)pi > npaths) c.fail(wp + ".path", "no such path (1 to " + std::to_string(npaths) + ")");
        }
        c.num(wave, wp, "delay");
        const json* sp = c.list(wave, wp, "spawns");
        if (!sp) break;
        for (size_t s = 0; s < sp->size() && c.ok(); s++) {
          std::string sp_p = idx(wp + ".spawns", s);
          const json& e = (*sp)[s];
          if (c.str(e, sp_p, "creep") && !db.enemies.contains(e["creep"].get<std::string>()))
            c.fail(sp_p + ".creep", "unknown enemy id " + quote_id(e["creep"].get<std::string>()));
          if (c.ok() && e.contains("alt") && !e["alt"].is_null()) {
            if (!e["alt"].is_string() || !db.enemies.contains(e["alt"].get<std::string>()))
              c.fail(sp_p + ".alt", "unknown enemy id");
          }
          c.nums(e, sp_p, {"max", "interval", "next", "sub"});
          c.boolean(e, sp_p, "fixed");
        }
      }
    }
  // A sub-lane that enemies walk needs two points; one that nothing walks may have one.
  for (size_t i = 0; i < npaths && c.ok(); i++) {
    const json& path = (*paths)[i];
    std::vector<bool> walked = walked_sublanes(lv, db, i);
    for (size_t s = 0; s < path.size() && c.ok(); s++)
      if (walked[s] && path[s].size() < 2)
        c.fail(idx(idx("level.paths", i), s), "a sub-lane that enemies walk needs at least two [x, y] points");
  }
  if (const json* ex = c.list(lv, L, "exits"))
    for (size_t i = 0; i < ex->size() && c.ok(); i++) c.nums((*ex)[i], idx("level.exits", i), {"x", "y"});
  if (const json* fl = c.list(lv, L, "flags"))
    for (size_t i = 0; i < fl->size() && c.ok(); i++) c.nums((*fl)[i], idx("level.flags", i), {"x", "y", "path"});
  if (c.ok()) return std::nullopt;
  return c.err;
}

bool DB::load(std::string* error) {
  // Set back to true only at the very end, so loaded() is false after a load that failed. Clearing
  // the cache makes a repeated load read the level files afresh.
  _loaded = false;
  _level_cache.clear();
  struct File {
    const char* name;
    json* slot;
    void (*check)(Check&, const json&);
  } order[] = {{"towers", &towers, check_towers},    {"soldiers", &soldiers, check_soldiers},
               {"enemies", &enemies, check_enemies}, {"hero", &hero, check_hero},
               {"meta", &meta, check_meta},          {"spells", &spells, check_spells},
               {"rules", &rules, check_rules},       {"levels", &levels, check_levels_index}};
  auto report = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  // Levels come last in this table, and each file is checked before it is moved, so a file that
  // fails leaves its own slot alone.
  for (auto& f : order) {
    std::string path = std::string("data/") + f.name + ".json";
    std::string why;
    auto parsed = read_data(path, jsonio::CATALOGUE, f.name, &why);
    if (!parsed) return report(path + ": " + why);
    Check c;
    f.check(c, *parsed);
    if (!c.ok()) return report(path + ": " + c.err);
    *f.slot = std::move(*parsed);
  }
  // Nothing could be started or shown without a level.
  if (level_count() == 0) return report("data/levels.json: levels: the index lists no level (at least one is needed)");
  // Cross-references between files.
  for (auto it = towers.begin(); it != towers.end(); ++it) {
    std::string s = jstr(*it, "soldier");
    if (!s.empty() && !soldiers.contains(s))
      return report("data/towers.json: towers." + jsonio::cut(it.key()) + ".soldier: unknown soldier id " +
                    quote_id(s));
  }
  // Every level of the index must have a readable, well-formed file.
  for (int id = 1; id <= level_count(); id++) {
    std::string path = level_path(id);
    std::string why;
    auto lv = read_data(path, jsonio::LEVEL, "level", &why);
    // Replaces the reader's message with one that tells how many levels the index lists, as a
    // missing file can also mean that the index is too long.
    if (!lv && why.rfind("missing file", 0) == 0)
      return report(path + ": missing file (the levels index lists " + std::to_string(level_count()) + " levels)");
    if (!lv) return report(path + ": " + why);
    if (auto err = check_level(*lv, *this)) return report(path + ": " + *err);
    _level_cache[id] = std::move(*lv);
    level_reads++;
  }
  // What cannot end or cannot fit is refused here too, so that a start never runs into it.
  if (check_bounds_at_load) {
    // Runs last because it takes the whole DB, with catalogue and levels in place. Only the first
    // problem is spelled out: with four, the message ends in "and 3 more problems".
    std::vector<std::string> over = check_bounds(*this);
    if (!over.empty())
      return report(over.front() + (over.size() > 1 ? " (and " + std::to_string(over.size() - 1) +
                                                          " more problems; --validate lists them)"
                                                    : ""));
  }
  _loaded = true;
  return true;
}

// The reference points into the map, where later insertions do not move it, but a new load()
// clears the map and ends it.
const json& DB::level(int id) {
  auto it = _level_cache.find(id);
  if (it != _level_cache.end()) return it->second;
  std::string why;
  json lv;
  // On failure lv stays null and is cached like a good level, so a bad file is tried once and not
  // at each call. The reason in why is not passed on.
  if (auto read = read_data(level_path(id), jsonio::LEVEL, "level", &why)) lv = std::move(*read);
  level_reads++;
  return _level_cache[id] = std::move(lv);
}

// The index is tested first, so a level file on disk beyond the index does not count.
bool DB::has_level(int id) const { return id >= 1 && id <= level_count() && files::exists(level_path(id)); }

}  // namespace pw
