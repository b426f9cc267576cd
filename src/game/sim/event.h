#pragma once
// What happened in a battle, in the order it happened. The battle appends; the view takes them after its steps
// and decides how each looks and sounds. Nothing here is read back by the rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "game/sim/ids.h"

namespace pw {

// The bends of a zig-zag ray (three at most), kept inside the event: a tesla fires one every few steps.
struct RayBends {
  static constexpr std::size_t CAP = 3;
  Vec3 p[CAP];
  std::size_t n = 0;
  // A bend past the last place is dropped; ray() makes exactly CAP.
  void push_back(const Vec3& v) {
    if (n < CAP) p[n++] = v;
  }
  bool empty() const { return n == 0; }
  std::size_t size() const { return n; }
  void clear() { n = 0; }
  const Vec3& operator[](std::size_t i) const { return p[i]; }
  const Vec3* begin() const { return p; }
  const Vec3* end() const { return p + n; }
};

struct BattleEvent {
  enum class Kind : uint8_t {
    GOLD_CHANGED,     // amount: the change (the new total is the battle's gold)
    LIVES_LOST,       // who: the enemy; amount: lives taken
    ENEMY_SPAWNED,    // who, id: enemy id; flag: a boss
    ENEMY_KILLED,     // who, id, at: its head; amount: gold paid; flag: a boss
    ENEMY_ESCAPED,    // who, id
    ENEMY_HIT,        // who: an enemy whose health a visible blow took; amount: the damage; at: its head; flag: boss
    BOSS_COMING,      // who, id: the boss's enemy id
    WAVE_STARTED,     // amount: the group's number from 1; total: groups in the level
    EARLY_BONUS,      // amount: gold for calling the next group early
    SHOT_FIRED,       // id: shot kind ("arrow", "bolt", "shell"...); at: from; to: aim; who: the shooter
    SHOT_LANDED,      // id: shot kind; at: where; scale: splash radius (0: a direct hit); flag: ground only
    RAY,              // at: from; to; color; points: the bends of a zig-zag ray (empty when straight)
    TOWER_BUILT,      // who: the tower; spot; id: tower id
    TOWER_CHANGED,    // who: the tower; id: its new type (an upgrade)
    POWER_BOUGHT,     // who: the tower; id: power id; amount: its new level
    TOWER_SOLD,       // who: the tower; spot; at; amount: gold back
    TOWER_FROZEN,     // who: the tower; at
    SPELL_CAST,       // id: "meteor" or "reinforce"; at
    METEOR_FALLING,   // at: where the rock lands; scale: blast radius
    METEOR_LANDED,    // at; scale: blast radius
    GROUND_BURNING,   // at; scale: radius; total: seconds it burns
    SOLDIER_ADDED,    // who: the soldier; id: its kind ("barracks", "re", "ally", "hero", "golem")
    SOLDIER_DIED,     // who
    SOLDIER_REVIVED,  // who
    HERO_LEVELED,     // amount: the new level
    POLYMORPHED,      // who: the new sheep; at: its head
    EFFECT,           // id: burst kind ("dust", "magic", "heal", "confetti", "explode", "smoke", "hit"); at; color;
                      // scale
    POP,              // who: a figure or tower; scale; total: duration (negative: the kit's own values)
    SOUND,            // id: sound name; scale: volume offset in dB; total: pitch variation
    SHAKE,            // scale: strength; total: seconds
    WORD,             // at; id: language key of a word floating up ("HEADSHOT")
    BATTLE_ENDED,     // flag: won; amount: stars
  };
  Kind kind = Kind::BATTLE_ENDED;
  int64_t tick = 0;
  EntityId who = 0;
  EntityId spot = 0;
  std::string id;
  Vec3 at{0.0f};
  Vec3 to{0.0f};
  Color color{1.0f, 1.0f, 1.0f, -1.0f};  // negative alpha: the effect's own colour
  double amount = 0.0;
  double total = 0.0;
  double scale = 1.0;
  bool flag = false;
  RayBends points;
  // BATTLE_ENDED: the figures at that moment.
  int kills = 0, wave = 0, lives = 0;
  double secs = 0.0;
};

}  // namespace pw
