#pragma once
// What a player, the autopilot or a replay asks of a battle. A command takes effect when it is submitted, between
// two steps; its tick is the stamp a replay needs. Refusals are language keys the interface can show.
#include <cstdint>
#include <string>

#include "engine/core/node3d.h"
#include "game/sim/ids.h"

namespace pw {

struct BattleCommand {
  enum class Kind : uint8_t {
    BUILD,      // spot; id: tower id.            Refused: GONE, OCCUPIED, LOCKED, NO_GOLD, UNKNOWN
    UPGRADE,    // tower; id: the next tower id.  Refused: GONE, LOCKED, NO_GOLD, UNKNOWN
    BUY_POWER,  // tower; id: power id.           Refused: GONE, MAXED, NO_GOLD
    SELL,       // tower.                         Refused: GONE
    RALLY,      // tower; at: the new rally point. Refused: GONE
    MOVE_HERO,  // at.                            Refused: GONE (no living hero)
    ARM_SPELL,  // id: "meteor" or "reinforce"; amount 1 arms, 0 disarms. Changes no rule; kept for replays.
    CAST,       // id: "meteor" or "reinforce"; at. Neither cooldown nor lock is tested here.
    CALL_WAVE,  //                                Refused: NOT_NOW
    TAKE_GOLD,  // amount: the advert's gold.
    SET_SPEED,  // amount: the time scale (1 or 2); the shell applies it, the replay keeps it.
    REVIVE,     // lives back to 5, the battle goes on.
    STAGE,      // id: what to set. "tower": target spot, arg tower id, built for amount gold (counted as spent,
                // not paid); "running": amount 0 stills the battle; "enemy": arg enemy id on path
                // amount, sub-lane target, at distance at.x; "gold", "lives": amount; "spell_cd": arg spell,
                // amount seconds; "waves": the wave scheduler runs amount seconds; "unlock_spells"; "enemy_dist":
                // the target enemy to distance amount. The autopilot's media opening, previews and the menu
                // backdrop only.
  };
  Kind kind = Kind::CALL_WAVE;
  int64_t tick = 0;     // stamped by the battle on submit
  EntityId target = 0;  // the spot (BUILD) or tower (UPGRADE, BUY_POWER, SELL, RALLY)
  std::string id;
  std::string arg;
  Vec3 at{0.0f};  // world point
  double amount = 0.0;
};

// ok with the gold it took (negative: paid back), or the language key of the refusal.
struct CommandResult {
  bool ok = false;
  int cost = 0;
  std::string reason;
  static CommandResult done(int cost = 0) { return CommandResult{true, cost, ""}; }
  static CommandResult refused(const char* why) { return CommandResult{false, 0, why}; }
};

const char* command_name(BattleCommand::Kind k);
// false for a name no kind has.
bool command_kind(const std::string& name, BattleCommand::Kind& out);

}  // namespace pw
