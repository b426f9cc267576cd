#pragma once
// The persistent record of the player's progress: one JSON file, written atomically with a backup.
#include <string>

#include <nlohmann/json.hpp>

namespace pw {

using json = nlohmann::ordered_json;

class SaveStore {
 public:
  // Loads `path`; a missing file starts empty, a damaged one is moved aside (".corrupt-<time>") and reported on
  // stderr. Returns false when the file was damaged.
  bool load(const std::string& path);
  // Moves the current file aside as damaged and starts empty (used when a section fails its type checks).
  void quarantine(const std::string& why);
  void mark_changed() { _dirty = true; }
  bool is_dirty() const { return _dirty; }
  // Writes now; keeps the previous good file as ".bak". False (and a line on stderr) when the write failed.
  bool save_now();
  // Saves only when marked as changed.
  bool save_if_dirty() { return _dirty ? save_now() : true; }
  const std::string& path() const { return _path; }

  json data = json::object();

 private:
  std::string _path;
  bool _dirty = false;
};

}  // namespace pw
