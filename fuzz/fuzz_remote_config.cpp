// The remote configuration file and the values the game reads from it.
#include <cstdint>
#include <string>

#include "engine/kit/remote_config.h"
#include "fuzz_support.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = pwfuzz::scratch() + "/remote.json";
  pwfuzz::write_bytes(path, data, size);
  RemoteConfig& rc = RemoteConfig::get();
  // The config object outlives this call, so it is emptied first; otherwise values from an earlier
  // input could linger and a crash might not reproduce from its own input.
  rc.set(RemoteConfig::json::object());
  rc.load(path);
  rc.update_url();
  rc.news();
  rc.update_available("0.1.0");
  rc.number("min_away_sec", 0.0);
  for (const char* placement : {"gold", "stars", "revive", "nowhere"}) {
    rc.per_placement("ad_wait", placement, 1.0);
    rc.per_placement("ad_reward", placement, 1.0);
    rc.per_placement("ad_cooldown", placement, 1.0);
  }
  // The left-hand version is text from the input, compared with a fixed one; the result is
  // dropped, as only crashes count.
  RemoteConfig::compare_versions(rc.text("latest_version"), "0.2.10");
  return 0;
}
