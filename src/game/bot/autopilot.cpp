/*
 * Plays levels unattended, reading the host's phase each frame and sending its moves to the battle
 * as commands. The menu phase starts a level, the battle phase builds, calls waves, casts and
 * moves the hero, and the result phase logs the level, spends stars and starts the next. A build
 * plan is made once per level and then followed by the spending step. A separate run clock times
 * the screenshots and ends the run with a summary and a quit. The host pointer must be set before
 * configure() for the HUD option to work, and before entering the tree for the level choice.
 */
#include "game/bot/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "engine/core/files.h"
#include "engine/core/scene_tree.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"

namespace pw {

namespace {
bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// An option's value: the text between its first "=" and the next "=" or the end.
std::string opt_value(const std::string& a) {
  // "--shots=a=b" gives "a", and an option without "=" gives an empty text.
  size_t e = a.find('=');
  if (e == std::string::npos) return "";
  size_t f = a.find('=', e + 1);
  return a.substr(e + 1, f == std::string::npos ? std::string::npos : f - e - 1);
}

// The whole text must be a finite number: "3s", "inf" and an empty text fail and leave `out`
// untouched.
bool to_real(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (!end || *end || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Won as the log counts it: lives left, every group started and the field clear.
bool battle_won(const Battle* b) { return b->lives > 0 && b->next_group >= b->group_count() && b->enemies.empty(); }
}  // namespace

void Autopilot::configure(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (starts(a, "--autotest")) {
      double v;
      if (a.find('=') != std::string::npos) {
        if (to_real(opt_value(a), v) && v >= 0) limit_sec = v;
        // A malformed value keeps the default run time (the command line already warned).
      }
    } else if (starts(a, "--shots=")) {
      shot_dir = opt_value(a);
    } else if (starts(a, "--shot-times=")) {
      std::vector<double> times;
      std::string list = opt_value(a), item;
      bool bad = false;
      size_t p = 0;
      // The bound includes list.size() so that a trailing comma yields one last empty item: "3,8,"
      // keeps 3 and 8 and reports the rest as bad.
      while (p <= list.size()) {
        size_t c = list.find(',', p);
        item = list.substr(p, c == std::string::npos ? std::string::npos : c - p);
        double v;
        if (to_real(item, v))
          times.push_back(v);
        else
          bad = true;
        if (c == std::string::npos) break;
        p = c + 1;
      }
      if (bad) std::cerr << "pathwarden: --shot-times: skipping items that are not seconds in \"" << list << "\"\n";
      // Replaces the default times even if no item was valid, which leaves no screenshots. Times
      // are used in the order given, so with "8,3" the second shot comes just after the first.
      shot_times = times;
    } else if (starts(a, "--shot-ext=")) {
      shot_ext = opt_value(a);
    } else if (starts(a, "--shot-prefix=")) {
      shot_prefix = opt_value(a);
    } else if (a == "--nohud") {
      if (main) main->hide_hud();
    }
  }
  if (!shot_dir.empty() && !files::make_dirs(shot_dir)) {
    std::cerr << "pathwarden: cannot create the screenshot folder " << shot_dir << "; no screenshots\n";
    // Counts as the one warning, so _shoot() stays quiet when its saves fail too.
    _warned_shot = true;
  }
}

void Autopilot::enter_tree() {
  // Entering the tree again must not reseed the generator or reset the level in the middle of a
  // run.
  if (_set_up) return;
  _set_up = true;
  _rng.set_seed(2024);
  process_mode = ProcessMode::ALWAYS;
  _level = main ? main->start_level_id() : 1;
  if (main && main->media_mode() && _level == 1) _level = 4;
  // A level the catalogue lacks would start nothing: play the nearest one that exists.
  _level = std::clamp(_level, 1, std::max(1, DB::get().level_count()));
  _wait = 0.2;
}

// Index 3 with the defaults and the folder "out" gives "out/shot_03.png". Any extension other than
// "jpg" becomes ".png".
std::string Autopilot::shot_path(int i) const {
  char num[32];
  std::snprintf(num, sizeof num, "%02d", i);
  std::string name = shot_prefix + num + (shot_ext == "jpg" ? ".jpg" : ".png");
  if (shot_dir.empty()) return name;
  return shot_dir + (shot_dir.back() == '/' ? "" : "/") + name;
}

void Autopilot::_shoot() {
  std::string path = shot_path(_shot_i);
  bool ok = main->save_screenshot(path, shot_ext == "jpg");
  // One line on stderr the first time, so a headless run or an unwritable folder is explained once.
  if (!ok && !_warned_shot) {
    _warned_shot = true;
    std::cerr << "pathwarden: could not save screenshot " << path
              << (main->can_screenshot() ? "" : " (no window: screenshots need a drawn frame)") << "\n";
  }
  // Moves on even after a failed save, so a bad folder does not cause a new attempt every frame.
  _shot_i++;
}

void Autopilot::process(double dt) {
  if (_done || !main) return;
  SceneTree* t = tree();
  double scale = t ? t->time_scale : 1.0;
  // Divides the time scale back out, so the run limit and the shot times do not pass faster at
  // double speed: dt = 0.032 at scale 2 adds 0.016. The floor avoids dividing by zero.
  _t += dt / std::max(scale, 0.001);
  if (!shot_dir.empty() && _shot_i < (int)shot_times.size() && _t >= shot_times[_shot_i]) _shoot();
  // Only the play waits here; the clock and the screenshots above keep running.
  if (_wait > 0) {
    _wait -= dt;
    return;
  }
  switch (main->phase()) {
    case BotHost::Phase::MENU:
      if (_t >= limit_sec) return _report();
      _start();
      break;
    case BotHost::Phase::RESULT: {
      // Must come before _start(), which changes the current battle, and before _report(), which
      // sums the logged runs.
      _log_level();
      _spend_stars();
      if (_t >= limit_sec) return _report();
      Battle* b = main->current_battle();
      // A lost level is played again; a win moves on, and the last level wraps round to 1.
      if (b && b->lives > 0 && b->over && battle_won(b)) _level = _level >= DB::get().level_count() ? 1 : _level + 1;
      _start();
      break;
    }
    case BotHost::Phase::BATTLE:
      if (_t >= limit_sec) {
        // Logs the unfinished level first so the summary includes it, as a loss unless
        // battle_won() already holds.
        _log_level("limit");
        return _report();
      }
      _play(dt);
      break;
  }
}

// The plan belongs to the previous level's spots. Clearing it is what makes _play() build a new
// one.
void Autopilot::_start() {
  _plan.clear();
  _order.clear();
  main->start_level(_level);
  Battle* b = main->current_battle();
  if (main->media_mode() && b) {
    // The media opening: a built-up field, three groups under way, both spells ready.
    auto stage = [b](const char* what, double amount, EntityId target = 0, const std::string& arg = "") {
      BattleCommand c;
      c.kind = BattleCommand::Kind::STAGE;
      c.id = what;
      c.amount = amount;
      c.target = target;
      c.arg = arg;
      b->submit(c);
    };
    stage("gold", b->gold + 600);
    for (int i = 0; i < 3; i++) {
      b->submit({BattleCommand::Kind::CALL_WAVE});
      stage("waves", 10.0);
    }
    stage("spell_cd", 4.0, 0, "meteor");
    stage("spell_cd", 0.0, 0, "reinforce");
    stage("unlock_spells", 0.0);
    // Spreads the enemies between 8% and 45% of their lane, so 80 to 450 on a lane 1000 long. An
    // enemy without a lane gets distance 0.
    for (auto& r : b->enemies)
      if (Enemy* e = r.get())
        stage("enemy_dist", (e->lane ? e->lane->len : 0.0) * _rng.randf_range(0.08, 0.45), e->uid);
  }
  main->set_speed(main->media_mode() ? 1 : 2);
  _think = 0.3;
}

void Autopilot::_play(double dt) {
  Battle* b = main->current_battle();
  if (!b) return;
  SceneTree* t = tree();
  // Nobody is there to end a pause, so the bot does it; its ALWAYS process mode keeps it running
  // meanwhile.
  if (t && t->paused) main->resume();
  _think -= dt;
  if (_think > 0) return;
  // Decisions are made every 0.35 seconds of game time rather than each frame.
  _think = 0.35;
  if (_plan.empty()) _make_plan();
  _spend(b);
  if (b->can_call_wave()) {
    bool media = main->media_mode();
    // Outside media mode, calm means an empty field; in media mode up to 13 enemies still count as
    // calm.
    bool calm = (int)b->enemies.size() < (media ? 14 : 1);
    // The first group is called at once. Later ones are called early only on a calm field and
    // after part of the countdown has run: with next_t_full = 20, once next_t is below 14, or 18
    // in media mode.
    if (b->next_group == 0 || (calm && b->next_t > 0 && b->next_t < b->next_t_full - (media ? 2.0 : 6.0)))
      b->submit({BattleCommand::Kind::CALL_WAVE});
  }
  _spells(b);
  _hero(b);
}

// Weighs each kind of enemy by health times count to get the level's average armour, magic armour
// and share of flyers. These pick a cycle of tower families, dealt out to the spots from best road
// coverage to worst.
void Autopilot::_make_plan() {
  Battle* b = main->current_battle();
  if (!b || !b->lv) return;
  const json& enemies = DB::get().enemies;
  double arm = 0, marm = 0, fly = 0, tot = 0;
  for (auto& g : b->groups())
    for (auto& w : jget(g, "waves"))
      for (auto& s : jget(w, "spawns")) {
        std::string creep = jstr(s, "creep");
        // The lookup below is on a const object and needs the key to exist, so unknown kinds are
        // skipped.
        if (!enemies.contains(creep)) continue;
        const json& e = enemies[creep];
        // Ten enemies of 50 health and armour 0.4 weigh 500, as do five of 100 health without
        // armour, so the average is 0.2.
        double wgt = jnum(e, "hp") * jint(s, "max");
        arm += jnum(e, "armor") * wgt;
        marm += jnum(e, "magic_armor") * wgt;
        if (jbool(e, "flying")) fly += wgt;
        tot += wgt;
      }
  // The floor of 1 avoids dividing by zero when no known enemy was found.
  arm /= std::max(tot, 1.0);
  marm /= std::max(tot, 1.0);
  std::vector<std::string> cycle = {"archer", "barracks", "artillery", "mage"};
  // The gap of 0.08 keeps the even cycle for near ties: 0.20 against 0.15 changes nothing.
  if (arm > marm + 0.08)
    cycle = {"mage", "barracks", "archer", "mage", "artillery"};
  else if (marm > arm + 0.08)
    cycle = {"archer", "barracks", "artillery", "archer", "mage"};
  if (fly / std::max(tot, 1.0) > 0.15) cycle.push_back("archer");

  // Coverage: centre-lane points within 165 map pixels of each spot.
  std::vector<std::pair<int, Holder*>> spots;
  for (auto& hr : b->holders) {
    Holder* h = hr.get();
    if (!h) continue;
    int cov = 0;
    for (auto& path : b->lanes) {
      if (path.empty()) continue;
      // Takes the second sub-lane, or the only one when the road has just one.
      const Lane& c = path[std::min<size_t>(1, path.size() - 1)];
      for (const Vec2& p : c.px)
        if (glm::distance(p, h->px) < 165.0f) cov++;
    }
    spots.push_back({cov, h});
  }
  // Stable, so spots with equal coverage keep the battle's order and the plan comes out the same
  // on each run.
  std::stable_sort(spots.begin(), spots.end(), [](auto& a, auto& c) { return a.first > c.first; });
  for (size_t i = 0; i < spots.size(); i++) {
    Holder* h = spots[i].second;
    // The cycle wraps: with four families, the fifth spot gets the first family again.
    std::string fam = cycle[i % cycle.size()];
    // Barracks are kept only where the rally point lies within 50 map pixels of a road.
    if (fam == "barracks" && b->roads.dist(DB::world_to_px(h->rally)) > 50.0) fam = "archer";
    _plan[h] = fam;
    _order.push_back(Ref<Holder>(h));
  }
}

// Sends at most one purchase per call. New towers come first until the wanted number stands, then
// the cheapest upgrade or power.
void Autopilot::_spend(Battle* b) {
  int spots = (int)b->holders.size();
  // Starts at three towers and adds one for each group started, up to the number of spots. The
  // inner min keeps the lower bound from passing the upper one on a map with fewer than three
  // spots.
  int wanted = main->media_mode() ? spots : std::clamp(3 + b->next_group, std::min(3, spots), spots);
  Holder* free_spot = nullptr;
  for (auto& hr : _order)
    if (Holder* h = hr.get(); h && !h->tower) {
      // _order is sorted by coverage, so the first free spot is the best one left.
      free_spot = h;
      break;
    }
  if ((int)b->towers.size() < wanted && free_spot) {
    std::string tid = _plan[free_spot] + "_1";
    if (!b->can_build(tid)) tid = "archer_1";
    if (b->gold >= b->price_of(tid)) b->submit({BattleCommand::Kind::BUILD, 0, free_spot->uid, tid});
    // Returns even when gold is short, so the money is saved for the tower and not spent on
    // upgrades.
    return;
  }
  long best = 1L << 30;
  Tower* best_t = nullptr;
  std::string best_id;
  bool best_is_power = false;
  for (auto& tr : b->towers) {
    Tower* t = tr.get();
    if (!t) continue;
    std::vector<std::string> ups;
    for (auto& n : jget(t->d, "next"))
      if (n.is_string() && b->can_build(n.get<std::string>())) ups.push_back(n.get<std::string>());
    if (!ups.empty()) {
      // A branching upgrade is drawn afresh on every call until something is bought. Adding or
      // removing draws shifts all the later random choices.
      std::string pick = ups.size() > 1 ? ups[_rng.randi() % ups.size()] : ups[0];
      long cost = b->price_of(pick);
      if (cost < best) {
        best = cost;
        best_t = t;
        best_id = pick;
        best_is_power = false;
      }
    }
    const json& pw = jget(t->d, "powers");
    for (auto it = pw.begin(); it != pw.end(); ++it) {
      int lvl = t->powers.count(it.key()) ? t->powers.at(it.key()) : 0;
      if (lvl >= jint(*it, "max")) continue;
      long cost = t->power_price(it.key());
      if (cost < best) {
        best = cost;
        best_t = t;
        best_id = it.key();
        best_is_power = true;
      }
    }
  }
  if (best_t) {
    if (b->gold >= best) {
      auto kind = best_is_power ? BattleCommand::Kind::BUY_POWER : BattleCommand::Kind::UPGRADE;
      b->submit({kind, 0, best_t->uid, best_id});
    }
  } else if ((int)b->towers.size() < spots && free_spot) {
    // Reached only when no tower has anything left to buy; fills spots beyond the wanted number.
    if (b->gold >= b->price_of("archer_1")) b->submit({BattleCommand::Kind::BUILD, 0, free_spot->uid, "archer_1"});
  }
}

void Autopilot::_spells(Battle* b) {
  if (b->enemies.empty()) return;
  if (!b->spell_locked[0] && b->spell_cd["meteor"] <= 0.0) {
    Enemy* target = nullptr;
    int best = -1;
    bool boss = false;
    for (auto& er : b->enemies)
      if (Enemy* e = er.get()) {
        if (e->boss) boss = true;
        // _near is a member so that its storage is reused from one search to the next.
        b->enemies_near(e->position, 2.2, _near);
        int n = (int)_near.size();
        if (n > best) {
          best = n;
          target = e;
        }
      }
    // Waits for a crowd of at least four, but with a boss anywhere on the field one counted enemy
    // is enough.
    if (target && (best >= 4 || (best >= 1 && boss)))
      b->submit({BattleCommand::Kind::CAST, 0, 0, "meteor", "", target->position});
  }
  // Finds the ground enemy with the least road left; null when only flyers remain.
  auto lead = [&]() -> Enemy* {
    Enemy* l = nullptr;
    for (auto& er : b->enemies)
      if (Enemy* e = er.get(); e && !e->flying && (!l || e->remaining() < l->remaining())) l = e;
    return l;
  };
  if (!b->spell_locked[1] && b->spell_cd["reinforce"] <= 0.0)
    if (Enemy* l = lead()) b->submit({BattleCommand::Kind::CAST, 0, 0, "reinforce", "", l->predict(1.5)});
}

void Autopilot::_hero(Battle* b) {
  Soldier* h = b->hero.get();
  // A hero who is fighting is left alone, so orders do not pull him away from his target.
  if (!h || h->dead || h->target) return;
  Enemy* l = nullptr;
  for (auto& er : b->enemies)
    if (Enemy* e = er.get(); e && !e->flying && (!l || e->remaining() < l->remaining())) l = e;
  // Reacts only once the leader has less than 60% of its lane left: under 600 on a lane of 1000.
  if (!l || !l->lane || !(l->remaining() < 0.6 * l->lane->len)) return;
  Vec3 p = l->predict(2.0);
  // The 2-unit threshold avoids repeating nearly the same order at each decision.
  if (glm::distance(p, h->slot) > 2.0f) b->submit({BattleCommand::Kind::MOVE_HERO, 0, 0, "", "", p});
}

void Autopilot::_spend_stars() {
  // tools/sweep reads this list from here.
  static const char* STAR_ORDER[] = {"archers", "barracks", "mages", "engineers", "reinforcements", "rain"};
  Meta& meta = Meta::get();
  const json& classes = jget(DB::get().meta, "classes");
  bool bought = true;
  // Each pass buys at most one item per class, in the listed order, which spreads the stars. The
  // loop ends when a whole pass finds nothing to buy, so buying must in the end make can_buy()
  // refuse.
  while (bought) {
    bought = false;
    for (const char* cid : STAR_ORDER)
      for (auto& c : classes) {
        if (jstr(c, "id") != cid) continue;
        for (auto& it : jget(c, "items"))
          if (meta.can_buy(jstr(it, "id"))) {
            meta.buy(jstr(it, "id"));
            bought = true;
            break;
          }
        break;
      }
  }
}

void Autopilot::_log_level(const std::string& note) {
  Battle* b = main->current_battle();
  // The tag lets a battle be logged once only, so the summary cannot count it twice.
  if (!b || b->has_tag("logged")) return;
  b->add_tag("logged");
  bool won = battle_won(b);
  // stars() never returns less than 1, so a loss has to be set to 0 here.
  int stars = won ? b->stars() : 0;
  Soldier* hero = b->hero.get();
  json run = {{"level", b->level_id},
              {"win", won},
              {"stars", stars},
              {"lives", b->lives},
              {"kills", b->kills},
              {"sec", b->t_total},
              {"wave", b->next_group},
              {"waves", b->group_count()},
              {"towers", (int)b->towers.size()}};
  _runs.push_back(run);
  std::string tail = note;
  if (!b->escaped.empty()) {
    nlohmann::json leaks = nlohmann::json::object();  // std::map keeps the keys sorted
    for (auto& [id, n] : b->escaped) leaks[id] = n;
    tail += " leaks=" + leaks.dump();
  }
  std::printf("LEVEL %d %s stars=%d lives=%d/%d wave=%d/%d kills=%d towers=%d hero=%d sec=%.0f %s\n", b->level_id,
              won ? "WIN" : "LOSE", stars, b->lives, b->lives_max, b->next_group, b->group_count(), b->kills,
              (int)b->towers.size(), hero ? hero->level : 0, b->t_total, tail.c_str());
  std::fflush(stdout);
}

// Only wins add to the stars and the best level; total_stars comes from the saved progress and not
// from this run.
void Autopilot::_report() {
  int wins = 0, losses = 0, stars = 0, best = 0;
  for (auto& r : _runs) {
    if (r["win"].get<bool>()) {
      wins++;
      stars += r["stars"].get<int>();
      best = std::max(best, r["level"].get<int>());
    } else {
      losses++;
    }
  }
  std::printf("AUTOTEST levels=%d wins=%d losses=%d stars=%d best_level=%d total_stars=%d sim_sec=%.0f\n",
              (int)_runs.size(), wins, losses, stars, best, Meta::get().total_stars(), _t);
  std::fflush(stdout);
  // Stops process() from acting again if more frames run after quit() is asked for.
  _done = true;
  main->quit();
}

}  // namespace pw
