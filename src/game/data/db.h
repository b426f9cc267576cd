#pragma once
// The data catalogue: the eight catalogue files, the level files (cached), the map/world frame and names.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"

namespace pw {

using json = nlohmann::ordered_json;

// Reads with the data files' fallbacks: numbers are reals, whole numbers truncate toward zero.
double jnum(const json& d, const char* key, double fallback = 0.0);
int jint(const json& d, const char* key, int fallback = 0);
bool jbool(const json& d, const char* key, bool fallback = false);
std::string jstr(const json& d, const char* key, const std::string& fallback = "");
bool jhas(const json& d, const char* key);
// A key's record, or an empty (null) one; never inserts.
const json& jget(const json& d, const char* key);
// A JSON number as a whole number (truncated), 0 for anything else.
int jtrunc(const json& v);

// The four tower families, in the build ring's order (the autopilot has its own cycle).
const std::vector<std::string>& tower_families();

class DB {
 public:
  static constexpr double PX = 32.0;
  static constexpr double ASPECT = 0.7;

  static DB& get();

  // Loads the eight catalogue files and checks every level of the index. On failure the message names the file
  // and the key path ("data/towers.json: towers.archer_1.price: missing") and nothing is kept.
  // Then the bounds of validate.h: with `check_bounds_at_load` the first one out of bounds fails the load;
  // --validate clears it to list them all instead.
  bool load(std::string* error);
  bool check_bounds_at_load = true;
  bool loaded() const { return _loaded; }

  json towers, soldiers, enemies, hero, meta, spells, rules, levels;

  // The parsed level file, from the cache (a failed read or parse is cached as null).
  const json& level(int id);
  // Whether level `id` has a file and lies in the index.
  bool has_level(int id) const;
  int level_count() const { return levels.is_array() ? (int)levels.size() : 0; }
  static std::string level_path(int id);

  static Vec3 px_to_world(double x, double y) {
    return Vec3((float)((x - 512.0) / PX), 0.0f, (float)(-(y - 384.0) / (PX * ASPECT)));
  }
  static Vec2 world_to_px(const Vec3& p) {
    return Vec2((float)(p.x * PX + 512.0), (float)(-p.z * (PX * ASPECT) + 384.0));
  }
  static double r(double px) { return px / PX; }

  std::string name_of(const json& d) const;
  std::string tower_name(const std::string& id) const;
  std::string enemy_name(const std::string& id) const;

  // How many times a level file was read (tests check the cache).
  int level_reads = 0;
  std::map<int, json> _level_cache;

 private:
  bool _loaded = false;
};

// The loader's structure check of one catalogue file by its name ("towers", ..., "levels"): the first problem as
// "key.path: what", or nothing.
std::optional<std::string> check_catalogue_file(const std::string& name, const json& j);

// Which sub-lanes of path `path` (counted from 0) enemies may walk: those the spawn entries pick, sub-lanes 0 to 2
// when a summon or spawn bomb can come along, and always the centre lane.
std::vector<bool> walked_sublanes(const json& lv, const DB& db, size_t path);

// Checks a level record; returns the first problem as "key.path: what", or nothing.
std::optional<std::string> check_level(const json& lv, const DB& db);

}  // namespace pw
