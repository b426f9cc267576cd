#pragma once
// Coarse copies of meshes by edge collapse. Each collapse moves one vertex onto a neighbour (so every kept vertex
// keeps its own normal, UV, colour and joint weights) and is chosen by the quadric error of the planes around it
// plus how far its attributes differ from the neighbour's. Seams (one position, several vertices), open borders
// (they only shorten along themselves) and the joints a vertex follows are kept; small connected parts keep a
// floor of triangles, so thin pieces (a plume, a blade) do not vanish.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

namespace pw {

struct SimplifyInput {
  // Positions are required; every other array is either empty or one entry per position.
  const std::vector<glm::vec3>* positions = nullptr;
  const std::vector<glm::vec3>* normals = nullptr;
  const std::vector<glm::vec2>* uvs = nullptr;
  const std::vector<glm::vec4>* colors = nullptr;
  const std::vector<glm::u16vec4>* joints = nullptr;
  const std::vector<glm::vec4>* weights = nullptr;
  // Triangles; an index past the positions makes the call return the input unchanged.
  const std::vector<uint32_t>* indices = nullptr;
};

struct SimplifyOptions {
  float target_ratio = 0.5f;  // of the triangles
  // Largest error allowed, as a fraction of the mesh's bounding-box diagonal: the collapse stops there even if
  // the target is not reached.
  float max_error = 0.02f;
  // A connected part never goes below this many triangles (or its own count when it has fewer).
  int min_part_triangles = 12;
};

struct SimplifyResult {
  std::vector<uint32_t> indices;  // into the input's vertices
  float error = 0.0f;             // largest error of a collapse made, as a fraction of the diagonal
  int parts = 0;                  // connected parts of the input (by position)
  int parts_kept = 0;             // of them, still with triangles
};

SimplifyResult simplify_mesh(const SimplifyInput& in, const SimplifyOptions& opt = {});

}  // namespace pw
