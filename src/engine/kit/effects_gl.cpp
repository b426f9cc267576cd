/*
 * Turns effect requests into short-lived nodes attached to the thing they act on. Each node keeps
 * its own clock, advances in process() and queues itself for deletion when its time is up. Bursts
 * and trails are clouds of particles filled by the spawners and moved by step_particles(); the
 * other nodes drive a scale, a flash colour, a camera offset or a shadow's opacity. Pop, flash and
 * shake reuse a node already running on the same target, while bursts, trails and marks add a new
 * one. Random numbers come from seeds passed by reference, so each draw moves the sequence on.
 */
#include "engine/kit/effects_gl.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/render/fx_nodes.h"
#include "engine/scene/camera3d.h"

namespace pw {

namespace {

// Xorshift generator: the state is changed in place and its top 24 bits become a number from 0 up
// to but not including 1. State 1 turns into 270369, which gives 1056 / 16777216, about 0.00006. A
// state of 0 would stay 0 for good, which is why the nodes that keep a seed force its lowest bit
// on.
float rnd(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return (s >> 8) * (1.0f / 16777216.0f);
}
float rnd(uint32_t& s, float a, float b) { return a + (b - a) * rnd(s); }

// A uniform height and a uniform angle spread directions evenly over the sphere; the radius
// shrinks towards the poles to keep unit length. The max() guards the root against a slightly
// negative value from rounding.
Vec3 rnd_dir(uint32_t& s) {
  float z = rnd(s, -1.0f, 1.0f), a = rnd(s, 0.0f, glm::two_pi<float>());
  float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(a), z, r * std::sin(a)};
}

// A negative alpha in `given` means "no colour asked for" and returns the kind's own. Otherwise
// `keep` is the share of the own colour: gold (1, 0.8, 0.22) with blue (0, 0, 1) at 0.25 gives
// (0.25, 0.2, 0.805). The given alpha scales the own alpha.
Color tint(const Color& own, const Color& given, float keep = 0.25f) {
  if (given.a < 0.0f) return own;
  // The given colour leads; a little of the kind's own shading keeps the variety.
  return Color(glm::mix(glm::vec3(given), glm::vec3(own), keep), own.a * std::clamp(given.a, 0.0f, 1.0f));
}

// Lives as long as at least one particle does.
class BurstNode : public ParticleCloud {
 public:
  using ParticleCloud::ParticleCloud;
  void process(double dt) override {
    if (step_particles(*this, (float)dt) == 0) queue_free();
  }
};

// A child of the node it scales. It holds the resting scale in `base`, because the parent's own
// scale is overwritten each frame until the pop ends.
class PopNode : public Node {
 public:
  PopNode(Vec3 base, float peak, float dur) : Node("Pop"), base(base), peak(peak), dur(std::max(dur, 0.01f)) {}
  Vec3 base;
  float peak, dur, t = 0.0f;
  void process(double dt) override {
    auto* n = dynamic_cast<Node3D*>(parent());
    if (!n) return;
    t += (float)dt;
    float k = std::min(t / dur, 1.0f);
    // Up quickly (first 40 %), then settle back with a slight overshoot.
    float s;
    if (k < 0.4f) {
      float u = k / 0.4f;
      // Eases out towards the peak: with a peak of 1.25, halfway through the rise the factor is
      // already 1 + 0.25 * 0.75 = 1.1875.
      s = 1.0f + (peak - 1.0f) * (1.0f - (1.0f - u) * (1.0f - u));
    } else {
      float u = (k - 0.4f) / 0.6f;
      // The cosine turns negative at about u = 0.83, so the factor dips just below 1 before it
      // settles.
      s = 1.0f + (peak - 1.0f) * (1.0f - u) * std::cos(u * 1.9f);
    }
    n->scale = base * s;
    if (k >= 1.0f) {
      // Writes the resting scale itself, so rounding cannot build up over repeated pops.
      n->scale = base;
      queue_free();
    }
  }
};

// Publishes a fading colour for its parent in the shared flash table, keyed by node id. The
// destructor removes the entry, so no tint outlives this node however it is freed; the id is
// stored so that this needs no parent.
class FlashNode : public Node {
 public:
  FlashNode(Color c, float dur) : Node("Flash"), color(c), dur(std::max(dur, 0.01f)) {}
  ~FlashNode() override {
    if (target) FlashTable::get().clear(target);
  }
  Color color;
  float dur, t = 0.0f;
  uint64_t target = 0;
  void process(double dt) override {
    t += (float)dt;
    float k = std::min(t / dur, 1.0f);
    if (parent()) {
      target = parent()->id();
      Color c = color;
      // Full strength is 0.85, and the square keeps the colour strong at first: halfway through,
      // an opaque flash still has 0.85 * 0.75 = 0.6375.
      c.a = std::clamp(color.a, 0.0f, 1.0f) * 0.85f * (1.0f - k * k);
      FlashTable::get().set(target, c);
    }
    if (k >= 1.0f) queue_free();
  }
};

// Jitters the parent camera's shake offset with fresh random amounts each frame.
class ShakeNode : public Node {
 public:
  // No reset in a destructor: the camera may be going away itself (it owns this node).
  ShakeNode(float s, float d, uint32_t seed) : Node("Shake"), strength(s), dur(std::max(d, 0.01f)), seed(seed | 1u) {}
  float strength, dur, t = 0.0f;
  uint32_t seed;
  void process(double dt) override {
    auto* cam = dynamic_cast<Camera3D*>(parent());
    t += (float)dt;
    float k = std::min(t / dur, 1.0f);
    if (cam) {
      // Squared falloff: halfway through, the shake is down to a quarter of its strength.
      float a = strength * (1.0f - k) * (1.0f - k);
      // Move in the camera's own plane so the view slides rather than zooms.
      Mat4 w = cam->global_transform();
      // The axes are normalised so that a scaled camera does not shake harder.
      Vec3 r = glm::normalize(Vec3(w[0])), u = glm::normalize(Vec3(w[1]));
      cam->shake_offset = (r * rnd(seed, -1.0f, 1.0f) + u * rnd(seed, -1.0f, 1.0f)) * a;
      // The last frame must leave no offset behind, since nothing else here resets it.
      if (k >= 1.0f) cam->shake_offset = Vec3(0.0f);
    }
    if (k >= 1.0f) queue_free();
  }
};

void add(ParticleCloud& c, const ParticleCloud::Particle& p) { c.particles.push_back(p); }

}  // namespace

// Moves each live particle by one step and returns how many are still alive afterwards. Dead ones
// are skipped but stay in the vector, so indices do not shift; the trail relies on this for its
// head at index 0. Velocity is updated before position, so gravity and drag act within the same
// step.
int step_particles(ParticleCloud& cloud, float dt) {
  int alive = 0;
  for (auto& p : cloud.particles) {
    if (p.age >= p.life) continue;
    p.age += dt;
    p.vel.y -= p.gravity * dt;
    // Clamped at 0 so that a long step stops a particle instead of reversing it: drag 6 with a
    // step of 0.25 would otherwise give a factor of -0.5.
    p.vel *= std::max(0.0f, 1.0f - p.drag * dt);
    p.pos += p.vel * dt;
    if (p.gravity > 0.0f && p.pos.y < 0.02f) {  // land on the ground and stay
      p.pos.y = 0.02f;
      // Each landing keeps 30 % of the sideways speed and a quarter of the vertical speed, turned
      // upwards: falling at 4 rebounds at 1. Particles without gravity never reach this branch, so
      // smoke and dust can drift at any height.
      p.vel = Vec3(p.vel.x * 0.3f, std::abs(p.vel.y) * 0.25f, p.vel.z * 0.3f);
    }
    p.rot += p.spin * dt;
    if (p.age < p.life) alive++;
  }
  return alive;
}

namespace {

using P = ParticleCloud::Particle;

// Throws nine coins up in a fountain, with six sparks around the start. Speed grows with the root
// of `k` because height goes with speed squared: at k = 4 the coins leave twice as fast and rise
// four times as high, in step with their size.
void spawn_coin(ParticleCloud& c, const Vec3& at, const Color& color, float k, uint32_t& s) {
  for (int i = 0; i < 9; i++) {
    P p;
    p.pos = at;
    float a = rnd(s, 0, glm::two_pi<float>());
    p.vel = Vec3(std::cos(a) * rnd(s, 0.6f, 1.8f), rnd(s, 3.2f, 5.2f), std::sin(a) * rnd(s, 0.6f, 1.8f)) * std::sqrt(k);
    p.gravity = 11.0f;
    p.color = tint(Color(1.0f, 0.80f, 0.22f, 1.0f), color);
    p.size = p.size_end = 0.26f * k;
    p.life = rnd(s, 0.55f, 0.8f);
    p.shape = ParticleCloud::COIN;
    add(c, p);
  }
  for (int i = 0; i < 6; i++) {
    P p;
    p.pos = at + rnd_dir(s) * 0.2f * k;
    p.vel = rnd_dir(s) * 1.2f * k + Vec3(0, 1.0f, 0);
    p.color = tint(Color(1.0f, 0.95f, 0.6f, 1.0f), color, 0.6f);
    p.size = 0.3f * k;
    p.life = rnd(s, 0.3f, 0.5f);
    p.glow = 0.8f;
    p.shape = ParticleCloud::SPARK;
    add(c, p);
  }
}

// Three layers: soft fire that swells and brakes hard, fast sparks that fall, and one quick ring.
void spawn_explode(ParticleCloud& c, const Vec3& at, const Color& color, float k, uint32_t& s) {
  for (int i = 0; i < 16; i++) {
    P p;
    Vec3 d = rnd_dir(s);
    // Folds the direction into the upper half with a height of at least 0.2, so no fire is sent
    // down into the ground.
    d.y = std::abs(d.y) * 0.8f + 0.2f;
    p.pos = at + d * 0.15f * k;
    p.vel = d * rnd(s, 1.5f, 4.0f) * k;
    p.drag = 4.0f;
    float h = rnd(s);
    // One random value drives both green and blue, so the fire varies between red-orange and
    // yellow without stray hues.
    p.color = tint(Color(1.0f, 0.42f + 0.4f * h, 0.12f + 0.12f * h, 0.9f), color, 0.4f);
    p.size = rnd(s, 0.28f, 0.5f) * k;
    p.size_end = p.size * 1.7f;
    p.life = rnd(s, 0.3f, 0.55f);
    p.glow = 0.25f;
    p.shape = ParticleCloud::SOFT;
    add(c, p);
  }
  for (int i = 0; i < 10; i++) {
    P p;
    p.pos = at;
    p.vel = rnd_dir(s) * rnd(s, 4.0f, 7.0f) * k + Vec3(0, 2.0f, 0);
    p.gravity = 9.0f;
    p.color = tint(Color(1.0f, 0.85f, 0.4f, 1.0f), color, 0.5f);
    p.size = 0.16f * k;
    p.life = rnd(s, 0.3f, 0.55f);
    p.glow = 1.0f;
    p.shape = ParticleCloud::SPARK;
    add(c, p);
  }
  P ring;
  ring.pos = at;
  ring.color = tint(Color(1.0f, 0.68f, 0.3f, 0.42f), color, 0.5f);
  ring.size = 0.4f * k;
  ring.size_end = 2.1f * k;
  ring.life = 0.3f;
  ring.glow = 0.7f;
  ring.shape = ParticleCloud::RING;
  add(c, ring);
}

// Puffs rise by their starting speed alone: without gravity they slow down through drag, grow to
// 2.4 times their size and turn slowly.
void spawn_smoke(ParticleCloud& c, const Vec3& at, const Color& color, float k, uint32_t& s) {
  for (int i = 0; i < 10; i++) {
    P p;
    p.pos = at + Vec3(rnd(s, -0.3f, 0.3f), rnd(s, 0.0f, 0.2f), rnd(s, -0.3f, 0.3f)) * k;
    p.vel = Vec3(rnd(s, -0.4f, 0.4f), rnd(s, 0.6f, 1.3f), rnd(s, -0.4f, 0.4f)) * k;
    p.drag = 1.2f;
    float g = rnd(s, 0.55f, 0.75f);
    p.color = tint(Color(g, g * 0.97f, g * 0.93f, 0.55f), color, 0.3f);
    p.size = rnd(s, 0.35f, 0.55f) * k;
    p.size_end = p.size * 2.4f;
    p.life = rnd(s, 0.8f, 1.3f);
    p.rot = rnd(s, 0, 6.28f);
    p.spin = rnd(s, -1.0f, 1.0f);
    add(c, p);
  }
}

void spawn_hit(ParticleCloud& c, const Vec3& at, const Color& color, float k, uint32_t& s) {
  for (int i = 0; i < 7; i++) {
    P p;
    p.pos = at;
    p.vel = rnd_dir(s) * rnd(s, 2.0f, 4.5f) * k;
    p.drag = 6.0f;
    p.color = tint(Color(1.0f, 0.95f, 0.75f, 1.0f), color, 0.3f);
    p.size = rnd(s, 0.18f, 0.3f) * k;
    p.life = rnd(s, 0.18f, 0.3f);
    p.glow = 0.9f;
    p.shape = ParticleCloud::SPARK;
    add(c, p);
  }
  P flashp;
  flashp.pos = at;
  flashp.color = tint(Color(1.0f, 1.0f, 0.9f, 0.9f), color, 0.3f);
  flashp.size = 0.5f * k;
  flashp.size_end = 0.9f * k;
  flashp.life = 0.14f;
  flashp.glow = 1.0f;
  add(c, flashp);
}

// Shared by "heal" and "magic". They differ in colour and motion: healing sparks rise straight up,
// magic ones also circle the centre.
void spawn_glimmer(ParticleCloud& c, const Vec3& at, const Color& color, float k, uint32_t& s, bool heal) {
  Color own = heal ? Color(0.6f, 1.0f, 0.35f, 1.0f) : Color(0.72f, 0.4f, 1.0f, 1.0f);
  for (int i = 0; i < 14; i++) {
    P p;
    float a = rnd(s, 0, glm::two_pi<float>()), r = rnd(s, 0.15f, 0.55f) * k;
    p.pos = at + Vec3(std::cos(a) * r, rnd(s, -0.2f, 0.3f) * k, std::sin(a) * r);
    // The magic velocity is at right angles to the offset from the centre: at angle 0 a spark sits
    // on +x and moves towards +z, which makes the group swirl.
    p.vel = heal ? Vec3(0, rnd(s, 1.0f, 2.0f), 0) * k
                 : Vec3(-std::sin(a) * 1.6f, rnd(s, 0.8f, 1.8f), std::cos(a) * 1.6f) * k;
    p.drag = 1.5f;
    p.color = tint(own * Color(rnd(s, 0.85f, 1.1f), 1, 1, 1), color, 0.2f);
    p.size = rnd(s, 0.2f, 0.34f) * k;
    p.size_end = p.size * 0.4f;
    p.life = rnd(s, 0.5f, 0.85f);
    p.glow = 0.35f;  // mostly painted on: a fully additive colour washes out to white over bright ground
    p.spin = rnd(s, -3.0f, 3.0f);
    p.shape = ParticleCloud::SPARK;
    add(c, p);
  }
  // One soft glow in the middle ties the sparks together.
  P glowp;
  glowp.pos = at;
  glowp.color = tint(Color(glm::vec3(own) * 0.9f, 0.45f), color, 0.2f);
  glowp.size = 0.6f * k;
  glowp.size_end = 1.4f * k;
  glowp.life = 0.4f;
  glowp.glow = 0.5f;
  add(c, glowp);
}

// Puffs start on a small circle and slide outwards, slowed by drag while they double in size.
void spawn_dust(ParticleCloud& c, const Vec3& at, const Color& color, float k, uint32_t& s) {
  for (int i = 0; i < 12; i++) {
    P p;
    float a = rnd(s, 0, glm::two_pi<float>());
    p.pos = at + Vec3(std::cos(a), 0.0f, std::sin(a)) * 0.2f * k;
    p.vel = Vec3(std::cos(a) * rnd(s, 1.0f, 2.2f), rnd(s, 0.2f, 0.9f), std::sin(a) * rnd(s, 1.0f, 2.2f)) * k;
    p.drag = 3.0f;
    // The same amount is added to the three channels, which changes the brightness and barely the
    // hue.
    float g = rnd(s, 0.0f, 0.1f);
    p.color = tint(Color(0.82f + g, 0.72f + g, 0.56f + g, 0.6f), color, 0.3f);
    p.size = rnd(s, 0.3f, 0.5f) * k;
    p.size_end = p.size * 2.0f;
    p.life = rnd(s, 0.5f, 0.8f);
    p.rot = rnd(s, 0, 6.28f);
    add(c, p);
  }
}

void spawn_confetti(ParticleCloud& c, const Vec3& at, const Color& color, float k, uint32_t& s) {
  const Color palette[5] = {{1.0f, 0.35f, 0.35f, 1},
                            {1.0f, 0.85f, 0.25f, 1},
                            {0.35f, 0.8f, 1.0f, 1},
                            {0.5f, 1.0f, 0.45f, 1},
                            {0.95f, 0.5f, 1.0f, 1}};
  for (int i = 0; i < 22; i++) {
    P p;
    p.pos = at;
    Vec3 d = rnd_dir(s);
    // Throws each piece upwards, at no less than 0.6 before the speed factor.
    d.y = std::abs(d.y) + 0.6f;
    p.vel = d * rnd(s, 2.5f, 4.5f) * k;
    p.gravity = 6.0f;
    // Drag against gravity makes the pieces flutter: their fall speed tends towards 6 / 1.8, about
    // 3.3 units a second.
    p.drag = 1.8f;
    // The palette is taken in turn, so 22 pieces give the first two colours five times and the
    // others four.
    p.color = tint(palette[i % 5], color, 0.5f);
    p.size = p.size_end = rnd(s, 0.14f, 0.22f) * k;
    p.life = rnd(s, 0.9f, 1.4f);
    p.rot = rnd(s, 0, 6.28f);
    p.spin = rnd(s, -9.0f, 9.0f);
    p.shape = ParticleCloud::SQUARE;
    add(c, p);
  }
}

// Unknown kind: a small neutral puff so a typo still shows something.
void spawn_puff(ParticleCloud& c, const Vec3& at, const Color& color, float k, uint32_t& s) {
  for (int i = 0; i < 6; i++) {
    P p;
    p.pos = at;
    p.vel = rnd_dir(s) * 1.5f * k;
    p.drag = 3.0f;
    p.color = tint(Color(1, 1, 1, 0.7f), color);
    p.size = 0.3f * k;
    p.size_end = 0.6f * k;
    p.life = 0.4f;
    add(c, p);
  }
}

// A heavy landing: a white-hot flash, a ball of fire, a shock ring, a ring of dust rolling out along the ground,
// chunks of earth thrown up and embers. `k` is the blast's radius in world units.
void spawn_impact(ParticleCloud& c, const Vec3& at, const Color& color, float k, uint32_t& s) {
  P flash;
  flash.pos = at + Vec3(0.0f, 0.3f * k, 0.0f);
  flash.color = tint(Color(1.0f, 0.86f, 0.6f, 0.9f), color, 0.6f);
  flash.size = 2.2f * k;
  flash.size_end = 3.0f * k;
  flash.life = 0.16f;
  flash.glow = 1.0f;
  add(c, flash);
  for (int i = 0; i < 14; i++) {
    P p;
    Vec3 d = rnd_dir(s);
    d.y = std::abs(d.y) * 0.7f + 0.3f;
    p.pos = at + d * 0.2f * k;
    p.vel = d * rnd(s, 1.0f, 2.6f) * k;
    p.drag = 3.5f;
    float h = rnd(s);
    p.color = tint(Color(1.0f, 0.38f + 0.45f * h, 0.1f + 0.15f * h, 0.95f), color, 0.4f);
    p.size = rnd(s, 0.45f, 0.75f) * k;
    p.size_end = p.size * 1.8f;
    p.life = rnd(s, 0.35f, 0.6f);
    p.glow = 0.45f;
    add(c, p);
  }
  P ring;
  ring.pos = at + Vec3(0.0f, 0.15f, 0.0f);
  ring.color = tint(Color(1.0f, 0.75f, 0.4f, 0.6f), color, 0.5f);
  ring.size = 0.6f * k;
  ring.size_end = 3.0f * k;
  ring.life = 0.32f;
  ring.glow = 0.6f;
  ring.shape = ParticleCloud::RING;
  add(c, ring);
  // The dust ring: evenly round, each puff sliding outwards low over the ground and slowing down.
  const int DUST = 24;
  for (int i = 0; i < DUST; i++) {
    P p;
    // Each puff has a 15 degree slot and strays at most 4.5 degrees from it, so the ring looks
    // natural but has no holes.
    float a = glm::two_pi<float>() * ((float)i + rnd(s, -0.3f, 0.3f)) / (float)DUST;
    Vec3 out(std::cos(a), 0.0f, std::sin(a));
    p.pos = at + out * 0.35f * k + Vec3(0.0f, 0.12f, 0.0f);
    // Drag bounds the slide: a puff ends up roughly 1.3 to 1.6 times `k` from the centre.
    p.vel = out * rnd(s, 3.2f, 4.2f) * k + Vec3(0.0f, rnd(s, 0.05f, 0.3f), 0.0f);
    p.drag = 3.2f;
    float g = rnd(s, 0.0f, 0.08f);
    // The dust and the earth chunks below skip tint(), so they keep their earthy colours whatever
    // colour the caller gives.
    p.color = Color(0.62f + g, 0.55f + g, 0.46f + g, 0.62f);
    p.size = rnd(s, 0.45f, 0.65f) * k;
    p.size_end = p.size * 2.2f;
    p.life = rnd(s, 0.9f, 1.25f);
    p.rot = rnd(s, 0, 6.28f);
    p.spin = rnd(s, -0.8f, 0.8f);
    add(c, p);
  }
  for (int i = 0; i < 10; i++) {
    P p;
    float a = rnd(s, 0, glm::two_pi<float>());
    p.pos = at + Vec3(0.0f, 0.2f, 0.0f);
    // Only the sideways speed grows with `k`. The upward speed is fixed, so chunks take about 0.6
    // to 0.9 s to come down whatever the blast's size.
    p.vel = Vec3(std::cos(a) * rnd(s, 1.5f, 3.2f) * k, rnd(s, 4.5f, 7.5f), std::sin(a) * rnd(s, 1.5f, 3.2f) * k);
    p.gravity = 16.0f;
    float g = rnd(s, 0.18f, 0.3f);
    p.color = Color(g * 1.1f, g * 0.9f, g * 0.75f, 1.0f);
    p.size = p.size_end = rnd(s, 0.14f, 0.24f) * std::sqrt(k);
    p.life = rnd(s, 0.8f, 1.1f);
    p.rot = rnd(s, 0, 6.28f);
    p.spin = rnd(s, -8.0f, 8.0f);
    p.shape = ParticleCloud::SQUARE;
    add(c, p);
  }
  for (int i = 0; i < 12; i++) {
    P p;
    p.pos = at + Vec3(0.0f, 0.2f, 0.0f);
    // Embers grow with the root of `k`, so a large blast does not fling them far beyond its fire.
    p.vel = rnd_dir(s) * rnd(s, 3.0f, 6.0f) * std::sqrt(k) + Vec3(0.0f, 3.0f, 0.0f);
    p.gravity = 8.0f;
    p.color = tint(Color(1.0f, 0.8f, 0.35f, 1.0f), color, 0.5f);
    p.size = 0.15f * std::sqrt(k);
    p.life = rnd(s, 0.45f, 0.8f);
    p.glow = 1.0f;
    p.shape = ParticleCloud::SPARK;
    add(c, p);
  }
}

using Spawn = void (*)(ParticleCloud&, const Vec3&, const Color&, float, uint32_t&);

// Looks the kind up by exact, case-sensitive name. A new kind needs a row in this table; fades and
// extras for it are chosen separately in burst().
Spawn spawner_of(const std::string& kind) {
  static const std::pair<const char*, Spawn> table[] = {
      {"coin", spawn_coin},
      {"explode", spawn_explode},
      {"smoke", spawn_smoke},
      {"hit", spawn_hit},
      {"magic", [](ParticleCloud& c, const Vec3& at, const Color& col, float k,
                   uint32_t& s) { spawn_glimmer(c, at, col, k, s, false); }},
      {"heal", [](ParticleCloud& c, const Vec3& at, const Color& col, float k,
                  uint32_t& s) { spawn_glimmer(c, at, col, k, s, true); }},
      {"dust", spawn_dust},
      {"confetti", spawn_confetti},
      {"impact", spawn_impact},
  };
  for (const auto& [name, fn] : table)
    if (kind == name) return fn;
  return spawn_puff;
}

}  // namespace

void spawn_burst_particles(ParticleCloud& c, const Vec3& at, const std::string& kind, const Color& color, float scale,
                           uint32_t& s) {
  // The floor of 0.05 keeps sizes visible and the square roots in the spawners valid for a zero or
  // negative scale.
  spawner_of(kind)(c, at, color, std::max(scale, 0.05f), s);
}

namespace {

// A falling rock's streak. The head follows the rock's own path (a straight line lifted by half a sine), so the
// glow and the trail stay on the rock; fire and smoke are left behind where the head has been.
class TrailNode : public ParticleCloud {
 public:
  // The head must be the first particle added, as _head() reads index 0. Its life equals the
  // flight time, so it goes out on landing while the trail burns on.
  TrailNode(const Vec3& from, const Vec3& to, float secs, float lift, uint32_t seed)
      : ParticleCloud("Trail"), from(from), to(to), secs(std::max(secs, 0.01f)), lift(lift), seed(seed | 1u) {
    fade_in = 0.05f;
    fade_out = 0.6f;
    particles.emplace_back();  // the head's glow, kept at index 0 while the rock flies
    _head().glow = 1.0f;
    _head().life = this->secs;
    _head().color = Color(1.0f, 0.7f, 0.3f, 0.95f);
    _head().size = _head().size_end = 2.2f;
    _head().pos = from;
  }
  Vec3 from, to;
  float secs, lift, t = 0.0f, owed = 0.0f;
  uint32_t seed;
  static constexpr float RATE = 90.0f;  // trail particles per second of flight

  // With heights from 10 down to 0 and a lift of 2, the halfway point is at 5 + 2 = 7. The lift is
  // zero at both ends, so the path still starts and lands exactly on the given points.
  Vec3 head_at(float u) const {
    u = std::clamp(u, 0.0f, 1.0f);
    Vec3 p = from + (to - from) * u;
    p.y += std::sin(u * glm::pi<float>()) * lift;
    return p;
  }
  void process(double dt) override {
    float step = (float)dt;
    if (t < secs) {
      float t0 = t;
      t = std::min(t + step, secs);
      // Spread this frame's puffs along the stretch the head covered, so a slow frame leaves no gaps.
      owed += (t - t0) * RATE;
      // Whole puffs are emitted and the fraction is carried over: at 60 frames a second about 1.5
      // are due each frame, so counts alternate between one and two. The loop places them at the
      // middles of equal parts, for two puffs at 25 % and 75 % of the stretch.
      int n = (int)owed;
      owed -= (float)n;
      for (int i = 0; i < n; i++) _emit(head_at((t0 + (t - t0) * ((float)i + 0.5f) / (float)n) / secs));
      _head().pos = head_at(t / secs);
      // Age is written from the flight clock each frame, so the ageing done by step_particles()
      // does not add up on the head.
      _head().age = t;
    }
    // Both conditions matter: the node must not end while the rock is still flying, and after
    // landing it waits for the last smoke.
    if (step_particles(*this, step) == 0 && t >= secs) queue_free();
  }

 private:
  // Fetched anew for each use, because adding particles can move the vector's storage and leave an
  // older reference dangling.
  P& _head() { return particles[0]; }
  // Drops one shrinking lick of fire at the point and, six times in ten, a growing puff of smoke
  // that outlasts it. At 90 points a second that is about 54 puffs of smoke.
  void _emit(const Vec3& at) {
    P fire;
    fire.pos = at + rnd_dir(seed) * 0.12f;
    fire.vel = rnd_dir(seed) * 0.35f;
    fire.drag = 2.0f;
    float h = rnd(seed);
    fire.color = Color(1.0f, 0.45f + 0.4f * h, 0.12f + 0.1f * h, 0.9f);
    fire.size = rnd(seed, 0.65f, 0.95f);
    fire.size_end = 0.15f;
    fire.life = rnd(seed, 0.3f, 0.45f);
    fire.glow = 0.7f;
    particles.push_back(fire);
    if (rnd(seed) < 0.6f) {
      P smoke;
      smoke.pos = at + rnd_dir(seed) * 0.2f;
      smoke.vel = Vec3(rnd(seed, -0.2f, 0.2f), rnd(seed, 0.3f, 0.7f), rnd(seed, -0.2f, 0.2f));
      smoke.drag = 1.0f;
      float g = rnd(seed, 0.22f, 0.34f);
      smoke.color = Color(g, g * 0.95f, g * 0.9f, 0.5f);
      smoke.size = rnd(seed, 0.4f, 0.6f);
      smoke.size_end = smoke.size * 2.6f;
      smoke.life = rnd(seed, 0.7f, 1.05f);
      smoke.rot = rnd(seed, 0, 6.28f);
      smoke.spin = rnd(seed, -1.0f, 1.0f);
      particles.push_back(smoke);
    }
  }
};

// A dark patch on the ground that fades away; drawn with the blob shadows, so it costs no draw call of its own.
class MarkNode : public BlobShadow {
 public:
  MarkNode(float r, float secs, float strength) : BlobShadow(r, "Mark"), secs(std::max(secs, 0.01f)), o0(strength) {
    opacity = o0;
  }
  float secs, o0, t = 0.0f;
  void process(double dt) override {
    t += (float)dt;
    float k = std::min(t / secs, 1.0f);
    // Holds most of its darkness for the first half, then fades.
    opacity = o0 * (1.0f - k * k);
    if (k >= 1.0f) queue_free();
  }
};

}  // namespace

// Adds one cloud under the parent and fills it at once; the cloud then runs by itself. The kit's
// own seed is passed on and moves forward, so two equal bursts in a row look different.
void EffectsKitGL::burst(Node* parent, const Vec3& at, const std::string& kind, const Color& color, float scale) {
  if (!parent) return;
  auto* node = parent->make_child<BurstNode>("Burst_" + kind);
  // Soft kinds fade in and out over a longer share so that their puffs do not appear or vanish
  // abruptly.
  if (kind == "smoke" || kind == "dust") {
    node->fade_in = 0.15f;
    node->fade_out = 0.6f;
  }
  if (kind == "impact") node->fade_in = 0.02f, node->fade_out = 0.55f;
  spawn_burst_particles(*node, at, kind, color, scale, seed);
  // A heavy landing leaves its crater for a moment.
  if (kind == "impact") mark(parent, at, 0.9f * std::max(scale, 0.05f), 2.5f);
}

void EffectsKitGL::fall_trail(Node* parent, const Vec3& from, const Vec3& to, float secs, float lift) {
  // Written as a negated comparison so that a NaN time is refused too.
  if (!parent || !(secs > 0.0f)) return;
  // The seed is stepped for each trail, so rocks falling together do not leave identical smoke.
  parent->make_child<TrailNode>(from, to, secs, lift, seed += 0x68e31da4u);
}

void EffectsKitGL::mark(Node* parent, const Vec3& at, float radius, float secs) {
  if (!parent || !(radius > 0.0f) || !(secs > 0.0f)) return;
  auto* m = parent->make_child<MarkNode>(radius, secs, 0.55f);
  // Only x and z are taken from the point: the mark lies at height 0 under its parent even when
  // the blast was above the ground.
  m->position = Vec3(at.x, 0.0f, at.z);
}

// DEFAULT picks a peak of 1.25 and a duration of 0.25 s, each on its own.
void EffectsKitGL::pop(Node3D* node, float scale, float duration) {
  if (!node) return;
  float peak = scale == DEFAULT ? 1.25f : scale;
  float dur = duration == DEFAULT ? 0.25f : duration;
  Vec3 base = node->scale;
  // A pop on a popping node restarts from the original size instead of growing on top of it.
  for (const auto& c : node->children())
    if (auto* p = dynamic_cast<PopNode*>(c.get()); p && !p->is_queued_for_deletion()) {
      base = p->base;
      p->peak = peak;
      p->dur = std::max(dur, 0.01f);
      p->t = 0.0f;
      return;
    }
  node->make_child<PopNode>(base, peak, dur);
}

// Restarts a running flash with the new colour and time rather than stacking a second node that
// would write to the same table entry.
void EffectsKitGL::flash(Node3D* body, const Color& color, float duration) {
  if (!body) return;
  for (const auto& c : body->children())
    if (auto* f = dynamic_cast<FlashNode*>(c.get()); f && !f->is_queued_for_deletion()) {
      f->color = color;
      f->dur = std::max(duration, 0.01f);
      f->t = 0.0f;
      return;
    }
  // The target is set here, before the first process(), so the destructor can clear the entry even
  // if the node is freed before it ever runs.
  body->make_child<FlashNode>(color, duration)->target = body->id();
  // Publishes the starting colour right away, at the same 0.85 strength process() uses, so the
  // flash does not wait for the next step.
  FlashTable::get().set(body->id(), Color(glm::vec3(color), std::clamp(color.a, 0.0f, 1.0f) * 0.85f));
}

// Does nothing without a current camera. The camera carries at most one active shake from here,
// since a running one is either retuned or left alone.
void EffectsKitGL::shake(float strength, float duration) {
  Camera3D* cam = Camera3D::current();
  if (!cam || strength <= 0.0f) return;
  for (const auto& c : cam->children())
    if (auto* s = dynamic_cast<ShakeNode*>(c.get()); s && !s->is_queued_for_deletion()) {
      // A stronger shake takes over; a weaker one does not cut a strong one short.
      float left = s->strength * (1.0f - std::min(s->t / s->dur, 1.0f));
      if (strength >= left) {
        s->strength = strength;
        s->dur = std::max(duration, 0.01f);
        s->t = 0.0f;
      }
      return;
    }
  cam->make_child<ShakeNode>(strength, duration, seed += 0x6d2b79f5u);
}

}  // namespace pw
