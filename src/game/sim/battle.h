#pragma once
// One level in play, or the still backdrop of the title menu: its state, its frame loop, lanes and queries, the
// wave scheduler, construction, spells and the services through which shots are launched. Players, the autopilot
// and replays change it through submit(); what happened comes out as events. It draws nothing and knows no view.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "game/sim/command.h"
#include "game/sim/event.h"
#include "game/sim/ids.h"
#include "game/sim/progress.h"
#include "game/sim/roads.h"

namespace pw {

using json = nlohmann::ordered_json;
class Holder;
class Tower;
class Enemy;
class Soldier;
class Projectile;
class Node;

// One sub-lane of a road: points, cumulative lengths (single precision) and total length, in map pixels.
struct Lane {
  std::vector<Vec2> px;
  std::vector<float> cum;
  double len = 0.0;
  // The lengths are finite and never decrease (walkers may then resume their search where they were).
  bool ordered = false;
};

// One wave of a started group at work.
struct Runner {
  int path = 0;
  const json* spawns = nullptr;  // shared with the level record
  int i = 0;
  int left = -1;  // -1: the current entry has not begun
  double t = 0.0;
};

// Burning ground left by a meteor: centre, radius (world units), damage per second, seconds left.
struct Scorch {
  Vec3 c{0.0f};
  double r = 0.0;
  double dps = 0.0;
  double t = 0.0;
  double t0 = 0.0;  // seconds it burned for at first (the view fades its mark by t / t0)
  EntityId id = 0;
};

// Where a road leaves the field through a gate: the door's place, turn and stretch (the view puts the model).
struct Gate {
  Vec3 position{0.0f};
  Vec3 rotation{0.0f};
  Vec3 scale{1.0f};
};

// What a battle starts from: the entity seed (generators seeded "at random" derive from it) and the copy of the
// progress record it reads.
struct BattleSetup {
  uint64_t entity_seed = 0;
  Progress progress;
};

class Battle : public Node3D {
 public:
  Battle() : Node3D("Battle") {}

  int level_id = 1;
  const json* lv = nullptr;
  BattleSetup setup;
  RoadMap roads;
  std::vector<std::vector<Lane>> lanes;
  std::vector<Ref<Holder>> holders;
  std::vector<Ref<Tower>> towers;
  std::vector<Ref<Enemy>> enemies;
  std::vector<Ref<Soldier>> soldiers;
  // Shots in flight.
  std::vector<Ref<Projectile>> shots;
  Ref<Soldier> hero;
  int gold = 0;
  int lives = 20;
  int lives_max = 20;
  int next_group = 0;
  double next_t = -1.0;
  double next_t_full = 1.0;
  std::vector<Runner> runners;
  bool running = false;
  bool over = false;
  double t_total = 0.0;
  int kills = 0;
  std::map<std::string, int> escaped;
  std::map<std::string, double> spell_cd{{"meteor", 0.0}, {"reinforce", 0.0}};
  bool spell_locked[2] = {false, false};
  std::vector<std::string> locked;
  std::vector<Scorch> scorches;
  Rng rng;
  Vec3 hero_spawn{0.0f};
  std::vector<std::pair<double, std::function<void()>>> _later;
  // Door keys of the gates placed so far (two roads leaving through one place share a door).
  std::vector<std::pair<int, int>> _door_keys;
  std::vector<Gate> gates;
  // Steps the battle has been given (also while over: shots in flight still land); commands carry it.
  int64_t tick = 0;
  // What happened since the view last took them, in order.
  std::vector<BattleEvent> events;
  // Every command submitted, in order, with its tick (replays write them out).
  std::vector<BattleCommand> command_log;
  // The advert's bonus gold is paid once per battle.
  bool ad_gold_taken = false;

  Signal<bool, int> ended;
  Signal<int> hero_leveled;
  Signal<int> wave_started;

  // --- commands, events, ids ---
  // Carries out a player's (or the autopilot's, or a replay's) command now, between steps.
  CommandResult submit(const BattleCommand& c);
  // Everything that happened since the last call, in order. The list is the battle's own until the next call
  // (its storage is reused, so taking a frame's events allocates nothing).
  const std::vector<BattleEvent>& take_events();
  BattleEvent& emit(BattleEvent::Kind k);
  void fx(const char* kind, const Vec3& at, const Color& c = Color(1, 1, 1, -1), double scale = 1.0);
  void sound(const char* name, double db = 0.0, double variation = 0.0);
  void pop(EntityId who, double scale = -1.0, double secs = -1.0);
  EntityId new_id() { return _next_id++; }
  // The seed of the next entity's own generator: the battle's entity seed mixed with a spawn counter, so what
  // an enemy rolls depends on nothing outside this battle.
  uint64_t entity_seed();
  Holder* spot_by_id(EntityId id) const;
  Tower* tower_by_id(EntityId id) const;
  // Over every state the rules read: positions, health, timers, gold, lives, waves, generators.
  uint64_t state_hash() const;
  // The state hash every 60 ticks, and each tick's time step where it changed: what a replay checks and needs.
  std::vector<std::pair<int64_t, uint64_t>> checkpoints;
  std::vector<std::pair<int64_t, double>> steps_dt;
  // Set when a command or the shell gave the time scale (the replay keeps it).
  double speed = 1.0;

  // --- state and frame loop ---
  void start(int id, bool play = true);
  void later(double secs, std::function<void()> cb);
  void process(double dt) override;
  Enemy* spawn_enemy(const std::string& eid, int path_i, const Lane* ln, double at_dist = 0.0);
  // The copy of an enemy record that new enemies of the kind share: the kept one while it equals the
  // catalogue's record now, else a new copy.
  std::shared_ptr<const json> enemy_record(const std::string& eid, const json& now);
  void enemy_escaped(Enemy* e);
  void enemy_killed(Enemy* e, Node* src = nullptr);
  void add_gold(int n);
  // Adopts a soldier that has no parent yet (made with new), then registers it.
  void add_soldier(Soldier* s);
  void remove_soldier(Soldier* s);
  void soldier_died(Soldier* s);
  void soldier_gone(Soldier* s);
  void hero_level_up(int level);
  int stars() const;
  void _finish(bool win);

  // --- lanes and queries ---
  void _build_lanes();
  const Lane* lane_of(int path_i, int sub_i) const;
  void _build_exits();
  std::vector<Enemy*> enemies_near(const Vec3& pos, double r) const;
  void enemies_near(const Vec3& pos, double r, std::vector<Enemy*>& out) const;
  std::vector<Soldier*> soldiers_near(const Vec3& pos, double r) const;
  void soldiers_near(const Vec3& pos, double r, std::vector<Soldier*>& out) const;
  Soldier* nearest_soldier(const Vec3& pos, double r, double min_r) const;
  Enemy* first_enemy(const Vec3& pos, double r, bool allow_flying) const;
  Enemy* strongest_enemy(const Vec3& pos, double r, bool allow_flying, bool non_boss = false) const;
  int count_enemies(const json& ids) const;
  int count_enemies(const std::vector<std::string>& ids) const;
  bool on_road(const Vec3& p, double slack = 20.0) const;

  // --- wave scheduler ---
  const json& groups() const;
  int group_count() const;
  bool can_call_wave() const;
  std::vector<int> next_paths() const;
  void call_wave();
  void _start_group();
  void _tick_waves(double dt);
  void _spawn_from(Runner& r, const json& s);

  // --- next-wave preview: a read of the level and the scheduler alone (no generator is drawn from) ---
  struct WaveEntry {
    std::string creep;  // the enemy id (empty: one the catalogue lacks, which sends nothing)
    std::string alt;    // the id an entry may send instead, about half the time (empty: none)
    int count = 0;
    bool flying = false;  // either kind flies
    bool boss = false;    // either kind is a boss
  };
  // What the group that a call would start sends along a path (counted from 0), one entry per kind (or pair
  // of alternates) in the order they first come, their counts summed; empty when no group is left.
  std::vector<WaveEntry> next_wave_on(int path) const;

  // --- construction ---
  bool can_build(const std::string& tid) const;
  int price_of(const std::string& tid) const;
  bool build(Holder* h, const std::string& tid);
  Tower* _build(Holder* h, const std::string& tid, int price);
  bool upgrade(Tower* t, const std::string& tid);
  bool buy_power(Tower* t, const std::string& pid);
  void sell(Tower* t);

  // --- spells ---
  double meteor_cd() const;
  // Half the width of the square around the aim point where the rocks land (world units).
  static double meteor_scatter();
  void cast_meteor(const Vec3& at);
  void _meteor_fall(const Vec3& p, double radius, double mn, double mx);
  std::string reinforce_id() const;
  void cast_reinforce(const Vec3& at);

  // --- effect services ---
  Projectile* fire_projectile(const std::string& kind, const Vec3& from, Enemy* tgt, double dmg,
                              const std::string& dtype, Node* src, double flight);
  Projectile* fire_shell(const Vec3& from, const Vec3& at, double flight, double dmg, double radius, Node* src,
                         double size = 1.0);
  void fire_enemy_shot(Enemy* e, Soldier* tgt, double dmg, const std::string& dtype);
  void fire_boss_missile(Enemy* e, const Vec3& at, const json& dd);
  void freeze_towers(const Vec3& pos, double r, int n, double secs);
  // A flash of light from a tower; a zig-zag one bends at three points drawn from the battle's generator.
  void ray(const Vec3& from, const Vec3& to, const Color& c, bool zig = false);
  void polymorph(Enemy* e, double hp_factor);
  void float_word(const Vec3& pos, const std::string& key);
  void shake(double s, double secs = 0.25);

 private:
  CommandResult _do(const BattleCommand& c);
  CommandResult _stage(const BattleCommand& c);
  EntityId _next_id = 1;
  uint64_t _spawned = 0;
  // Per-frame copies, kept to avoid allocating each frame.
  std::vector<Ref<Enemy>> _enemy_walk;
  std::vector<Ref<Soldier>> _soldier_walk;
  std::vector<char> _later_done, _runner_gone;
  std::vector<Enemy*> _burn_buf;
  std::vector<BattleEvent> _taken;
  // An enemy's shot on its way to a soldier.
  struct Blow {
    Ref<Soldier> to;
    Ref<Enemy> from;
    double dmg = 0.0;
    std::string dtype;
  };
  std::vector<Blow> _blows;
  std::vector<uint32_t> _free_blows;
  std::map<std::string, std::shared_ptr<const json>, std::less<>> _enemy_recs;

 public:
  // A buffer for one splash's enemies, lent out and given back so a splash inside a splash gets a fresh one.
  std::vector<Enemy*> take_splash_buf();
  void give_splash_buf(std::vector<Enemy*>&& v);

 private:
  std::vector<Enemy*> _splash_buf;
};

}  // namespace pw
