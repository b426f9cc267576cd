// A level file: the bounded reader, the loader's structure check, the bounds, the walked sub-lanes and the
// validator's geometry, with the shipped catalogue.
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
  std::string_view text(reinterpret_cast<const char*>(data), size);
  json lv;
  std::string err;
  if (!jsonio::parse(text, jsonio::LEVEL, lv, &err, "level")) return 0;
  DB& db = DB::get();
  if (lv.is_object() && jget(lv, "paths").is_array())
    for (size_t i = 0; i < lv["paths"].size() && i < 64; i++) walked_sublanes(lv, db, i);
  if (check_level(lv, db)) return 0;
  json keep = db._level_cache[1];
  db._level_cache[1] = std::move(lv);
  if (check_bounds(db).empty()) validate_data(db);
  db._level_cache[1] = std::move(keep);
  return 0;
}
