/*
 * Backs the kit's base services with plain scene nodes and a JSON-lines event log, and holds the
 * kit and the save store as function-local statics, each built on its first use.
 */
#include "engine/kit/kit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/core/save_store.h"

namespace pw {

namespace {
constexpr std::uintmax_t kAnalyticsCap = 1024 * 1024;
}

bool SoundPlayer::is_registered(const std::string& name) const {
  return std::find(_registered.begin(), _registered.end(), name) != _registered.end();
}

LookRecord LookKit::setup_lighting(Node* parent, const std::string& preset, const json& overrides) {
  (void)preset;
  // Keys missing from the overrides keep the record's defaults (0.5, 1.0 and 70); a value that is
  // not a number makes get<float>() throw.
  LookRecord r;
  if (overrides.contains("amb_e")) r.amb_e = overrides["amb_e"].get<float>();
  if (overrides.contains("sun_e")) r.sun_e = overrides["sun_e"].get<float>();
  if (overrides.contains("shadow_dist")) r.shadow_dist = overrides["shadow_dist"].get<float>();
  auto* sun = parent->make_child<Node3D>("Sun");
  r.sun = Ref<Node3D>(sun);
  return r;
}

Node3D* LookKit::blob_shadow(Node3D* on, float radius) {
  (void)radius;
  return on->make_child<Node3D>("BlobShadow");
}

void Analytics::event(const std::string& name, const json& fields) {
  json line = json::object();
  line["event"] = name;
  line["t"] =
      (long long)std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Merged last, so a field named "event" or "t" replaces the value set above.
  for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
  // Set before the path check, so the last event is readable even with no log file.
  last = line;
  if (_path.empty()) return;
  // Capped: past the limit the file becomes "<name>.1" (replacing the older one) and a new file starts, so
  // the log never holds more than twice the cap.
  std::error_code ec;
  auto size = std::filesystem::file_size(_path, ec);
  // A missing file sets ec, which skips the rename; the append below then creates it.
  if (!ec && size >= kAnalyticsCap) std::filesystem::rename(_path, _path + ".1", ec);
  std::ofstream out(_path, std::ios::app);
  if (out) out << line.dump() << "\n";
}

Kit& Kit::get() {
  static Kit k;
  return k;
}

SaveStore& Kit::save() {
  static SaveStore s;
  return s;
}

}  // namespace pw
