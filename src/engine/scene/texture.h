#pragma once
// An image held on the CPU (RGBA8); the renderer uploads it on first use and again when `version` changes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pw {

class Texture2D {
 public:
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
  bool filter = true;         // linear filtering (false: nearest)
  bool repeat = false;        // wrap instead of clamp
  bool mipmaps = true;
  uint64_t version = 1;  // bump after changing pixels
  mutable std::shared_ptr<void> gpu;
  mutable uint64_t gpu_version = 0;

  void changed() { version++; }
  // Loads a PNG/JPEG file through stb; nullptr when it cannot be read.
  static std::shared_ptr<Texture2D> load(const std::string& path);

  // Model textures: one shared texture per image content, wrap and filter, however many models or files hold
  // the same picture. Pixels stay as stored (sRGB), which is what the shaders expect of colours. Pictures over
  // 8192 pixels a side are refused (null).
  static std::shared_ptr<Texture2D> decode_shared(const void* data, size_t size, bool repeat, bool filter = true);
  static std::shared_ptr<Texture2D> load_shared(const std::string& path, bool repeat, bool filter = true);
};

}  // namespace pw
