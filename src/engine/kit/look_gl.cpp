/*
 * Builds the sun and environment as child nodes of a given parent, with fixed colours and angles
 * plus three numbers that JSON may override, and hands both back in a record.
 */
#include "engine/kit/look_gl.h"

#include <glm/gtc/constants.hpp>

#include "engine/render/fx_nodes.h"
#include "engine/scene/light.h"

namespace pw {

// A missing key, a value that is not a number or an `o` that is not an object gives the fallback,
// so setup_lighting accepts partial or null overrides.
static float num(const json& o, const char* key, float fallback) {
  if (!o.is_object() || !o.contains(key) || !o[key].is_number()) return fallback;
  return o[key].get<float>();
}

LookRecord LookKitGL::setup_lighting(Node* parent, const std::string& preset, const json& overrides) {
  (void)preset;  // one preset for now
  LookRecord r;
  if (!parent) return r;
  // The record keeps the numbers in effect, defaults included, and the nodes below are set from
  // it, so the two agree on return.
  r.amb_e = num(overrides, "amb_e", 0.5f);
  r.sun_e = num(overrides, "sun_e", 1.0f);
  r.shadow_dist = num(overrides, "shadow_dist", 70.0f);

  auto* sun = parent->make_child<DirectionalLight3D>("Sun");
  sun->color = Color(1.0f, 0.91f, 0.76f, 1.0f);  // late-morning warmth
  sun->energy = r.sun_e;
  sun->shadow = true;
  sun->shadow_distance = r.shadow_dist;
  sun->shadow_opacity = 0.62f;
  sun->rotation = Vec3(glm::radians(-58.0f), glm::radians(-30.0f), 0.0f);

  auto* env = parent->make_child<Environment3D>("Environment");
  env->sky_top = Color(0.42f, 0.66f, 0.93f, 1.0f);
  env->sky_horizon = Color(0.88f, 0.93f, 0.97f, 1.0f);
  env->ambient_sky = Color(0.66f, 0.76f, 0.95f, 1.0f);
  env->ambient_ground = Color(0.62f, 0.52f, 0.40f, 1.0f);
  env->ambient_energy = r.amb_e;
  env->outline_strength = 0.85f;
  env->outline_color = Color(0.14f, 0.09f, 0.07f, 1.0f);
  env->rim_strength = 0.3f;

  r.sun = Ref<Node3D>(sun);
  r.env = Ref<Node3D>(env);
  return r;
}

Node3D* LookKitGL::blob_shadow(Node3D* on, float radius) {
  if (!on) return nullptr;
  auto* b = on->make_child<BlobShadow>(radius);
  return b;
}

}  // namespace pw
