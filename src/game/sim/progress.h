#pragma once
// What a battle reads from the player's progress (difficulty, upgrades bought, stars, hero experience), copied
// when the battle starts so that the progress record changing later cannot change a battle under way, and so a
// replay carries it.
#include <string>

#include <nlohmann/json.hpp>

namespace pw {

using json = nlohmann::ordered_json;

class Progress {
 public:
  Progress() = default;
  // A copy of a progress record ("meta" in the save).
  explicit Progress(json record) : _rec(std::move(record)) {}

  bool has_up(const std::string& id) const;
  double up_param(const std::string& id, const std::string& key, double fallback) const;
  std::string difficulty() const;
  double diff_factor(const std::string& key) const;

  const json& record() const { return _rec; }
  // Nothing bought, the default difficulty: for figures outside a battle.
  static const Progress& none();

  // Shared by the live progress record: the upgrade item of an id in the catalogue, and the factor of a key for
  // a difficulty.
  static const json& up_item(const std::string& id);
  static double diff_factor_of(const std::string& difficulty, const std::string& key);

 private:
  json _rec = json::object();
};

}  // namespace pw
