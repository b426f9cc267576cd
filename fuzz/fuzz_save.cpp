// The save and its newest backup (the input split at the first NUL byte): recovery, the progress record's
// fallbacks and every question the menus ask of it, then a save and a reload of what was written.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/save_store.h"
#include "fuzz_support.h"
#include "game/data/db.h"
#include "game/data/meta.h"

using namespace pw;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string err;
  if (!DB::get().load(&err)) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = pwfuzz::scratch() + "/save";
  static const std::string path = dir + "/save.json";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const uint8_t* cut = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t first = cut ? (size_t)(cut - data) : size;
  pwfuzz::write_bytes(path, data, first);
  if (cut) pwfuzz::write_bytes(SaveStore::backup_path(path, 1), cut + 1, size - first - 1);

  SaveStore store;
  store.load(path);
  Meta& meta = Meta::get();
  meta.setup(store);
  int total = meta.total_stars();
  meta.free_stars();
  meta.unlocked_levels();
  meta.hero_level();
  meta.difficulty();
  meta.diff_factor("enemy_hp");
  for (int i = 1; i <= 13; i++) meta.stars_of(i);
  meta.can_buy("archer_eagle_eye");
  meta.up_param("archer_eagle_eye", "range_factor", 1.0);
  meta.record_level(2, 3);
  meta.add_hero_xp(1000);
  if (!store.save_now()) __builtin_trap();

  // What was written reads back as the same progress.
  SaveStore again;
  if (!again.load(path)) __builtin_trap();
  meta.setup(again);
  if (meta.total_stars() < total && total < 2000000000) __builtin_trap();
  meta.setup(store);
  return 0;
}
