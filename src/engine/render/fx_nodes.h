#pragma once
// Nodes the renderer draws in bulk without meshes: particle clouds and blob shadows.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/node3d.h"

namespace pw {

// Camera-facing soft sprites in world space. Whoever owns the cloud moves the particles (the effects kit steps
// them with the scene tree); all clouds of a frame are drawn in one instanced call.
class ParticleCloud : public Node3D {
 public:
  enum Shape : uint8_t { SOFT = 0, SPARK = 1, SQUARE = 2, RING = 3, COIN = 4 };
  struct Particle {
    Vec3 pos{0.0f};  // world position
    Vec3 vel{0.0f};
    Color color{1.0f};
    float size = 0.2f, size_end = 0.0f;  // world size now, and what it shrinks/grows towards
    float age = 0.0f, life = 1.0f;
    float rot = 0.0f, spin = 0.0f;
    float glow = 0.0f;  // 0 plain alpha blend .. 1 fully additive
    float drag = 0.0f, gravity = 0.0f;
    Shape shape = SOFT;
  };
  explicit ParticleCloud(std::string name = "Particles") : Node3D(std::move(name)) { _count_as_drawable(); }
  std::vector<Particle> particles;
  // Fades in over the first part of a life and out over the last.
  float fade_in = 0.08f, fade_out = 0.45f;
};

// A soft dark disc lying on the ground at the node's own global xz (y = 0), radius in world units.
class BlobShadow : public Node3D {
 public:
  explicit BlobShadow(float r = 0.5f, std::string name = "BlobShadow") : Node3D(std::move(name)), radius(r) {
    _count_as_drawable();
  }
  float radius = 0.5f;
  float opacity = 0.38f;
};

// Temporary colour overrides of whole subtrees (hit flashes): rgb colour, a = how much it replaces the shading.
// The effects kit sets and fades them; the renderer applies them to everything under the node.
class FlashTable {
 public:
  static FlashTable& get();
  void set(uint64_t node_id, const Color& c) { _m[node_id] = c; }
  void clear(uint64_t node_id) { _m.erase(node_id); }
  const Color* find(uint64_t node_id) const {
    auto it = _m.find(node_id);
    return it == _m.end() ? nullptr : &it->second;
  }
  bool empty() const { return _m.empty(); }

 private:
  std::unordered_map<uint64_t, Color> _m;
};

}  // namespace pw
