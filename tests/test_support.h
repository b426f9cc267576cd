#pragma once
// Helpers for tests that need the real catalogue or a changed copy of it.
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "game/data/db.h"

namespace pwtest {

namespace fs = std::filesystem;

// A fresh folder under the system temp dir, removed when the object goes.
struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& tag) {
    path = fs::temp_directory_path() /
           ("pw-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  static int& counter() {
    static int c = 0;
    return c;
  }
  std::string str() const { return path.string(); }
};

// Copies the shipped data/ into dir/data so a test can change one file.
inline void copy_data(const fs::path& dir) {
  fs::copy(fs::path(PW_SOURCE_DIR) / "data", dir / "data", fs::copy_options::recursive);
}

inline nlohmann::ordered_json read_json(const fs::path& p) {
  std::ifstream in(p);
  return nlohmann::ordered_json::parse(in);
}

inline void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Loads the shipped catalogue (once per process is enough, but reloading is cheap).
inline void load_shipped_data() {
  pw::files::set_data_override("");
  std::string err;
  if (!pw::DB::get().load(&err)) throw std::runtime_error(err);
}

}  // namespace pwtest
