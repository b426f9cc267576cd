#pragma once
// Encodes RGBA8 pixels (rows top to bottom) to an opaque RGB PNG or JPEG; failures are reported on stderr.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace pw {
bool write_image(const std::string& path, const std::vector<uint8_t>& rgba, glm::ivec2 size, bool jpg, float quality);
// RGBA8 pixels (rows top to bottom) as a PNG in memory, alpha kept; false when they cannot be encoded.
bool encode_png_rgba(const std::vector<uint8_t>& rgba, glm::ivec2 size, std::string& png);
}  // namespace pw
