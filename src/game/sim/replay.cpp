// Replays: writing a battle's record as JSON lines, reading them back, and driving a battle through them.
#include "game/sim/replay.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/json_read.h"
#include "engine/core/scene_tree.h"
#include "game/data/db.h"
#include "game/sim/battle.h"

namespace pw {

using ojson = nlohmann::ordered_json;

namespace replay {

// Always 16 lower-case digits, padded with zeros: 255 gives 00000000000000ff.
std::string hex(uint64_t h) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)h);
  return buf;
}

namespace {
// The reverse of hex, but shorter strings pass too: "1f" gives 1 * 16 + 15 = 31. More than 16
// digits would overflow 64 bits, and capitals are refused. After a bad digit, out holds the part
// read so far.
bool unhex(const ojson& v, uint64_t& out) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty() || s.size() > 16) return false;
  out = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    out = out * 16 + (uint64_t)d;
  }
  return true;
}

// FNV-1a: the byte goes in before the multiplication, which wraps at 64 bits. h carries over
// between calls, so several strings chain into one hash. The unsigned char keeps bytes above 127
// from being sign-extended.
void fnv(uint64_t& h, const std::string& s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ULL;
  }
}

// Zero and empty fields are left out, so reading back relies on a fresh BattleCommand holding
// those same values.
ojson command_json(const BattleCommand& c) {
  ojson j{{"tick", c.tick}, {"cmd", command_name(c.kind)}};
  if (c.target) j["target"] = c.target;
  if (!c.id.empty()) j["id"] = c.id;
  if (!c.arg.empty()) j["arg"] = c.arg;
  if (c.at != Vec3(0.0f)) j["at"] = ojson::array({c.at.x, c.at.y, c.at.z});
  if (c.amount != 0.0) j["amount"] = c.amount;
  return j;
}

// Fields that are absent keep what c already holds; one of the wrong type refuses the whole
// command. The caller must have seen that "cmd" exists, because [] on a const json does not check
// for a missing key.
bool command_from(const ojson& j, BattleCommand& c) {
  if (!j.contains("tick") || !j["tick"].is_number_integer() || !j["cmd"].is_string()) return false;
  if (!command_kind(j["cmd"].get<std::string>(), c.kind)) return false;
  c.tick = j["tick"].get<int64_t>();
  if (j.contains("target")) {
    if (!j["target"].is_number_unsigned()) return false;
    c.target = j["target"].get<EntityId>();
  }
  if (j.contains("id")) {
    if (!j["id"].is_string()) return false;
    c.id = j["id"].get<std::string>();
  }
  if (j.contains("arg")) {
    if (!j["arg"].is_string()) return false;
    c.arg = j["arg"].get<std::string>();
  }
  if (j.contains("at")) {
    const ojson& a = j["at"];
    if (!a.is_array() || a.size() != 3) return false;
    for (int k = 0; k < 3; k++) {
      if (!a[k].is_number()) return false;
      c.at[k] = (float)a[k].get<double>();
    }
  }
  if (j.contains("amount")) {
    if (!j["amount"].is_number()) return false;
    c.amount = j["amount"].get<double>();
  }
  return true;
}
}  // namespace

// Fingerprint of the catalogue and one level. The parts go in by a fixed order, and ordered_json
// keeps its keys as inserted, so the same data with its keys in another order gives another hash.
uint64_t data_hash(int level) {
  DB& db = DB::get();
  uint64_t h = 1469598103934665603ULL;
  for (const json* part : {&db.towers, &db.enemies, &db.soldiers, &db.spells, &db.hero, &db.rules, &db.meta})
    fnv(h, part->dump());
  fnv(h, db.level(level).dump());
  return h;
}

// Lines are grouped by kind, not by time; each carries its own tick. The header must come first
// and the end line last, since read takes other lines only between those two, and each line needs
// its newline.
std::string lines_of(const Battle& b) {
  std::string out;
  ojson head{{"replay", FORMAT},
             {"version", PW_VERSION},
             {"level", b.level_id},
             {"difficulty", b.setup.progress.difficulty()},
             {"seed", hex(b.setup.entity_seed)},
             {"data", hex(data_hash(b.level_id))},
             {"progress", b.setup.progress.record()}};
  out += head.dump() + "\n";
  for (const BattleCommand& c : b.command_log) out += command_json(c).dump() + "\n";
  for (const auto& [t, dt] : b.steps_dt) out += ojson{{"tick", t}, {"dt", dt}}.dump() + "\n";
  for (const auto& [t, h] : b.checkpoints) out += ojson{{"tick", t}, {"hash", hex(h)}}.dump() + "\n";
  out += ojson{{"end", b.tick}, {"hash", hex(b.state_hash())}}.dump() + "\n";
  return out;
}

void print_result(const ReplayResult& r) {
  if (r.ok)
    std::printf("REPLAY OK ticks=%lld hash=%s\n", (long long)r.ticks, hex(r.hash).c_str());
  else
    std::printf("REPLAY MISMATCH tick=%lld expected=%s got=%s\n", (long long)r.bad_tick, hex(r.expected).c_str(),
                hex(r.got).c_str());
  std::fflush(stdout);
}

bool append(const std::string& path, const Battle& b, std::string* why) {
  std::ofstream f(path, std::ios::app | std::ios::binary);
  if (f) f << lines_of(b);
  // Flushed before the test, so that a write that fails late still counts as a failure.
  f.flush();
  if (!f) {
    if (why) *why = "cannot write " + path;
    return false;
  }
  return true;
}

// Each battle runs from its header to its end line, and open is true between them. A file may hold
// several battles one after another. When a later line fails, out keeps what was read before it.
bool read(const std::string& path, std::vector<ReplayBattle>& out, std::string* why) {
  auto fail = [&](int line, const std::string& what) {
    if (why) *why = path + ":" + std::to_string(line) + ": " + what;
    return false;
  };
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (why) *why = "cannot read " + path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  std::string text = ss.str();
  if (text.size() > jsonio::REPLAY.max_bytes) return fail(0, "larger than a replay may be");
  out.clear();
  bool open = false;
  int n = 0;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    // n counts finished lines, so the broken one is n + 1.
    if (e == std::string::npos) return fail(n + 1, "cut off (the last line has no end)");
    std::string line = text.substr(p, e - p);
    p = e + 1;
    n++;
    if (line.empty()) continue;
    ojson j;
    std::string err;
    if (!jsonio::parse(line, jsonio::REPLAY, j, &err) || !j.is_object()) return fail(n, "not a replay line");
    if (j.contains("replay")) {
      if (open) return fail(n, "a battle that never ended");
      if (j["replay"] != FORMAT || j.value("version", std::string()) != PW_VERSION)
        return fail(n, "recorded by another version (" + jsonio::cut(j.value("version", std::string("?"))) +
                           "; this is " PW_VERSION ")");
      ReplayBattle rb;
      // j is not const here: a missing key turns into null and then fails its type check.
      if (!j["level"].is_number_integer() || !unhex(j["seed"], rb.seed) || !unhex(j["data"], rb.data) ||
          !j["progress"].is_object())
        return fail(n, "a damaged battle header");
      rb.level = j["level"].get<int>();
      rb.progress = j["progress"];
      out.push_back(std::move(rb));
      open = true;
      continue;
    }
    if (!open) return fail(n, "a line before any battle header");
    ReplayBattle& rb = out.back();
    // "end" is tested before "hash" because an end line carries both keys.
    if (j.contains("end")) {
      if (!j["end"].is_number_integer() || !unhex(j["hash"], rb.end_hash)) return fail(n, "a damaged end line");
      rb.end_tick = j["end"].get<int64_t>();
      open = false;
    } else if (j.contains("cmd")) {
      BattleCommand c;
      if (!command_from(j, c)) return fail(n, "a damaged command");
      rb.commands.push_back(c);
    } else if (j.contains("dt")) {
      if (!j["tick"].is_number_integer() || !j["dt"].is_number() || !(j["dt"].get<double>() > 0.0))
        return fail(n, "a damaged time step");
      rb.steps_dt.emplace_back(j["tick"].get<int64_t>(), j["dt"].get<double>());
    } else if (j.contains("hash")) {
      uint64_t h = 0;
      if (!j["tick"].is_number_integer() || !unhex(j["hash"], h)) return fail(n, "a damaged hash");
      rb.checkpoints.emplace_back(j["tick"].get<int64_t>(), h);
    } else {
      return fail(n, "a line of no known kind");
    }
  }
  if (open) return fail(n, "cut off (a battle has no end line)");
  if (out.empty()) return fail(n, "no battle in it");
  return true;
}

}  // namespace replay

ReplayDriver::ReplayDriver(const ReplayBattle& rb, Battle* b) : Node("ReplayDriver"), _rb(rb), _battle(b) {
  process_mode = ProcessMode::ALWAYS;
}

// Each recorded time step holds from its tick until the next entry, and SceneTree::STEP holds
// before the first. With 0.02 at tick 1 and 0.04 at tick 50, tick 49 gets 0.02 and tick 50 gets
// 0.04. The last match wins, so the entries must be in tick order.
double ReplayDriver::_scale_for(int64_t tick) const {
  double dt = SceneTree::STEP;
  for (const auto& [t, d] : _rb.steps_dt)
    if (t <= tick) dt = d;
  // The scale whose product with the step gives the recorded time step to the bit.
  double s = dt / SceneTree::STEP;
  // The division rounds, so the product may miss by a last bit. Each pass moves to the
  // neighbouring double on the needed side; four at most, so the loop ends even if no scale fits
  // exactly.
  for (int i = 0; i < 4 && SceneTree::STEP * s != dt; i++)
    s = std::nextafter(s, SceneTree::STEP * s < dt ? INFINITY : -INFINITY);
  return s;
}

void ReplayDriver::set_battle(Battle* b) { _battle = Ref<Node>(b); }

// Must run before the first tree step: process only sets the scale for later ones.
void ReplayDriver::begin(SceneTree& tree) { tree.time_scale = _scale_for(1); }

// Compares the checkpoints the battle has made since the last call with the recorded ones. Both
// indexes only move forward, so both lists must be in tick order. A checkpoint with no recorded
// partner passes: with 100 and 200 recorded, one at 150 is skipped over.
void ReplayDriver::_check() {
  auto* b = static_cast<Battle*>(_battle.get());
  for (; _seen < b->checkpoints.size(); _seen++) {
    const auto& [t, h] = b->checkpoints[_seen];
    while (_hi < _rb.checkpoints.size() && _rb.checkpoints[_hi].first < t) _hi++;
    if (_hi < _rb.checkpoints.size() && _rb.checkpoints[_hi].first == t && _rb.checkpoints[_hi].second != h) {
      result = {false, t, h, t, _rb.checkpoints[_hi].second, h};
      done = true;
      return;
    }
  }
}

// Commands logged at the end tick are still waiting here, because process comes here before it
// submits any. They go in before the hash is taken. ok is not set on a match; it keeps its
// starting value.
void ReplayDriver::_finish() {
  auto* b = static_cast<Battle*>(_battle.get());
  while (_ci < _rb.commands.size()) b->submit(_rb.commands[_ci++]);
  uint64_t h = b->state_hash();
  result.ticks = b->tick;
  result.hash = h;
  if (h != _rb.end_hash) result = {false, b->tick, h, b->tick, _rb.end_hash, h};
  done = true;
}

void ReplayDriver::process(double) {
  auto* b = static_cast<Battle*>(_battle.get());
  if (done || !b) return;
  _check();
  if (done) return;
  if (b->tick >= _rb.end_tick) return _finish();
  // This step's time is already given; the next one's is set now.
  while (_ci < _rb.commands.size() && _rb.commands[_ci].tick <= b->tick) b->submit(_rb.commands[_ci++]);
  // The tick counts finished steps, so the step under way is tick + 1. At tick 0, begin has set
  // step 1 and this sets step 2.
  if (SceneTree* t = tree()) t->time_scale = _scale_for(b->tick + 2);
}

// Plays each battle in a tree of its own and stops at the first mismatch. Ticks add up over the
// battles; the hash is that of the last one played.
ReplayResult play_replay(const std::vector<ReplayBattle>& battles) {
  ReplayResult total;
  for (const ReplayBattle& rb : battles) {
    SceneTree tree;
    // The driver needs the battle to exist, yet has to come before it in the tree. This slot, made
    // first, holds its place.
    auto* driver = tree.root()->make_child<Node>("Slot");
    auto* b = tree.root()->make_child<Battle>();
    b->setup.entity_seed = rb.seed;
    b->setup.progress = Progress(rb.progress);
    b->start(rb.level, true);
    auto* d = driver->make_child<ReplayDriver>(rb, b);
    d->begin(tree);
    // Generous: a replay that stops checking ends by its recorded length.
    for (int64_t guard = 0; !d->done && guard < rb.end_tick + 100000; guard++) tree.step();
    // Running out of guard steps is reported as a mismatch with the end hash.
    if (!d->done) d->result = {false, b->tick, b->state_hash(), b->tick, rb.end_hash, b->state_hash()};
    total.ticks += d->result.ticks;
    total.hash = d->result.hash;
    if (!d->result.ok) {
      ReplayResult bad = d->result;
      bad.ticks = total.ticks;
      return bad;
    }
  }
  return total;
}

// Returns 0 when all battles match, 1 on a mismatch, and 2 when the file cannot be read or was
// recorded with other data. The data of every battle is checked before the first is played, so
// changed data is not reported as a mismatch.
int run_replay_file(const std::string& path) {
  std::vector<ReplayBattle> battles;
  std::string why;
  if (!replay::read(path, battles, &why)) {
    std::fprintf(stderr, "pathwarden: --replay: %s\n", why.c_str());
    return 2;
  }
  for (size_t i = 0; i < battles.size(); i++) {
    const ReplayBattle& rb = battles[i];
    if (!DB::get().has_level(rb.level) || replay::data_hash(rb.level) != rb.data) {
      std::fprintf(stderr, "pathwarden: --replay: %s: battle %zu (level %d) was recorded with other data\n",
                   path.c_str(), i + 1, rb.level);
      return 2;
    }
  }
  ReplayResult r = play_replay(battles);
  replay::print_result(r);
  return r.ok ? 0 : 1;
}

}  // namespace pw
