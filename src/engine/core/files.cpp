#include "engine/core/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pw::files {

namespace {
std::string g_root;
std::string g_override;
std::string g_save;

std::string default_root() {
  // An installed game finds its files from where it runs: <prefix>/games or <prefix>/bin, then
  // <prefix>/share/games/pathwarden or <prefix>/share/pathwarden. Nothing about the build is kept in the binary.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path prefix = exe.parent_path().parent_path();
    for (const char* sub : {"share/games/pathwarden", "share/pathwarden"}) {
      fs::path share = prefix / sub;
      if (fs::exists(share / "data" / "rules.json", ec)) return share.string();
    }
    // A development build: CMake leaves a note in the build folder naming the source tree (the binary itself
    // holds no build path, so an installed copy is the same file whoever built it).
    for (const fs::path& d : {exe.parent_path(), exe.parent_path().parent_path()}) {
      auto note = read_file((d / "pathwarden-source-dir.txt").string());
      if (!note) continue;
      std::string src = note->substr(0, note->find('\n'));
      if (!src.empty() && fs::exists(fs::path(src) / "data" / "rules.json", ec)) return src;
    }
  }
  return ".";
}

const std::string& private_temp_dir() {
  // Made once per run, mode 0700 by mkdtemp: another user of the machine can neither read nor plant files.
  static const std::string dir = [] {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string tmpl = (base / "pathwarden-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return std::string();
    return tmpl;
  }();
  return dir;
}

// An XDG base folder: the variable when it holds an absolute path, else $HOME/<fallback>, else empty.
fs::path xdg_base(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && *v == '/') return v;
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / fallback;
  return {};
}

std::string default_save() {
  fs::path base = xdg_base("XDG_DATA_HOME", ".local/share");
  if (base.empty()) return private_temp_dir();
  return (base / "pathwarden").string();
}
}  // namespace

void set_resource_root(const std::string& dir) { g_root = dir; }
const std::string& resource_root() {
  if (g_root.empty()) g_root = default_root();
  return g_root;
}
void set_data_override(const std::string& dir) { g_override = dir; }
const std::string& data_override() { return g_override; }

// Joins as a POSIX path's operator/ does (an absolute right side wins; one separator between), in plain text:
// resolving is asked for every step by some callers.
static std::string join_path(const std::string& a, const std::string& b) {
  if (!b.empty() && b[0] == '/') return b;
  if (a.empty()) return b;
  return a.back() == '/' ? a + b : a + "/" + b;
}

std::string resolve(const std::string& res_path) {
  if (!g_override.empty()) {
    std::string p = join_path(g_override, res_path);
    std::error_code ec;
    // data/ always comes from the override; assets/ only when the override has that file.
    if (res_path.rfind("data/", 0) == 0 || fs::exists(p, ec)) return p;
  }
  return join_path(resource_root(), res_path);
}

bool exists(const std::string& res_path) { return file_exists(resolve(res_path)); }

std::optional<std::string> read_text(const std::string& res_path) { return read_file(resolve(res_path)); }

void set_save_dir(const std::string& dir) { g_save = dir; }
const std::string& save_dir() {
  if (g_save.empty()) g_save = default_save();
  return g_save;
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_dir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool make_dirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

bool write_atomic(const std::string& path, const std::string& content) {
  fs::path target(path);
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!make_dirs(dir.string())) return false;
  std::string tmp = (dir / (target.filename().string() + ".tmp-XXXXXX")).string();
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  const char* p = content.data();
  size_t left = content.size();
  bool ok = true;
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    left -= (size_t)w;
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace pw::files
