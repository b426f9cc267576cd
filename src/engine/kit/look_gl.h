#pragma once
// The drawn look: the toon value goes to the renderer, "day" creates a warm sun and a soft sky, blob shadows are
// soft discs the renderer draws in one batch.
#include "engine/kit/kit.h"

namespace pw {

// Toon value (apply_toon, 2.5 in the game): how many bands the sun's light is cut into; see renderer.h.
// 2.5 gives three tones: shade, half light from 20 % of full sunlight, full light from 60 %, with soft band
// edges, a warm rim on silhouettes and dark edge lines where depth jumps. Below 1 the shading is smooth.
class LookKitGL : public LookKit {
 public:
  // "day" (and any unknown name, which falls back to it): warm sun from the front left, shadows to
  // "shadow_dist", sun energy "sun_e", hemisphere ambient with energy "amb_e".
  LookRecord setup_lighting(Node* parent, const std::string& preset, const json& overrides) override;
  Node3D* blob_shadow(Node3D* on, float radius) override;
};

}  // namespace pw
