#include "engine/core/save_store.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "engine/core/files.h"
#include "engine/core/json_read.h"

namespace fs = std::filesystem;

namespace pw {

static std::string stamp() {
  std::time_t t = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", std::gmtime(&t));
  return buf;
}

std::string SaveStore::backup_path(const std::string& path, int n) {
  return n <= 1 ? path + ".bak" : path + ".bak" + std::to_string(n);
}

// Moves a damaged copy out of the way under a name that nothing reads, never over an earlier one.
static void set_aside(const std::string& file, const std::string& why) {
  std::string aside = file + ".corrupt-" + stamp();
  std::error_code ec;
  for (int n = 2; fs::exists(aside, ec); n++) aside = file + ".corrupt-" + stamp() + "-" + std::to_string(n);
  fs::rename(file, aside, ec);
  if (ec)
    std::cerr << "save: " << file << " is damaged (" << why << ") and could not be moved aside: " << ec.message()
              << "\n";
  else
    std::cerr << "save: " << file << " is damaged (" << why << "); kept as " << aside << "\n";
}

// Takes the first copy from `first` on (0 the save itself, then the backups newest first) that reads as a record.
bool SaveStore::_take_next(int first) {
  for (int i = first; i <= BACKUPS; i++) {
    std::string file = i == 0 ? _path : backup_path(_path, i);
    std::string why;
    bool missing = false;
    auto parsed = jsonio::read_file(file, jsonio::SAVE, &why, "", &missing);
    if (missing) continue;
    if (parsed && !parsed->is_object()) {
      why = "not a JSON record";
      parsed.reset();
    }
    if (!parsed) {
      set_aside(file, why);
      continue;
    }
    if (!why.empty()) std::cerr << "save: " << file << ": " << why << "\n";
    data = std::move(*parsed);
    _from = file;
    _from_index = i;
    _main_good = i == 0;
    if (i > 0) std::cerr << "save: using the backup " << file << "\n";
    return true;
  }
  data = json::object();
  _from.clear();
  _from_index = -1;
  return false;
}

bool SaveStore::load(const std::string& path) {
  _path = path;
  _dirty = false;
  _main_good = false;
  _from.clear();
  _from_index = -1;
  std::error_code ec;
  bool had_main = fs::exists(path, ec);
  bool found = _take_next(0);
  if (!found && had_main) std::cerr << "save: no readable copy of " << path << " is left; starting with defaults\n";
  return !had_main || _from_index == 0;
}

bool SaveStore::quarantine(const std::string& why) {
  if (_from_index < 0) {
    data = json::object();
    return false;
  }
  set_aside(_from, why);
  bool found = _take_next(_from_index + 1);
  if (!found) std::cerr << "save: no readable copy of " << _path << " is left; starting with defaults\n";
  return found;
}

bool SaveStore::save_now() {
  if (_path.empty()) return false;
  std::error_code ec;
  // Only a file known to be good moves into the backups, so a record rebuilt from defaults never pushes the
  // last good copy out. Renames first, then the copy, so a crash leaves every file whole.
  if (_main_good && fs::exists(_path, ec)) {
    if (auto current = files::read_file(_path)) {
      for (int n = BACKUPS; n >= 2; n--) {
        std::string older = backup_path(_path, n - 1);
        if (fs::exists(older, ec)) fs::rename(older, backup_path(_path, n), ec);
      }
      if (!files::write_atomic(backup_path(_path, 1), *current))
        std::cerr << "save: could not write the backup " << backup_path(_path, 1) << "\n";
    }
  }
  // Compact, so the file's size follows its content; text that is not UTF-8 is replaced rather than thrown on.
  std::string text = data.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  if (!files::write_atomic(_path, text)) {
    std::cerr << "save: could not write " << _path << "\n";
    return false;
  }
  _main_good = true;
  _dirty = false;
  return true;
}

}  // namespace pw
