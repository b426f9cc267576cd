#pragma once
// The scene renderer: walks a node tree once per frame and draws it with the toon look.
//
// Passes, in order: directional shadow map (the first DirectionalLight3D with shadows, around the point the
// camera looks at), opaque pass (identical mesh+material pairs become one instanced draw; skinned figures too,
// their bone palettes all live in one buffer texture), sky, edge lines from the depth buffer, blob shadows,
// transparent pass (back to front, neighbours of one kind merged), particles, overlays (materials with
// no_depth_test, by render_priority then back to front), then the 2D interface (ui_draw_signal()).
// The opaque 3D pass draws into a multisampled buffer (high tier), resolved into the "final" image at the drawing
// size, or straight into that image (low tier); present() shows it in the window (letterboxed when sizes differ)
// and screenshots read it back.
//
// Toon value (LookKit::apply_toon, 2.5 in the game): the number of bands the sun's diffuse light is cut into.
// Band k starts where the light reaches (k + 0.5) / value and lights the surface to k / (value - 0.5); with
// 2.5 that is shade below 20 %, half light from 20 %, full light from 60 %. 0 gives smooth plain shading.
// Nodes tagged "no_toon" (and materials with no_toon) keep plain shading.
//
// Batching: draws are keyed by geometry contents, material contents and shader variant, so identical meshes
// built separately (primitives) and equal materials still share one instanced draw; a mesh whose surfaces
// differ only in plain colours draws as one surface with the colours baked per vertex. Where the driver has base
// instances (4.2), each draw names its first instance and a surface's VAO points at the instance buffer once (it
// is set again when another renderer, the portraits', drew it last). Meshes that keep their place for
// `still_frames` frames count as scenery: their shadows are drawn once into a cached map, and redrawn (something
// of it moved or went) in one multi-draw call over their shapes copied into one buffer (still_casters.h); figures'
// shadows likewise.
// Culling: what lies outside both the view and the sun's shadow box is skipped.
// Detail: a smooth surface of 240 or more triangles gets a coarse copy (its vertices clustered on a grid), drawn in
// the view while its radius on screen is under 20 pixels; shadows keep the full shape. llvmpipe shades vertices and
// sets up triangles on one thread, so dense little shapes (build-spot pebbles) cost far more than their pixels.
// On the low tier skinned figures also get coarse copies (edge collapse over their own vertices, about a half and a
// quarter of the triangles), drawn while the figure is under figure_lod_pixels and a quarter of that in radius.
// Quality tiers: "high" is the full look (4x multisampling, a 2048² sun shadow map, soft four-tap shadow
// edges). "low" draws single-sampled straight into the final image (the toon edge lines come from depth, so
// silhouettes stay crisp), a 1024² shadow map and one filtered shadow tap. The tier is chosen in init(): low on
// a software rasteriser (GL_RENDERER naming llvmpipe, softpipe or SwiftShader), high otherwise;
// PW_QUALITY=low|high in the environment overrides the guess, RenderSettings::quality overrides both.
// PW_RENDER_PROFILE=1 finishes and times each pass apart (FrameStats::pass_ms; PW_RENDER_STATS prints them).
// PW_RENDER_DUMP=N in the environment prints the draw list of frame N (1: the first) on stderr.
// PW_RENDER_OVER=N prints each frame of more than N draw calls (its number, shadow and scenery draws) on stderr.
// PW_CPU_POSE=1 poses skinned figures on the CPU every drawn frame instead of from their clips' baked frames.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/canvas2d.h"

namespace pw {

class Node;
class Camera3D;
class DirectionalLight3D;
class Environment3D;
class Mesh;

struct FrameStats {
  int draw_calls = 0;
  int shadow_draw_calls = 0;
  int ui_draw_calls = 0;  // included in draw_calls
  long long triangles = 0;
  int instances = 0;
  int particles = 0;
  double build_ms = 0.0;  // walking the tree and building the sorted, batched draw lists (no GL)
  double cpu_ms = 0.0;    // the whole render() call: build, uploads and GL calls (llvmpipe may rasterise inside them)
  // With Renderer::time_submission: render()'s CPU time on this thread less what the driver spent in its drawing,
  // clears, copies, target changes and uploads (a software driver shades vertices there): our own work of
  // submitting the frame. Not measured otherwise (0).
  double submit_ms = 0.0;
  double ui_build_ms = 0.0;  // of that, the interface putting its shapes and text on the canvas
  glm::ivec2 scene_size{0};  // what the 3D passes drew at (under the picture's size with a render scale)
  // With PW_RENDER_PROFILE=1 only (each pass finished apart): build+upload, shadows, opaque, sky+resolve+edges,
  // blobs+transparent+particles+overlays, interface.
  double pass_ms[6] = {0, 0, 0, 0, 0, 0};
};

enum class RenderQuality { AUTO, LOW, HIGH };

struct RenderSettings {
  // AUTO: picked from the GL driver and PW_QUALITY when the renderer starts (init() stores the choice here).
  RenderQuality quality = RenderQuality::AUTO;
  int msaa = 4;
  int shadow_size = 2048;
  bool shadows = true;
  bool outlines = true;
  // Frames a mesh must keep its place before its shadow joins the cached scenery shadows.
  int still_frames = 60;
  // Skinned figures in the shadow map (on llvmpipe their second vertex pass is the dearest part of a battle).
  bool skinned_shadows = true;
  // With skinned_shadows off: a soft blob on the ground under each figure instead.
  bool figure_blobs = true;
  // Shapes that have a coarse copy cast their shadow through it (the map is coarser than the view anyway).
  bool coarse_casters = false;
  // Skinned figures get a coarse copy (about half the triangles, by edge collapse), drawn while their bounding
  // sphere is smaller on screen than figure_lod_pixels (radius in scene pixels).
  bool coarse_figures = false;
  float figure_lod_pixels = 48.0f;
  // Shadow casters of many shapes in one multi-draw: the cached scenery map's redraw, scenery on the move, the
  // figures (false: shape by shape).
  bool merge_still_casters = true;
  // Four rotated shadow taps for soft edges; false: one filtered tap.
  bool soft_shadows = true;
  // The 3D scene's drawing size against the picture's (1: the same); the interface always draws at full size.
  float scale = 1.0f;
};

// The tier for a driver named `gl_renderer` (GL_RENDERER) with PW_QUALITY set to `env` (nullptr: unset).
RenderQuality pick_quality(const char* gl_renderer, const char* env);
// `base` cut down to what `q` affords (HIGH and AUTO keep it as it is).
RenderSettings settings_for(RenderQuality q, RenderSettings base);

class Renderer {
 public:
  Renderer();
  ~Renderer();
  // Needs a current GL 3.3 context. False when the context cannot serve (a line on stderr says why).
  bool init(const RenderSettings& s = {});
  void shutdown();
  bool ready() const { return _ready; }
  static Renderer* current();
  // Makes a skinned mesh's coarse copies now, on any thread, for its first drawing to take (the cheap tier's).
  static void prepare_figure(const Mesh& mesh);
  // Meshes prepared that no drawing has taken yet.
  static size_t figures_prepared();

  // Draws the tree under `root` with Camera3D::current() into the final image of `size` pixels.
  void render(Node* root, glm::ivec2 size);
  // Shows the final image in the default framebuffer of `window_size` (scaled with its aspect kept).
  void present(glm::ivec2 window_size);
  // Fills the default framebuffer of `window_size` with one colour: a neutral picture to show (swap) at once while
  // the first real frame is still being built.
  void clear_window(glm::ivec2 window_size, glm::vec3 colour = glm::vec3(0.0f));
  // The last drawn final image, rows top to bottom, RGBA8.
  bool read_pixels(std::vector<uint8_t>& rgba, glm::ivec2& size);
  // Saves the last drawn final image: PNG, or JPEG at `quality` 0..1. Failures are reported on stderr.
  bool save_screenshot(const std::string& path, bool jpg = false, float quality = 0.9f);

  float toon = 2.5f;
  RenderSettings settings;
  // A picture drawn apart from the game's view (model portraits): what is set here replaces the current camera,
  // the tree's sun and environment; `plain` leaves out the vignette and the 2D interface.
  struct Stage {
    Camera3D* camera = nullptr;
    DirectionalLight3D* sun = nullptr;
    Environment3D* env = nullptr;
    bool plain = false;
  };
  Stage stage;
  // Measure FrameStats::submit_ms (a few hundred clock reads a frame).
  bool time_submission = false;
  const FrameStats& stats() const { return _stats; }
  glm::ivec2 frame_size() const { return _size; }

  struct Impl;

 private:
  std::unique_ptr<Impl> _d;
  bool _ready = false;
  glm::ivec2 _size{0};
  FrameStats _stats;
};

}  // namespace pw
