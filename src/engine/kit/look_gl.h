#pragma once
// The drawn look: the toon value goes to the renderer, "day" creates a warm sun and a soft sky, blob shadows are
// soft discs the renderer draws in one batch.
#include "engine/kit/kit.h"

namespace pw {

class LookKitGL : public LookKit {
 public:
  // "day" (and any unknown name, which falls back to it): warm sun from the front left, shadows to
  // "shadow_dist", sun energy "sun_e", hemisphere ambient with energy "amb_e".
  LookRecord setup_lighting(Node* parent, const std::string& preset, const json& overrides) override;
  Node3D* blob_shadow(Node3D* on, float radius) override;
};

}  // namespace pw
