// One catalogue file replaced by the input (its first byte picks which): the bounded reader, the loader's
// structure check, the bounds and the validator over the shipped levels.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/json_read.h"
#include "game/data/db.h"
#include "game/data/validate.h"

using namespace pw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string err;
  if (!DB::get().load(&err)) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* names[] = {"towers", "soldiers", "enemies", "hero", "meta", "spells", "rules", "levels"};
  const std::string name = names[data[0] % 8];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  json parsed;
  std::string err;
  if (!jsonio::parse(text, jsonio::CATALOGUE, parsed, &err, name)) return 0;
  if (check_catalogue_file(name, parsed)) return 0;
  DB& db = DB::get();
  json* slot = name == "towers"     ? &db.towers
               : name == "soldiers" ? &db.soldiers
               : name == "enemies"  ? &db.enemies
               : name == "hero"     ? &db.hero
               : name == "meta"     ? &db.meta
               : name == "spells"   ? &db.spells
               : name == "rules"    ? &db.rules
                                    : &db.levels;
  json keep = std::move(*slot);
  *slot = std::move(parsed);
  // The levels index may now name levels that are not cached: only those the cache has are walked.
  if (name != "levels" || db.level_count() <= 12) {
    if (check_bounds(db).empty()) validate_data(db);
  }
  *slot = std::move(keep);
  return 0;
}
