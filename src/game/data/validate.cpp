#include "game/data/validate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "game/data/db.h"

namespace pw {

namespace {

constexpr double SPOT_ROAD_MIN = 60.0;   // spot centre to any road centre line
constexpr double RALLY_ROAD_MAX = 50.0;  // the autopilot plans barracks only within this
constexpr double FLAG_ROAD_MAX = 39.0;   // half a road's width
constexpr double SPOT_RIM = 1.42;        // world units: the stone rim of a build spot
constexpr double RALLY_DROP = 44.8;      // rally point of a spot without rx/ry, below its centre
const char* FAMILIES[] = {"archer", "barracks", "mage", "artillery"};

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

bool read_pt(const json& p, Pt& q) {
  if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) return false;
  q = {p[0].get<double>(), p[1].get<double>()};
  return std::isfinite(q.x) && std::isfinite(q.y);
}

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
  double t = l2 <= 0 ? 0.0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double line_dist(Pt p, const std::vector<Pt>& line) {
  if (line.size() == 1) return std::hypot(p.x - line[0].x, p.y - line[0].y);
  double best = 1e18;
  for (size_t i = 0; i + 1 < line.size(); i++) best = std::min(best, seg_dist(p, line[i], line[i + 1]));
  return best;
}

// The road distance as the terrain answers it: samples about 12 map pixels apart along every centre lane
// (the last point of a lane is not a sample), nearest sample within reach, capped at 200.
double terrain_road_dist(Pt p, const std::vector<std::vector<Pt>>& centres) {
  double best = 200.0;
  for (const auto& lane : centres)
    for (size_t i = 0; i + 1 < lane.size(); i++) {
      Pt a = lane[i], b = lane[i + 1];
      double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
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

bool outside_field(Pt p) { return p.x < -60.0 || p.x > 1084.0 || p.y < -20.0 || p.y > 790.0; }

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

void need_id(const Report& rep, const json& cat, const json& v, const std::string& key, const char* what) {
  if (!v.is_string()) {
    rep(key, std::string("expected a ") + what + " id");
  } else if (!cat.is_object() || !cat.contains(v.get<std::string>())) {
    rep(key, "unknown " + std::string(what) + " id \"" + v.get<std::string>() + "\"");
  }
}

void check_catalogue(DB& db, std::vector<std::string>& out) {
  Report tr{out, "data/towers.json"};
  if (db.towers.is_object())
    for (auto& [tid, t] : db.towers.items()) {
      std::string k = "towers." + tid;
      const json& next = jget(t, "next");
      if (next.is_array())
        for (size_t i = 0; i < next.size(); i++)
          need_id(tr, db.towers, next[i], k + ".next[" + std::to_string(i) + "]", "tower");
      std::string fam = jstr(t, "family");
      if (std::find(std::begin(FAMILIES), std::end(FAMILIES), fam) == std::end(FAMILIES))
        tr(k + ".family", "unknown family \"" + fam + "\"");
      if (jhas(t, "soldier") && !jstr(t, "soldier").empty())
        need_id(tr, db.soldiers, t["soldier"], k + ".soldier", "soldier");
      if (fam == "barracks" && jint(t, "soldiers") > 0 && jstr(t, "soldier").empty())
        tr(k + ".soldier", "a garrison needs a soldier id");
    }
  Report er{out, "data/enemies.json"};
  if (db.enemies.is_object())
    for (auto& [eid, e] : db.enemies.items()) {
      std::string k = "enemies." + eid;
      for (const char* ab : {"eggs", "summon", "spawn_bomb"}) {
        const json& a = jget(e, ab);
        if (!a.is_object()) continue;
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

void check_level(DB& db, int id, const json& summary, std::vector<std::string>& out) {
  Report rep{out, DB::level_path(id)};
  Report sum{out, "data/levels.json"};
  const json& lv = db.level(id);
  if (!lv.is_object()) {
    rep("level", "missing or not valid JSON");
    return;
  }
  std::string si = "levels[" + std::to_string(id - 1) + "]";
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
  if (jint(lv, "id", 1) != id)
    rep("level.id", "is " + std::to_string(jint(lv, "id", 1)) + ", the file is level " + std::to_string(id));

  // Roads.
  const json& paths = jget(lv, "paths");
  std::vector<std::vector<Pt>> centres;
  int npaths = paths.is_array() ? (int)paths.size() : 0;
  if (npaths == 0) rep("level.paths", "no road");
  std::set<int> walked;
  const json& groups = jget(lv, "groups");
  if (groups.is_array())
    for (const json& g : groups)
      for (const json& w : jget(g, "waves").is_array() ? g["waves"] : json::array())
        walked.insert(std::clamp(jint(w, "path", 1) - 1, 0, std::max(npaths - 1, 0)));
  for (int pi = 0; pi < npaths; pi++) {
    const json& path = paths[(size_t)pi];
    std::string pk = "level.paths[" + std::to_string(pi) + "]";
    if (!path.is_array() || path.empty()) {
      rep(pk, "a road needs at least one sub-lane");
      centres.emplace_back();
      continue;
    }
    for (size_t li = 0; li < path.size(); li++) {
      size_t n = lane_points(path[li]).size();
      if ((!path[li].is_array() || n != path[li].size()))
        rep(pk + "[" + std::to_string(li) + "]", "every point must be [x, y]");
      if (walked.count(pi) && n < 2)
        rep(pk + "[" + std::to_string(li) + "]", "a walked sub-lane needs two or more points");
    }
    std::vector<Pt> c = lane_points(path[std::min<size_t>(1, path.size() - 1)]);
    // Gate: the road must leave the field in the second half of its centre lane.
    double total = 0;
    for (size_t i = 0; i + 1 < c.size(); i++) total += std::hypot(c[i + 1].x - c[i].x, c[i + 1].y - c[i].y);
    bool leaves = false;
    double acc = 0;
    for (size_t i = 0; i < c.size(); i++) {
      if (i > 0) acc += std::hypot(c[i].x - c[i - 1].x, c[i].y - c[i - 1].y);
      if (acc >= total * 0.5 && outside_field(c[i])) leaves = true;
    }
    if (c.size() >= 2 && !leaves) rep(pk, "the centre lane does not leave the field in its second half");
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
      for (int pi = 0; pi < (int)centres.size(); pi++) {
        if (centres[pi].empty()) continue;
        double d = line_dist(s, centres[pi]);
        if (d < SPOT_ROAD_MIN)
          rep(hk, "the spot is " + num(d) + " map pixels from the centre of road " + std::to_string(pi + 1) +
                      " (at least 60)");
      }
      Pt r = jhas(h, "rx") ? Pt{jnum(h, "rx"), jnum(h, "ry")} : Pt{s.x, s.y - RALLY_DROP};
      double rd = terrain_road_dist(r, centres);
      if (rd > RALLY_ROAD_MAX)
        rep(hk + (jhas(h, "rx") ? ".rx" : ""),
            "the rally point is " + num(rd) + " map pixels off the road (at most 50)");
      if (jhas(h, "prebuilt")) need_id(rep, db.towers, h["prebuilt"], hk + ".prebuilt", "tower");
      Vec3 w = DB::px_to_world(s.x, s.y);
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
      std::string v = locked[i].is_string() ? locked[i].get<std::string>() : "";
      if (v.rfind("family:", 0) == 0) {
        if (std::find(std::begin(FAMILIES), std::end(FAMILIES), v.substr(7)) == std::end(FAMILIES))
          rep(k, "unknown family \"" + v.substr(7) + "\"");
      } else {
        need_id(rep, db.towers, locked[i], k, "tower");
      }
    }
  if (groups.is_array())
    for (size_t gi = 0; gi < groups.size(); gi++) {
      const json& g = groups[gi];
      std::string gk = "level.groups[" + std::to_string(gi) + "]";
      if (gi > 0 && !(jnum(g, "interval", 0.0) > 0.0)) rep(gk + ".interval", "must be greater than 0");
      const json& waves = jget(g, "waves");
      for (size_t wi = 0; waves.is_array() && wi < waves.size(); wi++) {
        const json& w = waves[wi];
        std::string wk = gk + ".waves[" + std::to_string(wi) + "]";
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
      if (p < 1 || p > (int)centres.size() || centres[p - 1].empty()) {
        rep(fk + ".path", "no road " + std::to_string(p));
        continue;
      }
      double d = line_dist(Pt{jnum(f, "x"), jnum(f, "y")}, centres[p - 1]);
      if (d > FLAG_ROAD_MAX) rep(fk, "the flag is " + num(d) + " map pixels off road " + std::to_string(p));
    }
  else
    rep("level.flags", "missing");
  if (!jget(lv, "exits").is_array()) rep("level.exits", "missing");
}

}  // namespace

std::vector<std::string> validate_data(DB& db) {
  std::vector<std::string> out;
  check_catalogue(db, out);
  if (!db.levels.is_array() || db.levels.empty()) {
    out.push_back("data/levels.json: levels: no level");
    return out;
  }
  for (int id = 1; id <= (int)db.levels.size(); id++) check_level(db, id, db.levels[(size_t)id - 1], out);
  return out;
}

}  // namespace pw
