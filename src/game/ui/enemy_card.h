#pragma once
// What an enemy card shows, computed from the catalogue (and the player's difficulty), and the card itself as a
// control that any screen can place: the battle's hover and tap cards, the "New enemy" card, the encyclopedia.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/texture.h"
#include "engine/ui/containers.h"

namespace pw {

class Enemy;
class Progress;

// Armour and magic armour as words. A fraction of the blow taken off: 0 none, below 0.35 low, below 0.7
// medium, below 1 high, 1 or more immune (the rules clamp armour at 1: such blows do nothing).
enum class ArmorGrade { NONE, LOW, MEDIUM, HIGH, IMMUNE };
ArmorGrade armor_grade(double fraction);
// The language key of a grade ("ARMOR_NONE" ... "ARMOR_IMMUNE").
const char* armor_grade_key(ArmorGrade g);
// Speed as a word, in map pixels a second: below 30 slow, below 50 steady, else fast.
const char* speed_word_key(double speed);

struct EnemyFigures {
  std::string id;
  bool known = false;  // the catalogue holds the kind
  std::string name;
  double hp = 0.0;      // health now (a kind's card: full)
  double hp_max = 0.0;  // at the difficulty given
  double armor = 0.0, magic_armor = 0.0;
  double speed = 0.0;  // map pixels a second, before slows
  int lives = 1;       // lives lost when it gets through
  int gold = 0;
  bool flying = false, boss = false;
  // Special abilities, one per line, as a language key and its arguments, in a fixed order.
  std::vector<std::pair<std::string, std::vector<std::string>>> abilities;
};

// A kind's figures at a difficulty (the progress record's), from the catalogue alone.
EnemyFigures enemy_figures(const std::string& id, const Progress& progress);
// The figures of an enemy on the field: its health now, its own armour and speed.
EnemyFigures enemy_figures(const Enemy& e);
// The ability lines in the current language.
std::vector<std::string> ability_lines(const EnemyFigures& f);
// A number as the card writes it: whole when whole, else one decimal.
std::string card_number(double v);

// The card: portrait, name, health bar with numbers, armour words and numbers, speed, lives, abilities.
// `portrait` stands in when the portrait source has no picture of the kind (tinted: bosses red, flyers sky
// blue); `heading` non-empty puts a line above the
// name ("New enemy!"). The card takes no pointer presses. Children a caller may update: "Hp" (ProgressBar)
// and "HpText" (Label).
std::unique_ptr<PanelContainer> make_enemy_card(const EnemyFigures& f, std::shared_ptr<Texture2D> portrait,
                                                const std::string& heading = "", float width = 440.0f);
// The picture of a kind for its card: what a portrait source set with set_enemy_portraits gives (the
// encyclopedia's portrait pass), else the skull icon. The source may return null for a kind it lacks.
using PortraitSource = std::function<std::shared_ptr<Texture2D>(const std::string& id)>;
void set_enemy_portraits(PortraitSource source);
std::shared_ptr<Texture2D> enemy_portrait(const std::string& id, std::shared_ptr<Texture2D> fallback);

// Brings a card's health bar and numbers to new figures (only `hp` and `hp_max` are read).
void update_enemy_card(Control* card, const EnemyFigures& f);

}  // namespace pw
