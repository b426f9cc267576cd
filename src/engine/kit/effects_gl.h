#pragma once
// Drawn effects: particle bursts (CPU particles stepped by the scene tree, so they pause and follow the time
// scale; all bursts of a frame draw in one instanced call), falling trails, ground marks (drawn with the blob
// shadows), pops, hit flashes and the camera shake.
#include "engine/kit/kit.h"

namespace pw {

class EffectsKitGL : public EffectsKit {
 public:
  void burst(Node* parent, const Vec3& at, const std::string& kind, const Color& color = Color(1, 1, 1, -1),
             float scale = 1.0f) override;
  // Defaults: up to 1.25x over 0.25 s.
  void pop(Node3D* node, float scale = DEFAULT, float duration = DEFAULT) override;
  void flash(Node3D* body, const Color& color, float duration) override;
  void fall_trail(Node* parent, const Vec3& from, const Vec3& to, float secs, float lift = 0.0f) override;
  void mark(Node* parent, const Vec3& at, float radius, float secs) override;
  // Strength in world units of the largest offset; fades out over the duration.
  void shake(float strength, float duration = 0.25f) override;
  uint32_t seed = 0x9e3779b9u;
};

// Particles that a burst of `kind` starts with (kept apart from the kit so tests can count and inspect them).
class ParticleCloud;
void spawn_burst_particles(ParticleCloud& cloud, const Vec3& at, const std::string& kind, const Color& color,
                           float scale, uint32_t& seed);
// Advances every particle of a cloud by dt; returns how many are still alive.
int step_particles(ParticleCloud& cloud, float dt);

}  // namespace pw
