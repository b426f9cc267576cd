#pragma once
// The progress record: best stars, upgrades bought with stars, difficulty and speed, kept in the save store.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"

namespace pw {

using json = nlohmann::ordered_json;
class SaveStore;

class Meta {
 public:
  static Meta& get();

  // Binds to the save store's "meta" record, filling missing entries. A field of the wrong type (or a speed that
  // is not 1 to 2) falls back to its default alone, with one line on stderr; a "meta" that is not a record at all
  // makes the save store move that copy aside and take the next backup (returns false then).
  bool setup(SaveStore& store);

  int stars_of(int level_id) const;
  int total_stars() const;
  int spent_stars() const;
  int free_stars() const;
  int unlocked_levels() const;
  bool has_up(const std::string& id) const;
  const json& up_item(const std::string& id) const;
  double up_param(const std::string& id, const std::string& key, double fallback) const;
  int class_level(const std::string& cls) const;
  bool can_buy(const std::string& id) const;
  bool buy(const std::string& id);
  void reset_ups();
  bool record_level(int level_id, int stars);
  int hero_level() const;
  void add_hero_xp(int amount);
  std::string difficulty() const;
  double diff_factor(const std::string& key) const;

  // The readings of a progress record that a battle's copy of it makes too.
  static bool has_up_in(const json& record, const std::string& id);
  static const json& up_item_of(const std::string& id);
  static double diff_factor_of(const std::string& difficulty, const std::string& key);

  // The record inside the save data (never a copy; fetch it again after the save data changes shape).
  json& m();
  const json& m() const;

  Signal<> changed;

 private:
  void _touch();
  SaveStore* _store = nullptr;
  json _detached = json::object();
};

}  // namespace pw
