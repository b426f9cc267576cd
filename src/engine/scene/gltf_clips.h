#pragma once
// Clips read straight from a glTF file's samplers (STEP and CUBICSPLINE keep their mode and tangents, which the
// general importer turns into linear keys), and the rules that make every clip of a model reachable by name.
#include <string>
#include <vector>

#include "engine/scene/animation.h"

namespace pw {

namespace gltf {

// Whether the .gltf/.glb file has samplers that only the exact reader plays right. Reads the JSON part only.
bool needs_exact_clips(const std::string& path);

// The default scene's root nodes and every node's children and name (glTF indices), for matching node trees.
struct NodeTree {
  std::vector<int> roots;
  std::vector<std::vector<int>> children;
  std::vector<std::string> names;
};

struct Clips {
  NodeTree tree;
  std::vector<Animation> clips;         // in file order; a clip keeps the file's name, possibly empty
  std::vector<std::vector<int>> nodes;  // per clip, per track: the glTF node it animates
};

// Reads the node tree and every animation. Track targets are the file's node names ("nodes[i]" for unnamed
// ones); callers that name nodes otherwise rename them through `nodes`. False (and `error`) when the file or a
// buffer cannot be read; a damaged channel is skipped, never read past.
bool read_clips(const std::string& path, Clips* out, std::string* error);

// Resolves a URI found in a model file to a file beside it: relative, percent-decoded, within the model's own
// folder (no "..", no absolute path, no scheme). False for anything else.
bool resolve_beside(const std::string& model_path, const std::string& uri, std::string* out);

}  // namespace gltf

// Names every clip so it can be played: unnamed clips become "animation_<file index>", repeated names get
// "_2", "_3"... in file order; names the file already uses are never taken by a renamed clip.
std::vector<std::string> reachable_clip_names(const std::vector<std::string>& given);

// Merges clips that share a given name (or are all unnamed) into one when they animate disjoint targets, as
// exporters that write one animation per joint do. Groups whose clips overlap are left as they are.
void merge_split_clips(std::vector<Animation>& clips);

}  // namespace pw
