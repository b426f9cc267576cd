#pragma once
// What a battle reads from the player's progress (difficulty, upgrades bought, stars, hero experience), copied
// when the battle starts so that the progress record changing later cannot change a battle under way, and so a
// replay carries it.
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pw {

using json = nlohmann::ordered_json;

class Progress {
 public:
  Progress() = default;
  // A copy of a progress record ("meta" in the save).
  explicit Progress(json record);

  // Read every step by towers and soldiers: an id or key given as a literal makes no string.
  bool has_up(std::string_view id) const;
  double up_param(std::string_view id, const char* key, double fallback) const;
  std::string difficulty() const;
  double diff_factor(const std::string& key) const;

  const json& record() const { return _rec; }
  // Nothing bought, the default difficulty: for figures outside a battle.
  static const Progress& none();

  // Shared by the live progress record: the upgrade item of an id in the catalogue, and the factor of a key for
  // a difficulty.
  static const json& up_item(const std::string& id);
  static double diff_factor_of(const std::string& difficulty, const std::string& key);

  // The enemy kinds the player has met, by id ("met_enemies", an array of ids; a record without it has met
  // none). Ids the catalogue no longer knows are kept as they are.
  std::set<std::string> met_enemies;
  // Marks a kind as met (in the set and in the record); true only the first time.
  bool meet(const std::string& kind);
  // The same readings on a stored record (the live one in the save): what it has met, and meeting a kind.
  static std::set<std::string> met_in(const json& record);
  static bool meet_in(json& record, const std::string& kind);

 private:
  json _rec = json::object();
};

}  // namespace pw
