#include "game/view/model_preload.h"

#include <cctype>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/core/files.h"
#include "engine/render/renderer.h"

namespace pw::model_preload {

namespace {

// Work done ahead gives way to the main thread, which opens the window and draws meanwhile.
void yield_to_main() {
#ifdef __linux__
  setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 5);
#endif
}

constexpr size_t MAX_LIST = 256;

struct Reader {
  std::mutex m;
  std::condition_variable cv;
  std::thread worker;
  bool stopping = false;
  std::vector<std::string> queue;
  size_t at = 0;                                            // next in queue
  std::string reading;                                      // under way now
  std::set<std::string> taken;                              // the main thread has it (or loads it itself)
  std::map<std::string, std::shared_ptr<ModelScene>> done;  // read, not yet taken (null: failed)
  std::vector<std::string> noted;
  std::vector<std::shared_ptr<ModelScene>> figures;  // read this run, their skinned meshes still to prepare

  ~Reader() { stop(); }

  void run() {
    std::unique_lock<std::mutex> lk(m);
    while (!stopping && at < queue.size()) {
      std::string path = queue[at++];
      if (taken.count(path) || done.count(path)) continue;
      reading = path;
      lk.unlock();
      std::shared_ptr<ModelScene> sc;
      try {
        std::string real = files::resolve(path), err;
        if (files::file_exists(real)) sc = ModelScene::load(real, &err);
      } catch (...) {
        sc = nullptr;  // the main thread loads it again and says what went wrong
      }
      lk.lock();
      reading.clear();
      if (sc) figures.push_back(sc);
      if (!taken.count(path)) done[path] = std::move(sc);
      cv.notify_all();
    }
    at = queue.size();
    cv.notify_all();
    // Then the figures' coarse copies, which the first frame would otherwise make (the models only read now).
    std::vector<std::shared_ptr<ModelScene>> read = std::move(figures);
    figures.clear();
    for (const auto& sc : read)
      for (const ModelScene::Item& it : sc->items) {
        if (stopping) return;
        if (it.kind != ModelScene::Kind::MESH || !it.mesh || !it.mesh->skinned()) continue;
        lk.unlock();
        Renderer::prepare_figure(*it.mesh);
        lk.lock();
      }
  }

  void stop() {
    std::unique_lock<std::mutex> lk(m);
    stopping = true;
    lk.unlock();
    if (worker.joinable()) worker.join();
    lk.lock();
    queue.clear();
    at = 0;
    taken.clear();
    done.clear();
    figures.clear();
    stopping = false;
  }
};

Reader& reader() {
  static Reader r;
  return r;
}

// A plain resource path under assets/: letters, digits and _ - . / only, no way up.
bool plain_path(const std::string& p) {
  if (p.size() > 200 || p.rfind("assets/", 0) != 0 || p.find("..") != std::string::npos) return false;
  for (char c : p)
    if (!(std::isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.' || c == '/')) return false;
  return true;
}

}  // namespace

void start(std::vector<std::string> paths) {
  Reader& r = reader();
  std::lock_guard<std::mutex> g(r.m);
  if (r.worker.joinable() || paths.empty()) return;
  r.queue = std::move(paths);
  r.at = 0;
  try {
    r.worker = std::thread([&r] {
      yield_to_main();
      r.run();
    });
  } catch (const std::system_error&) {
    r.queue.clear();  // no thread to be had: every model is loaded when needed
  }
}

std::shared_ptr<ModelScene> take(const std::string& path) {
  Reader& r = reader();
  std::unique_lock<std::mutex> lk(r.m);
  if (r.queue.empty()) return nullptr;
  r.taken.insert(path);
  r.cv.wait(lk, [&] { return r.reading != path; });
  auto it = r.done.find(path);
  if (it == r.done.end()) return nullptr;
  std::shared_ptr<ModelScene> sc = std::move(it->second);
  r.done.erase(it);
  return sc;
}

void stop() { reader().stop(); }

void wait() {
  Reader& r = reader();
  std::unique_lock<std::mutex> lk(r.m);
  r.cv.wait(lk, [&] { return r.at >= r.queue.size() && r.reading.empty(); });
}

void note_loaded(const std::string& path) {
  Reader& r = reader();
  std::lock_guard<std::mutex> g(r.m);
  if (r.noted.size() < MAX_LIST) r.noted.push_back(path);
}

std::vector<std::string> loaded() {
  Reader& r = reader();
  std::lock_guard<std::mutex> g(r.m);
  return r.noted;
}

std::vector<std::string> read_list(const std::string& file) {
  std::vector<std::string> out;
  std::optional<std::string> text = files::read_file(file);
  if (!text || text->size() > MAX_LIST * 256) return out;
  std::istringstream in(*text);
  std::set<std::string> seen;
  for (std::string line; std::getline(in, line) && out.size() < MAX_LIST;)
    if (plain_path(line) && seen.insert(line).second) out.push_back(line);
  return out;
}

bool write_list(const std::string& file, const std::vector<std::string>& paths) {
  std::string text;
  for (size_t i = 0; i < paths.size() && i < MAX_LIST; i++)
    if (plain_path(paths[i])) text += paths[i] + "\n";
  return files::write_atomic(file, text);
}

}  // namespace pw::model_preload
