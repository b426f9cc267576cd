#include "engine/core/save_store.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "engine/core/files.h"

namespace fs = std::filesystem;

namespace pw {

static std::string stamp() {
  std::time_t t = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", std::gmtime(&t));
  return buf;
}

bool SaveStore::load(const std::string& path) {
  _path = path;
  _dirty = false;
  data = json::object();
  auto text = files::read_file(path);
  if (!text) return true;  // first run
  json parsed = json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    quarantine("not a JSON record");
    return false;
  }
  data = std::move(parsed);
  return true;
}

void SaveStore::quarantine(const std::string& why) {
  std::string aside = _path + ".corrupt-" + stamp();
  std::error_code ec;
  if (fs::exists(_path, ec)) fs::rename(_path, aside, ec);
  if (ec)
    std::cerr << "save: " << _path << " is damaged (" << why << ") and could not be moved aside: " << ec.message()
              << "; starting with defaults\n";
  else
    std::cerr << "save: " << _path << " is damaged (" << why << "); kept as " << aside << ", starting with defaults\n";
  data = json::object();
}

bool SaveStore::save_now() {
  if (_path.empty()) return false;
  std::error_code ec;
  // The last good file becomes the backup before the new one replaces it.
  if (fs::exists(_path, ec)) fs::copy_file(_path, _path + ".bak", fs::copy_options::overwrite_existing, ec);
  if (!files::write_atomic(_path, data.dump(1) + "\n")) {
    std::cerr << "save: could not write " << _path << "\n";
    return false;
  }
  _dirty = false;
  return true;
}

}  // namespace pw
