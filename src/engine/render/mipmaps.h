#pragma once
// Mip levels made on the CPU. A software rasteriser builds glGenerateMipmap's levels with shaders it compiles on
// first use, a few hundred milliseconds of the first picture; these are the same linear-filter halvings.
#include <cstdint>
#include <vector>

namespace pw {

// One level down from a w x h RGBA8 image (rows in any order, tightly packed): max(w/2, 1) x max(h/2, 1), each
// texel the bilinear sample of `src` at its centre, edges clamped (an even side: the mean of two texels).
void half_size(const uint8_t* src, int w, int h, std::vector<uint8_t>& dst, int& dw, int& dh);

// Levels 1 and below of the texture bound to GL_TEXTURE_2D, whose level 0 is `rgba` (w x h, RGBA8), down to 1x1.
// `into_storage`: the texture's levels were allocated up front (glTexStorage2D); fill them instead.
void upload_mip_levels(const uint8_t* rgba, int w, int h, bool into_storage = false);

}  // namespace pw
