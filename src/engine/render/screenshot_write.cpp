#include "engine/render/screenshot_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Our own static copy, so another module's stb_image_write cannot clash with it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "engine/core/files.h"

namespace pw {

bool write_image(const std::string& path, const std::vector<uint8_t>& rgba, glm::ivec2 size, bool jpg, float quality) {
  if (path.empty() || size.x <= 0 || size.y <= 0 || rgba.size() < size_t(size.x) * size.y * 4) {
    std::fprintf(stderr, "screenshot: no image to save at '%s'\n", path.c_str());
    return false;
  }
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) files::make_dirs(path.substr(0, slash));
  // Pictures are opaque: the alpha the frame left on outlines and dark corners would wash them out on a light
  // background, so only the colour goes out (PNG colour type 2, JPEG has none anyway).
  const size_t n = size_t(size.x) * size.y;
  std::vector<uint8_t> rgb(n * 3);
  for (size_t i = 0; i < n; i++) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
  int ok;
  if (jpg) {
    int q = std::clamp(int(quality * 100.0f + 0.5f), 1, 100);
    ok = stbi_write_jpg(path.c_str(), size.x, size.y, 3, rgb.data(), q);
  } else {
    // Fast deflate: a level-8 PNG of a 1080p frame takes several times longer for a few percent.
    stbi_write_png_compression_level = 4;
    ok = stbi_write_png(path.c_str(), size.x, size.y, 3, rgb.data(), size.x * 3);
  }
  if (!ok) {
    std::fprintf(stderr, "screenshot: cannot write '%s': %s\n", path.c_str(),
                 errno ? std::strerror(errno) : "write failed");
    return false;
  }
  return true;
}

bool encode_png_rgba(const std::vector<uint8_t>& rgba, glm::ivec2 size, std::string& png) {
  png.clear();
  if (size.x <= 0 || size.y <= 0 || rgba.size() < size_t(size.x) * size.y * 4) return false;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int n) { static_cast<std::string*>(ctx)->append((const char*)data, (size_t)n); }, &png,
      size.x, size.y, 4, rgba.data(), size.x * 4);
  return !png.empty();
}

}  // namespace pw
