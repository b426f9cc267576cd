/*
 * Keeps one JSON object of settings, filled from a file or directly, and answers typed lookups
 * that fall back when an entry is missing or of the wrong type. load() remembers the file's time
 * and size, and poll() compares them to decide whether to load again. A new record replaces the
 * old one only once it is known to be an object, and `changed` is emitted after that, so listeners
 * read the new values.
 */
#include "engine/kit/remote_config.h"

#include <sys/stat.h>

#include <cmath>
#include <iostream>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/json_read.h"

namespace pw {

RemoteConfig& RemoteConfig::get() {
  static RemoteConfig r;
  return r;
}

static bool stat_file(const std::string& p, long long& mtime, long long& size) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  // Whole nanoseconds, so two writes within one second can still differ: 5 s and 20 ns give
  // 5000000020.
  mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  size = (long long)st.st_size;
  return true;
}

bool RemoteConfig::load(const std::string& path) {
  // Stored even if the read fails, so that poll() can pick the file up once it appears.
  _path = path.empty() ? files::save_dir() + "/remote.json" : path;
  long long mt = -1, sz = -1;
  if (!stat_file(_path, mt, sz)) {
    _mtime = _size = -1;
    return false;
  }
  // Noted before parsing, so a malformed file is reported once and not at each poll until it
  // changes again.
  _mtime = mt;
  _size = sz;
  auto text = files::read_file(_path);
  if (!text) return false;
  json j;
  std::string why;
  // A failed parse becomes null, so the object check below handles both cases.
  if (!jsonio::parse(*text, jsonio::SETTINGS, j, &why)) j = json();
  if (!j.is_object()) {
    std::cerr << "remote config: " << _path << " is not a JSON object; keeping the settings read before\n";
    return false;
  }
  _cfg = std::move(j);
  changed.emit();
  return true;
}

void RemoteConfig::poll() {
  if (_path.empty()) return;
  long long mt = -1, sz = -1;
  if (!stat_file(_path, mt, sz)) return;
  if (mt == _mtime && sz == _size) return;
  load(_path);
}

void RemoteConfig::set(const json& cfg) {
  // Anything but an object becomes an empty one, which keeps the lookups valid.
  _cfg = cfg.is_object() ? cfg : json::object();
  changed.emit();
}

std::string RemoteConfig::text(const char* key, const std::string& fallback) const {
  auto it = _cfg.find(key);
  if (it == _cfg.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

double RemoteConfig::number(const char* key, double fallback) const {
  auto it = _cfg.find(key);
  if (it == _cfg.end() || !it->is_number()) return fallback;
  double v = it->get<double>();
  return std::isfinite(v) ? v : fallback;
}

// With {"a": 30} under the key, placement "a" gives 30 and any other the fallback; a plain 30
// serves all placements. Negative numbers pass through.
double RemoteConfig::per_placement(const char* key, const std::string& placement, double fallback) const {
  auto it = _cfg.find(key);
  if (it == _cfg.end()) return fallback;
  const json* v = &*it;
  if (v->is_object()) {
    auto p = v->find(placement);
    if (p == v->end()) return fallback;
    v = &*p;
  }
  if (!v->is_number()) return fallback;
  double d = v->get<double>();
  return std::isfinite(d) ? d : fallback;
}

static std::vector<long long> version_parts(const std::string& v) {
  std::vector<long long> out;
  // -1 means no digit seen since the last dot: "1..2" gives 1, 0, 2, while "1." gives just 1.
  long long cur = -1;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      if (cur < 0) cur = 0;
      // Digits past the ninth are dropped, so a long number cannot overflow.
      if (cur < 100000000) cur = cur * 10 + (c - '0');
    } else if (c == '.') {
      out.push_back(cur < 0 ? 0 : cur);
      cur = -1;
    } else {
      break;  // "1.2.0-beta": the numbers before the suffix decide
    }
  }
  if (cur >= 0) out.push_back(cur);
  return out;
}

int RemoteConfig::compare_versions(const std::string& a, const std::string& b) {
  auto pa = version_parts(a), pb = version_parts(b);
  size_t n = std::max(pa.size(), pb.size());
  for (size_t i = 0; i < n; i++) {
    // Missing parts count as 0, so "1.2" equals "1.2.0".
    long long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool RemoteConfig::update_available(const std::string& current) const {
  // Without an address there is nothing to offer.
  if (update_url().empty()) return false;
  std::string latest = text("latest_version");
  // A text with no leading number, such as "v2", offers no update.
  if (latest.empty() || version_parts(latest).empty()) return false;
  return compare_versions(latest, current) > 0;
}

}  // namespace pw
