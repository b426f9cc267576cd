#pragma once
// An image held on the CPU (RGBA8, or one coverage byte a pixel); the renderer uploads it on first use and again
// when `version` changes (only the changed rows when changed_rows() said which).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pw {

class Texture2D {
 public:
  // R8: one byte a pixel, drawn as white with that byte as its alpha (glyph atlases: a quarter of the memory).
  enum class Format : uint8_t { RGBA8, R8 };
  int width = 0, height = 0;
  Format format = Format::RGBA8;
  std::vector<uint8_t> rgba;  // width * height * bytes_per_pixel() bytes, rows top to bottom
  bool filter = true;         // linear filtering (false: nearest)
  bool repeat = false;        // wrap instead of clamp
  bool mipmaps = true;
  // False: the renderer frees `rgba` once the picture is on the GPU (one copy in memory instead of two); set it
  // only on pictures that are drawn by one renderer and not read back or changed in place afterwards.
  bool keep_pixels = true;
  // The file the pixels were read from: pictures loaded from one let their CPU copy go once uploaded and read
  // the file again if they must be sent again (reload()).
  std::string source;
  uint64_t version = 1;  // bump after changing pixels
  mutable std::shared_ptr<void> gpu;
  mutable uint64_t gpu_version = 0;

  int bytes_per_pixel() const { return format == Format::R8 ? 1 : 4; }
  void changed() {
    version++;
    whole_changed = true;
  }
  // Only rows y0..y1 (inclusive) changed: an upload may send just those.
  void changed_rows(int y0, int y1) {
    version++;
    dirty_y0 = std::min(dirty_y0, y0);
    dirty_y1 = std::max(dirty_y1, y1);
    row_changes++;
  }
  // What changed since the last upload; the renderer resets it.
  mutable bool whole_changed = true;
  mutable int dirty_y0 = 1 << 30, dirty_y1 = -1;
  mutable uint64_t row_changes = 0;
  // Loads a PNG/JPEG file through stb; nullptr when it cannot be read. Its pixels go once it is on the GPU.
  static std::shared_ptr<Texture2D> load(const std::string& path);
  // Reads `source` again into `rgba`; false (and no pixels) when it is gone or no longer the same size.
  bool reload();

  // Model textures: one shared texture per image content, wrap and filter, however many models or files hold
  // the same picture. Pixels stay as stored (sRGB), which is what the shaders expect of colours. Pictures over
  // 8192 pixels a side are refused (null).
  static std::shared_ptr<Texture2D> decode_shared(const void* data, size_t size, bool repeat, bool filter = true);
  static std::shared_ptr<Texture2D> load_shared(const std::string& path, bool repeat, bool filter = true);
};

}  // namespace pw
