#pragma once
// The modder's look at one model file, before the game shell starts: what the game will read off it, and
// optionally a picture of it as the game draws it.
#include <ostream>
#include <string>

namespace pw {

// Prints the model's nodes, meshes, skins, bones, clips with their lengths, textures and bounding box to `out`.
// With `shot` set, also saves a PNG of the model posed at the middle of its first clip. Returns the exit code:
// 0, or 1 when the file cannot be loaded or the picture cannot be made (reason on stderr).
int run_model_tool(const std::string& file, const std::string& shot, std::ostream& out);
int run_model_tool(const std::string& file, const std::string& shot);

}  // namespace pw
