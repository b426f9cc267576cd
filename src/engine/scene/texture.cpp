#include "engine/scene/texture.h"

#include <stb/stb_image.h>

namespace pw {

std::shared_ptr<Texture2D> Texture2D::load(const std::string& path) {
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!px) return nullptr;
  auto t = std::make_shared<Texture2D>();
  t->width = w;
  t->height = h;
  t->rgba.assign(px, px + (size_t)w * h * 4);
  stbi_image_free(px);
  return t;
}

}  // namespace pw
