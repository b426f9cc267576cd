#include "engine/render/portrait.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/files.h"
#include "engine/core/scene_tree.h"
#include "engine/render/gl_util.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot_write.h"
#include "engine/scene/animation.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/light.h"
#include "engine/scene/texture.h"
#include "engine/scene/visual_instance.h"

namespace pw {

namespace fs = std::filesystem;

namespace {

// Bumped whenever the look of a portrait changes, so old files on disk are not shown again.
constexpr int PASS_VERSION = 2;
constexpr int MAX_SIZE = 1024;

AnimationPlayer* find_player(Node* n) {
  for (auto& c : n->children()) {
    if (auto* p = dynamic_cast<AnimationPlayer*>(c.get())) return p;
    if (auto* p = find_player(c.get())) return p;
  }
  return nullptr;
}

uint64_t fnv(const std::string& s, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Whether the file starts as a PNG of that size: anything else is not decoded at all.
bool png_is(const std::string& path, int size) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {0};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
  static const unsigned char SIG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(h, SIG, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) return false;
  auto be = [&](int o) {
    return (uint32_t(h[o]) << 24) | (uint32_t(h[o + 1]) << 16) | (uint32_t(h[o + 2]) << 8) | h[o + 3];
  };
  return be(16) == uint32_t(size) && be(20) == uint32_t(size);
}

}  // namespace

Portraits& Portraits::get() {
  static Portraits p;
  return p;
}

Portraits::Portraits() = default;
Portraits::~Portraits() {
  if (!_r) return;
  // Once the game's renderer is gone its context may be too: the process is ending, nothing is left to free.
  if (!gl::context_alive() || Renderer::current() != _owner) {
    (void)_r.release();
    return;
  }
  _r->shutdown();
  // Shutting down marks the shared context as gone, but the game's renderer still draws on it.
  gl::set_context_alive(true);
}

bool Portraits::available() {
  Renderer* r = Renderer::current();
  return r && r->ready();
}

void Portraits::forget() { _mem.clear(); }

std::shared_ptr<Texture2D> Portraits::cached(const std::string& key, int size) const {
  auto it = _mem.find(key + "@" + std::to_string(size));
  return it == _mem.end() ? nullptr : it->second;
}

std::string Portraits::_disk_path(const Request& r) const {
  if (disk_dir.empty() || r.file.empty()) return {};
  std::error_code ec;
  auto bytes = fs::file_size(r.file, ec);
  if (ec) return {};
  auto when = fs::last_write_time(r.file, ec);
  if (ec) return {};
  char yaw[32];
  std::snprintf(yaw, sizeof yaw, "%.4f", r.yaw);
  std::string id = r.key + "|" + r.file + "|" + std::to_string(bytes) + "|" +
                   std::to_string((long long)when.time_since_epoch().count()) + "|" + std::to_string(r.size) + "|" +
                   r.clip + "|" + yaw + "|" + std::to_string(PASS_VERSION);
  char name[40];
  std::snprintf(name, sizeof name, "%016llx.png", (unsigned long long)fnv(id));
  return (fs::path(disk_dir) / name).string();
}

std::shared_ptr<Texture2D> Portraits::get(const Request& r) {
  int size = std::clamp(r.size, 16, MAX_SIZE);
  std::string mem_key = r.key + "@" + std::to_string(size);
  if (auto it = _mem.find(mem_key); it != _mem.end()) return it->second;
  if (!available() || !r.make) return nullptr;
  Request q = r;
  q.size = size;
  std::string disk = _disk_path(q);
  if (!disk.empty() && png_is(disk, size)) {
    // A damaged or foreign file is drawn again and replaced.
    auto t = Texture2D::load(disk);
    if (t && t->width == size && t->height == size) {
      from_disk++;
      _mem[mem_key] = t;
      return t;
    }
  }
  if (!r.draw) return nullptr;
  std::unique_ptr<Node3D> model = r.make();
  if (!model) return nullptr;
  auto t = draw(std::move(model), size, r.clip, r.yaw);
  if (!t) return nullptr;
  _mem[mem_key] = t;
  if (!disk.empty() && files::make_dirs(disk_dir)) {
    std::string png;
    // The cache is a convenience: a full disk only costs the next start a redraw.
    if (!encode_png_rgba(t->rgba, {t->width, t->height}, png) || !files::write_atomic(disk, png))
      std::fprintf(stderr, "portraits: could not keep %s\n", disk.c_str());
  }
  return t;
}

std::shared_ptr<Texture2D> Portraits::draw(std::unique_ptr<Node3D> model, int size, const std::string& clip,
                                           float yaw) {
  if (!model || !available() || _failed) return nullptr;
  size = std::clamp(size, 16, MAX_SIZE);
  if (_r && Renderer::current() != _owner) {
    // The game's renderer (and its context) changed: the old names are not ours to free here.
    (void)_r.release();
  }
  if (!_r) {
    auto r = std::make_unique<Renderer>();
    RenderSettings s;
    s.shadows = false;
    if (!r->init(s)) {
      // Said once; the interface shows its icons instead.
      std::fprintf(stderr, "portraits: no renderer, the interface keeps its icons\n");
      _failed = true;
      return nullptr;
    }
    // Portraits are small: the scene draws at the picture's full size whatever the tier would cut it to.
    r->settings.scale = 1.0f;
    // A portrait shows the whole figure: its coarse copies are still made (the game shares the uploads), never drawn.
    r->settings.figure_lod_pixels = 0.0f;
    _r = std::move(r);
    _owner = Renderer::current();
  }

  Node3D root("PortraitRoot");
  model->rotation.y = yaw;
  Node3D* m = root.add_child(std::move(model));
  if (AnimationPlayer* p = find_player(m); p && !clip.empty() && p->has_animation(clip)) {
    // Pose now even on a step the game does not draw.
    SceneTree* tree = SceneTree::current();
    bool pose_step = tree ? tree->pose_step : true;
    if (tree) tree->pose_step = true;
    p->play(clip, 0.0);
    p->seek(0.0, true);
    if (tree) tree->pose_step = pose_step;
  }
  Aabb box = tree_aabb(&root);
  if (box.empty) return nullptr;

  // Slightly from above, framed on the box's outline as the camera sees it.
  constexpr float PITCH = 0.30f;
  auto cam = std::make_unique<Camera3D>("PortraitCam");
  cam->projection = Camera3D::Projection::ORTHOGONAL;
  cam->rotation = glm::vec3(-PITCH, 0.0f, 0.0f);
  float radius = std::max(glm::length(box.size) * 0.5f, 0.05f);
  glm::vec3 back(0.0f, std::sin(PITCH), std::cos(PITCH));
  cam->position = box.center() + back * (radius + 2.0f);
  glm::mat4 view = cam->view_matrix();
  glm::vec2 lo(1e9f), hi(-1e9f);
  for (int i = 0; i < 8; i++) {
    glm::vec3 c = box.position + box.size * glm::vec3(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    glm::vec2 v(view * glm::vec4(c, 1.0f));
    lo = glm::min(lo, v), hi = glm::max(hi, v);
  }
  glm::vec2 mid = (lo + hi) * 0.5f;
  glm::mat4 inv = glm::inverse(view);
  cam->position += glm::vec3(inv[0]) * mid.x + glm::vec3(inv[1]) * mid.y;
  // The box's corners stand out beyond the model itself, so a small margin is enough.
  cam->size = std::max(hi.x - lo.x, hi.y - lo.y) * 1.02f;
  cam->near = 0.05f;
  cam->far = 2.0f * radius + 4.0f;

  DirectionalLight3D sun;
  sun.rotation = glm::vec3(-0.95f, -0.6f, 0.0f);
  sun.energy = 1.05f;
  sun.shadow = false;
  Environment3D env;
  env.ambient_energy = 0.55f;
  _r->stage = {cam.get(), &sun, &env, true};

  glm::ivec2 sz(size), got;
  std::vector<uint8_t> black, white;
  env.sky_top = env.sky_horizon = Color(0.0f, 0.0f, 0.0f, 1.0f);
  // The bind pose's box is often far larger than the posed figure (wings, spread arms, stray bones): a small
  // drawing finds what really covers the picture, and the camera closes in on that.
  constexpr int PROBE = 96;
  _r->render(&root, glm::ivec2(PROBE));
  if (_r->read_pixels(black, got) && got == glm::ivec2(PROBE)) {
    int x0 = PROBE, y0 = PROBE, x1 = -1, y1 = -1;
    for (int y = 0; y < PROBE; y++)
      for (int x = 0; x < PROBE; x++) {
        const uint8_t* p = &black[(size_t(y) * PROBE + x) * 4];
        if (std::max({p[0], p[1], p[2]}) <= 2) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    if (x1 >= x0 && y1 >= y0) {
      float cs = cam->size, n = float(PROBE);
      glm::vec2 c((x0 + x1 + 1) * 0.5f / n - 0.5f, 0.5f - (y0 + y1 + 1) * 0.5f / n);
      cam->position += glm::vec3(inv[0]) * (c.x * cs) + glm::vec3(inv[1]) * (c.y * cs);
      // A margin of a few probe pixels: the probe's edges are coarse.
      cam->size = cs * std::min(1.0f, (std::max(x1 - x0, y1 - y0) + 4.0f) / n) * 1.06f;
    }
  }
  _r->render(&root, sz);
  bool ok = _r->read_pixels(black, got) && got == sz;
  env.sky_top = env.sky_horizon = Color(1.0f, 1.0f, 1.0f, 1.0f);
  _r->render(&root, sz);
  ok = ok && _r->read_pixels(white, got) && got == sz;
  _r->stage = {};
  if (!ok) return nullptr;

  // Over black a pixel is a*F, over white a*F + (1 - a): the difference is what the background gave.
  auto t = std::make_shared<Texture2D>();
  t->width = t->height = size;
  t->rgba.resize(black.size());
  for (size_t i = 0; i < black.size(); i += 4) {
    int through = (int(white[i]) - black[i]) + (int(white[i + 1]) - black[i + 1]) + (int(white[i + 2]) - black[i + 2]);
    float a = std::clamp(1.0f - float(through) / (3.0f * 255.0f), 0.0f, 1.0f);
    if (a < 1.0f / 255.0f) continue;  // stays 0: fully see-through
    for (int k = 0; k < 3; k++) t->rgba[i + k] = (uint8_t)std::min(255.0f, std::round(black[i + k] / a));
    t->rgba[i + 3] = (uint8_t)std::round(a * 255.0f);
  }
  drawn++;
  return t;
}

}  // namespace pw
