#pragma once
// The persistent record of the player's progress: one JSON file, written atomically, with rotated backups.
#include <string>

#include <nlohmann/json.hpp>

namespace pw {

using json = nlohmann::ordered_json;

class SaveStore {
 public:
  // Backups kept beside the save: ".bak" (newest), ".bak2", ".bak3".
  static constexpr int BACKUPS = 3;

  // Loads `path`, or when it is missing or damaged the newest backup that reads as a record. A damaged file is
  // moved aside (".corrupt-<time>") and stderr says which copy was used. Nothing readable at all starts empty.
  // Returns false when the save file itself was damaged.
  bool load(const std::string& path);
  // The copy in use is unusable after all (a section failed its checks): moves it aside and takes the next
  // backup, or starts empty. Returns whether another copy was found.
  bool quarantine(const std::string& why);
  void mark_changed() { _dirty = true; }
  bool is_dirty() const { return _dirty; }
  // Writes now, rotating the previous good file into the backups. False (and a line on stderr) when it failed.
  bool save_now();
  // Saves only when marked as changed.
  bool save_if_dirty() { return _dirty ? save_now() : true; }
  const std::string& path() const { return _path; }
  // The file the data came from (the save or one of its backups); empty when it started empty.
  const std::string& loaded_from() const { return _from; }
  static std::string backup_path(const std::string& path, int n);  // n = 1 .. BACKUPS

  json data = json::object();

 private:
  bool _take_next(int first);
  std::string _path, _from;
  int _from_index = -1;     // 0 the save itself, 1.. a backup, -1 none
  bool _main_good = false;  // the file at `_path` holds a good record (read, or written by us)
  bool _dirty = false;
};

}  // namespace pw
