#pragma once
// The platform kit: services the game reaches by name. Each has a silent backend so the game runs headless;
// the window build swaps in drawn/audible ones.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"

namespace pw {

using json = nlohmann::ordered_json;

// Named sounds with a volume offset in dB and a random pitch variation per play.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Registers a sound file under a name; false when it could not be loaded.
  virtual bool register_sound(const std::string& name, const std::string& path) {
    (void)path;
    _registered.push_back(name);
    return true;
  }
  // Plays a registered sound; an unknown name plays nothing.
  virtual void play(const std::string& name, double volume_db = 0.0, double variation = 0.0) {
    (void)name, (void)volume_db, (void)variation;
  }
  bool is_registered(const std::string& name) const;
  bool enabled = true;

 protected:
  std::vector<std::string> _registered;
};

// Particle bursts, pops, hit flashes and the camera shake.
class EffectsKit {
 public:
  static constexpr float DEFAULT = -1.0f;
  virtual ~EffectsKit() = default;
  // A burst of a named kind ("coin", "explode", "smoke", "hit", "magic", "heal", "dust", "confetti", "impact") at a
  // world point, as a child of `parent`. A colour with negative alpha means the kind's own colour. "impact" is a
  // heavy landing (flash, fire, a dust ring along the ground, thrown earth, a fading crater) and takes the blast's
  // radius in world units as its scale.
  virtual void burst(Node* parent, const Vec3& at, const std::string& kind, const Color& color = Color(1, 1, 1, -1),
                     float scale = 1.0f) {
    (void)parent, (void)at, (void)kind, (void)color, (void)scale;
  }
  // Scales the node up to `scale` and back over `duration` seconds (DEFAULT: the kit's own values).
  virtual void pop(Node3D* node, float scale = DEFAULT, float duration = DEFAULT) {
    (void)node, (void)scale, (void)duration;
  }
  // Tints a body with a colour for a moment.
  virtual void flash(Node3D* body, const Color& color, float duration) { (void)body, (void)color, (void)duration; }
  // A streak behind something falling from `from` to `to` over `secs`: a glow on it and fire and smoke left behind.
  // Its path is the straight line lifted by sin(pi * f) * lift at the fraction f of the flight.
  virtual void fall_trail(Node* parent, const Vec3& from, const Vec3& to, float secs, float lift = 0.0f) {
    (void)parent, (void)from, (void)to, (void)secs, (void)lift;
  }
  // A dark patch on the ground under `at`, of `radius` world units, fading out over `secs`.
  virtual void mark(Node* parent, const Vec3& at, float radius, float secs) {
    (void)parent, (void)at, (void)radius, (void)secs;
  }
  // Shakes the camera.
  virtual void shake(float strength, float duration = 0.25f) { (void)strength, (void)duration; }
};

// What the lighting set-up gives back: the sun and its settings.
struct LookRecord {
  Ref<Node3D> sun;
  Ref<Node3D> env;
  float amb_e = 0.5f, sun_e = 1.0f, shadow_dist = 70.0f;
};

// Toon shading of the scene, the lighting preset and blob shadows.
class LookKit {
 public:
  virtual ~LookKit() = default;
  // Toon pass over the whole tree (nodes tagged "no_toon" keep plain shading).
  virtual void apply_toon(float value) { toon = value; }
  // Creates the preset's lights under `parent`; overrides by key ("amb_e", "sun_e", "shadow_dist").
  virtual LookRecord setup_lighting(Node* parent, const std::string& preset, const json& overrides);
  // A round soft shadow on the ground under `on` (stays at the node's own origin).
  virtual Node3D* blob_shadow(Node3D* on, float radius);
  float toon = 0.0f;
};

// Events with fields, appended as JSON lines to a file in the run-time folder.
class Analytics {
 public:
  void set_path(const std::string& path) { _path = path; }
  void event(const std::string& name, const json& fields);
  const std::string& path() const { return _path; }
  json last;  // the last event sent, for tests and the debug overlay

 private:
  std::string _path;
};

class SaveStore;

// The kit itself: one per process.
struct Kit {
  static Kit& get();
  std::unique_ptr<SoundPlayer> sound = std::make_unique<SoundPlayer>();
  std::unique_ptr<EffectsKit> fx = std::make_unique<EffectsKit>();
  std::unique_ptr<LookKit> look = std::make_unique<LookKit>();
  Analytics analytics;
  SaveStore& save();
};

}  // namespace pw
