#pragma once
// What a tower or a power does, in numbers worked out from the catalogue and the upgrades bought (never typed
// into a text), and the small card that shows them: the build ring opens one beside a hovered or long-pressed
// option, and any other screen may build the same card from the same figures.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/canvas2d.h"

namespace pw {

class Control;
class Progress;
class Texture2D;

// Power id to the level bought.
using PowerLevels = std::map<std::string, int>;

struct SoldierFigures {
  std::string id;  // soldier catalogue id; empty: no garrison
  int count = 0;
  double hp = 0.0;     // health after difficulty and upgrades
  double armor = 0.0;  // share of physical damage stopped, 0..0.95
  double dmg_min = 0.0, dmg_max = 0.0;
  double cooldown = 0.0;  // seconds between blows
  double respawn = 0.0;   // seconds from death to return
};

struct TowerFigures {
  std::string id, family;
  int price = 0;  // gold to build it, or to upgrade to it; below 0 the card shows none
  // One regular attack, damage upgrades included; no attack (barracks) leaves the type empty.
  double dmg_min = 0.0, dmg_max = 0.0;
  std::string dmg_type;    // "physical", "magic", "explosion" or "electric"
  double cooldown = 0.0;   // seconds between attacks
  double range_px = 0.0;   // attack range in map pixels, upgrades included
  double splash_px = 0.0;  // artillery splash radius in map pixels
  int chain = 0;           // enemies one lightning strike reaches
  bool hits_flying = true;
  double rally_px = 0.0;  // how far the rally point may be moved (towers with soldiers)
  SoldierFigures soldier;

  double attacks_per_sec() const { return cooldown > 0.0 ? 1.0 / cooldown : 0.0; }
  // What the range disc shows: the rally reach of a barracks, else the attack range.
  double reach_px() const { return family == "barracks" ? rally_px : range_px; }
};

// A tower type's figures for a progress record; `powers` are the levels bought on a built tower.
TowerFigures tower_figures(const std::string& tower_id, const Progress& pr, const PowerLevels& powers = {});

struct PowerFigures {
  std::string tower, id;
  int level = 0, max = 0;
  int price = -1;  // the next level's price; -1 at the highest level
  // The numbers filled into the power's text at the current level (empty before the first purchase) and at the
  // next one (empty at the highest level), already formatted.
  std::vector<std::string> now, next;
  // How far from the tower the power reaches at the next level (else the current one), map pixels; 0: as far
  // as the tower itself (powers of soldiers act where the soldiers stand).
  double reach_px = 0.0;
};

PowerFigures power_figures(const std::string& tower_id, const std::string& power_id, const Progress& pr,
                           const PowerLevels& powers = {});
// The power's text at a level with its numbers (translated); empty below level 1 or above the maximum.
std::vector<std::string> power_values(const std::string& tower_id, const std::string& power_id, int level,
                                      const Progress& pr, const PowerLevels& powers = {});
std::string power_text(const std::string& power_id, const std::vector<std::string>& values);

// Numbers as a card prints them: whole when whole, else at most two decimals; a range "lo–hi" unless equal.
std::string fmt_num(double v);
std::string fmt_range(double lo, double hi);
std::string fmt_pct(double share);  // 0.25 -> "25"

// The cards. Every texture may be null (its picture is then left out); a note goes last, in red. With `now`
// (the tower an upgrade replaces) every figure that changes also shows what it is now.
std::unique_ptr<Control> tower_card(const TowerFigures& f, std::shared_ptr<Texture2D> icon,
                                    std::shared_ptr<Texture2D> badge, std::shared_ptr<Texture2D> coin,
                                    const std::string& note = "", const TowerFigures* now = nullptr);
std::unique_ptr<Control> power_card(const PowerFigures& f, std::shared_ptr<Texture2D> icon,
                                    std::shared_ptr<Texture2D> badge, std::shared_ptr<Texture2D> coin);

// Where a card of size `card` goes: beside the ring (or else beside the option), inside `screen` less `margin`,
// never over the option's rectangle and, where there is room, over none of `avoid` (the other options, the
// HUD). The top-left corner.
glm::vec2 place_card(glm::vec2 card, const Rect2& option, const Rect2& ring, glm::vec2 screen,
                     const std::vector<Rect2>& avoid = {}, float margin = 10.0f);

}  // namespace pw
