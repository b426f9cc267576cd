/*
 * Reads image files into RGBA8 textures in two ways. load() makes a separate texture that
 * remembers its path, so reload() can fetch the pixels again; the shared loaders key textures by
 * content and settings, and hand out the live one when it exists.
 */
#include "engine/scene/texture.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>

#include <stb/stb_image.h>

namespace pw {

std::shared_ptr<Texture2D> Texture2D::load(const std::string& path) {
  auto t = std::make_shared<Texture2D>();
  t->source = path;
  // A negative width tells reload() to accept whatever size the file has.
  t->width = t->height = -1;
  if (!t->reload()) return nullptr;
  t->keep_pixels = false;
  return t;
}

bool Texture2D::reload() {
  // Swapping with an empty vector releases the memory, which clear() would not; an empty rgba at
  // the end also means failure.
  std::vector<uint8_t>().swap(rgba);
  if (source.empty() || format != Format::RGBA8) return false;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(source.c_str(), &w, &h, &n, 4);
  if (!px) return false;
  // First read (no size yet), or the same picture again: anything else would not match what was drawn.
  if ((width < 0 && w > 0 && h > 0) || (w == width && h == height)) {
    width = w;
    height = h;
    rgba.assign(px, px + (size_t)w * h * 4);
  }
  stbi_image_free(px);
  return !rgba.empty();
}

namespace {

constexpr int MAX_SIDE = 8192;
std::mutex cache_lock;
// Weak pointers: the cache does not keep a texture alive, and an expired entry is decoded again.
std::map<std::tuple<uint64_t, size_t, bool, bool>, std::weak_ptr<Texture2D>> by_content;

uint64_t fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace

std::shared_ptr<Texture2D> Texture2D::decode_shared(const void* data, size_t size, bool repeat, bool filter) {
  if (!data || size == 0 || size > (size_t)INT32_MAX) return nullptr;
  auto key = std::make_tuple(fnv1a((const uint8_t*)data, size), size, repeat, filter);
  // Held through the decode, so two threads asking for the same picture cannot both decode it.
  std::lock_guard<std::mutex> g(cache_lock);
  if (auto t = by_content[key].lock()) return t;
  int w = 0, h = 0, n = 0;
  // A small file can claim a huge picture: refuse what no model needs before decoding it.
  if (!stbi_info_from_memory((const stbi_uc*)data, (int)size, &w, &h, &n) || w <= 0 || h <= 0 || w > MAX_SIDE ||
      h > MAX_SIDE)
    return nullptr;
  unsigned char* px = stbi_load_from_memory((const stbi_uc*)data, (int)size, &w, &h, &n, 4);
  if (!px) return nullptr;
  auto t = std::make_shared<Texture2D>();
  t->width = w;
  t->height = h;
  t->repeat = repeat;
  t->filter = filter;
  t->rgba.assign(px, px + (size_t)w * h * 4);
  stbi_image_free(px);
  by_content[key] = t;
  return t;
}

// Reads the file on every call; sharing is by its bytes, so two paths with equal content give one
// texture. An empty file gives null.
std::shared_ptr<Texture2D> Texture2D::load_shared(const std::string& path, bool repeat, bool filter) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  return decode_shared(bytes.data(), bytes.size(), repeat, filter);
}

}  // namespace pw
