#pragma once
// Materials the renderer knows how to draw. Shared by pointer: figures of one look draw with the same objects.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/scene/texture.h"

namespace pw {

class Material {
 public:
  virtual ~Material() = default;
  // Overlay/transparent draw order: higher draws later (on top).
  int render_priority = 0;
  // Bump after changing fields so the renderer refreshes its cached state.
  uint64_t version = 1;
  void changed() { version++; }
  mutable std::shared_ptr<void> gpu;
  virtual std::shared_ptr<Material> duplicate() const = 0;
};

class StandardMaterial : public Material {
 public:
  enum class Transparency { DISABLED, ALPHA, ALPHA_SCISSOR };
  enum class Billboard { DISABLED, ENABLED, FIXED_Y };
  enum class Cull { BACK, FRONT, DISABLED };

  glm::vec4 albedo_color{1.0f};
  std::shared_ptr<Texture2D> albedo_texture;
  glm::vec3 uv1_scale{1.0f};
  glm::vec3 uv1_offset{0.0f};
  bool vertex_color_use_as_albedo = false;  // vertex colours multiply the albedo
  float roughness = 1.0f;
  float metallic = 0.0f;

  bool emission_enabled = false;
  glm::vec4 emission{0.0f, 0.0f, 0.0f, 1.0f};
  float emission_energy = 1.0f;

  bool unshaded = false;
  Transparency transparency = Transparency::DISABLED;
  float alpha_scissor_threshold = 0.5f;
  Billboard billboard = Billboard::DISABLED;
  bool billboard_keep_scale = false;
  bool no_depth_test = false;
  Cull cull_mode = Cull::BACK;
  // Whether geometry drawn with this material casts shadows (the node's cast_shadow must agree too).
  bool cast_shadow = true;
  // Keeps plain shading even when the look kit's toon pass is on.
  bool no_toon = false;

  bool is_transparent() const { return transparency == Transparency::ALPHA || albedo_color.a < 1.0f; }
  // A fresh copy with its own GPU state.
  std::shared_ptr<StandardMaterial> duplicate_standard() const {
    auto d = std::make_shared<StandardMaterial>(*this);
    d->gpu.reset();
    return d;
  }
  std::shared_ptr<Material> duplicate() const override { return duplicate_standard(); }
};

// A material drawn by one of the renderer's named shader programs with loose parameters (ground painting, water...).
class ShaderMaterial : public Material {
 public:
  std::string shader;  // name of the renderer's program
  std::map<std::string, glm::vec4> params;
  std::map<std::string, std::shared_ptr<Texture2D>> textures;
  std::shared_ptr<Material> duplicate() const override {
    auto d = std::make_shared<ShaderMaterial>(*this);
    d->gpu.reset();
    return d;
  }
};

using MaterialPtr = std::shared_ptr<Material>;
using StandardMaterialPtr = std::shared_ptr<StandardMaterial>;

}  // namespace pw
