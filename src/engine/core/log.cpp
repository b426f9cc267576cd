#include "engine/core/log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <streambuf>

#include <unistd.h>

namespace fs = std::filesystem;

namespace pw::log {

namespace {

// The last lines, in fixed slots so that a crash handler can read them without allocating.
constexpr size_t kSlots = 64, kSlotLen = 240;
char g_ring[kSlots][kSlotLen];
size_t g_next = 0;   // slot written next
size_t g_count = 0;  // slots in use

std::mutex g_mu;
std::FILE* g_file = nullptr;
std::string g_path;
std::chrono::steady_clock::time_point g_t0 = std::chrono::steady_clock::now();

// Called with the lock held.
void write_line(const std::string& text) {
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_t0).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%8.3f] ", t);
  std::string line = stamp + text;
  char* slot = g_ring[g_next];
  size_t n = std::min(line.size(), kSlotLen - 1);
  std::memcpy(slot, line.data(), n);
  slot[n] = '\0';
  g_next = (g_next + 1) % kSlots;
  g_count = std::min(g_count + 1, kSlots);
  if (g_file) {
    std::fputs(line.c_str(), g_file);
    std::fputc('\n', g_file);
    std::fflush(g_file);  // a crash right after must not lose the line
  }
}

// Passes everything on to the real stderr and copies whole lines into the log.
class TeeBuf : public std::streambuf {
 public:
  explicit TeeBuf(std::streambuf* to) : _to(to) {}
  std::streambuf* target() const { return _to; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    char ch = (char)c;
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(g_mu);
    std::streamsize w = _to->sputn(s, n);
    for (std::streamsize i = 0; i < n; ++i) {
      if (s[i] == '\n') {
        write_line(_line);
        _line.clear();
      } else if (_line.size() < 4096) {
        _line += s[i];
      }
    }
    return w;
  }
  int sync() override { return _to->pubsync(); }

 private:
  std::streambuf* _to;
  std::string _line;
};

TeeBuf* g_tee = nullptr;
std::string g_echo;  // the program's name while --verbose echoes log-only lines

}  // namespace

std::string stamp_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

void prune_oldest(const std::string& dir, const std::string& prefix, const std::string& suffix, size_t keep) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() >= prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());  // the names begin with the time, so this is oldest first
  for (size_t i = 0; i + keep < files.size(); ++i) fs::remove(files[i], ec);
}

std::string start(const std::string& dir, const std::string& header, int keep) {
  stop();
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Room for the one this run starts.
  prune_oldest(dir, "pathwarden-", ".log", keep > 0 ? size_t(keep - 1) : 0);
  std::string file =
      (fs::path(dir) / ("pathwarden-" + stamp_now() + "-" + std::to_string(::getpid()) + ".log")).string();
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_file = std::fopen(file.c_str(), "w");
    g_path = g_file ? file : std::string();
    if (!header.empty()) write_line(header);
  }
  if (!g_tee) {
    g_tee = new TeeBuf(std::cerr.rdbuf());
    std::cerr.rdbuf(g_tee);
  }
  return g_path;
}

void stop() {
  if (g_tee) {
    std::cerr.flush();
    std::cerr.rdbuf(g_tee->target());
    delete g_tee;
    g_tee = nullptr;
  }
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  g_path.clear();
}

const std::string& path() { return g_path; }

void info(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mu);
  write_line(line);
  // Straight to the C stream: std::cerr is copied into the log, which has the line already.
  if (!g_echo.empty()) std::fprintf(stderr, "%s: %s\n", g_echo.c_str(), line.c_str());
}

void set_echo(const std::string& program) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_echo = program;
}

std::vector<std::string> tail(size_t n) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::vector<std::string> out;
  size_t take = std::min(n, g_count);
  for (size_t i = 0; i < take; ++i) out.push_back(g_ring[(g_next + kSlots - take + i) % kSlots]);
  return out;
}

size_t copy_tail(char* buf, size_t size) {
  size_t used = 0;
  for (size_t i = 0; i < g_count; ++i) {
    const char* line = g_ring[(g_next + kSlots - g_count + i) % kSlots];
    size_t n = std::strlen(line);
    if (used + n + 2 > size) break;
    std::memcpy(buf + used, line, n);
    used += n;
    buf[used++] = '\n';
  }
  return used;
}

}  // namespace pw::log
