#pragma once
// The remote configuration service: a JSON record the studio can change without a new build, read from
// "remote.json" in the save folder. Keys the game reads: "update_url" and "news" (texts), "latest_version"
// (the newest release, for the update check), "min_away_sec" (how long an advert must run), "ad_wait" (seconds
// until each advert placement is ready: a number for all, or a record by placement; negative: not offered),
// "ad_reward" (reward amount by placement), "ad_cooldown" (seconds between two adverts of a placement) and
// "ad_seconds" (how long the desktop advert card runs).
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/signal.h"

namespace pw {

class RemoteConfig {
 public:
  using json = nlohmann::ordered_json;
  static RemoteConfig& get();

  // The configuration record (an object; empty until a file was read).
  const json& config() const { return _cfg; }

  // Reads the file (the save folder's "remote.json" when no path is given). A missing file leaves an empty
  // record; a malformed one is ignored with one line on stderr and the record read before stays. Announces
  // `changed` whenever a record was (re)loaded. Returns whether a record was read.
  bool load(const std::string& path = "");
  // Reloads when the file changed on disk since the last read (cheap; the interface calls it now and then).
  void poll();
  // Replaces the record directly (tests, packs) and announces the change.
  void set(const json& cfg);

  std::string text(const char* key, const std::string& fallback = "") const;
  double number(const char* key, double fallback) const;
  // A number for one placement from an entry that is either a number for all or a record by placement.
  double per_placement(const char* key, const std::string& placement, double fallback) const;

  std::string update_url() const { return text("update_url"); }
  std::string news() const { return text("news"); }
  // Whether "latest_version" names a newer release than `current` (dotted numbers, "0.2.10" > "0.2.9").
  bool update_available(const std::string& current = PW_VERSION) const;
  static int compare_versions(const std::string& a, const std::string& b);

  const std::string& path() const { return _path; }
  Signal<> changed;

 private:
  json _cfg = json::object();
  std::string _path;
  long long _mtime = -1;
  long long _size = -1;
};

}  // namespace pw
