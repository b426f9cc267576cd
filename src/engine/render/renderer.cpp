#include "engine/render/renderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/core/node.h"
#include "engine/render/fx_nodes.h"
#include "engine/render/gl_util.h"
#include "engine/render/mipmaps.h"
#include "engine/render/screenshot_write.h"
#include "engine/render/shaders.h"
#include "engine/render/still_casters.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/multimesh.h"
#include "engine/scene/pose_bake.h"
#include "engine/scene/simplify.h"

namespace pw {

FlashTable& FlashTable::get() {
  static FlashTable t;
  return t;
}

namespace {

Renderer* g_current = nullptr;

enum Variant : uint32_t {
  V_SKINNED = 1,
  V_BILLBOARD = 2,
  V_BILLBOARD_Y = 4,
  V_TEXTURE = 8,
  V_VCOLOR = 16,
  V_UNSHADED = 32,
  V_TOON = 64,
  V_SHADOWS = 128,
  V_ALPHA_CUT = 256,
  V_ONE_TAP = 512,
};

std::string defines_for(uint32_t v) {
  std::string s;
  if (v & V_SKINNED) s += "#define SKINNED\n";
  if (v & V_BILLBOARD) s += "#define BILLBOARD\n";
  if (v & V_BILLBOARD_Y) s += "#define BILLBOARD_Y\n";
  if (v & V_TEXTURE) s += "#define TEXTURE\n";
  if (v & V_VCOLOR) s += "#define VCOLOR\n";
  if (v & V_UNSHADED) s += "#define UNSHADED\n";
  if (v & V_TOON) s += "#define TOON\n";
  if (v & V_SHADOWS) s += "#define SHADOWS\n";
  if (v & V_ALPHA_CUT) s += "#define ALPHA_CUT\n";
  if (v & V_ONE_TAP) s += "#define ONE_TAP\n";
  return s;
}

uint64_t surface_serials = 0;

struct GpuSurface {
  // Told apart for good: a freed surface's address may come back for another shape.
  uint64_t serial = ++surface_serials;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  bool indexed = false;
  bool skinned = false;
  bool has_colors = false;
  bool lines = false;
  int triangles = 0;
  Aabb aabb;
  // Shadow casters batch by geometry: surfaces that share vertex data point at one of them.
  const GpuSurface* shadow_proxy = nullptr;
  // A coarser copy for when the surface covers only a few pixels (smooth dense shapes only).
  const GpuSurface* lod = nullptr;
  // A part's coarse copy: the whole figure's radius, which picks the copy for every part alike (0: its own).
  float lod_radius = 0.0f;
  // With base instances: the renderer whose instance buffer this VAO's instance attributes read from offset 0.
  mutable uint64_t inst_owner = 0;
};

// All triangle surfaces of a mesh in one vertex buffer. Each distinct set of surface materials (a palette:
// plain colours that differ only in albedo) gets its albedo baked into a colour buffer, so a figure whose parts
// have a dozen materials draws in one call, and all figures with the same palette in one instanced call.
struct Palette {
  std::vector<uint64_t> hashes;
  GLuint color_vbo = 0;
  GpuSurface surf;
  GpuSurface coarse[2];  // a figure's coarse copies through the same vertices (vao 0: none)
  std::shared_ptr<StandardMaterial> mat;
};

struct Merged {
  bool possible = false;
  GLuint vbo = 0, ibo = 0;
  GLsizei count = 0;
  bool skinned = false;
  Aabb aabb;
  std::vector<int> members;
  std::vector<uint32_t> vstart, vcount;
  std::vector<glm::vec4> vcolors;
  std::vector<std::unique_ptr<Palette>> palettes;
  // A skinned figure's coarse copies over the same vertices (0: none).
  GLuint coarse_ibo[2] = {0, 0};
  GLsizei coarse_count[2] = {0, 0};
};

// Vertex data on the GPU, shared by every mesh with the same contents (the game builds many identical
// primitives), so that their draws batch together.
struct SharedGeom {
  GpuSurface gs;
  std::unique_ptr<SharedGeom> lod;
  ~SharedGeom() {
    if (!gl::context_alive()) return;
    glDeleteVertexArrays(1, &gs.vao);
    glDeleteBuffers(1, &gs.vbo);
    if (gs.ibo) glDeleteBuffers(1, &gs.ibo);
  }
};

// Surfaces of at least this many triangles get a coarse copy, drawn while they are smaller on screen than
// lod_pixels (radius). llvmpipe shades vertices and sets up triangles on one thread: a ring of pebbles built as
// full spheres cost more there than the whole ground.
constexpr int lod_min_triangles = 240;
constexpr float lod_pixels = 20.0f;

// A figure's coarse copies over its own vertices: about half its triangles, and half of that again for when it
// is a few pixels tall (a coarser error allowed). Each level is left empty, and the ones after it too, when it
// would not save a quarter of the level before.
std::array<std::vector<uint32_t>, 2> coarse_figure(const std::vector<glm::vec3>& pos, const std::vector<glm::vec3>& nrm,
                                                   const std::vector<glm::vec2>& uvs,
                                                   const std::vector<glm::vec4>* colors,
                                                   const std::vector<glm::u16vec4>& joints,
                                                   const std::vector<glm::vec4>& weights,
                                                   const std::vector<uint32_t>& idx) {
  std::array<std::vector<uint32_t>, 2> out;
  SimplifyInput in;
  in.positions = &pos;
  in.normals = &nrm;
  in.uvs = &uvs;
  in.colors = colors;
  in.joints = &joints;
  in.weights = &weights;
  in.indices = &idx;
  SimplifyOptions opt;
  for (int level = 0; level < 2 && !in.indices->empty(); level++) {
    SimplifyResult r = simplify_mesh(in, opt);
    if (r.indices.empty() || r.indices.size() * 4 > in.indices->size() * 3) break;
    out[level] = std::move(r.indices);
    in.indices = &out[level];
    opt.max_error *= 2.0f;
  }
  return out;
}

// A skinned mesh's coarse copies over all its triangle parts in a row (the merged draw's order): each part's
// first vertex there (UINT32_MAX for parts left out) and the figure's bounding radius. Empty for meshes that are
// not all skinned or too small to bother.
struct FigureLevels {
  std::array<std::vector<uint32_t>, 2> levels;
  std::vector<uint32_t> base;
  float radius = 0.0f;
};

FigureLevels figure_levels(const Mesh& mesh) {
  FigureLevels f;
  std::vector<glm::vec3> pos, nrm;
  std::vector<glm::vec2> uv;
  std::vector<glm::vec4> col;
  std::vector<glm::u16vec4> jn;
  std::vector<glm::vec4> wt;
  std::vector<uint32_t> idx;
  f.base.assign(mesh.surfaces.size(), UINT32_MAX);
  Aabb box;
  for (size_t si = 0; si < mesh.surfaces.size(); si++) {
    const Surface& s = mesh.surfaces[si];
    if (s.primitive != Surface::Primitive::TRIANGLES || s.positions.empty()) continue;
    const size_t n = s.positions.size();
    if (!s.skinned() || s.weights.size() != n) return {};
    const uint32_t b = (uint32_t)pos.size();
    f.base[si] = b;
    for (size_t i = 0; i < n; i++) {
      pos.push_back(s.positions[i]);
      nrm.push_back(s.normals.size() == n ? s.normals[i] : glm::vec3(0, 1, 0));
      uv.push_back(s.uvs.size() == n ? s.uvs[i] : glm::vec2(0));
      col.push_back(s.colors.size() == n ? s.colors[i] : glm::vec4(1));
      jn.push_back(s.joints[i]);
      wt.push_back(s.weights[i]);
    }
    if (s.indices.empty())
      for (uint32_t i = 0; i < n; i++) idx.push_back(b + i);
    else
      for (uint32_t i : s.indices) idx.push_back(b + std::min<uint32_t>(i, (uint32_t)n - 1));
    box.merge(s.aabb);
  }
  if ((int)idx.size() / 3 < lod_min_triangles) return {};
  f.levels = coarse_figure(pos, nrm, uv, &col, jn, wt, idx);
  f.radius = box.empty ? 0.0f : glm::length(box.size) * 0.5f;
  return f;
}

// Vertex clustering: vertices that fall into one cell of a grid over the box merge into their average, and
// triangles that lose a corner go. Returns false when the result would not save much, or when a cell would merge
// vertices facing different ways (hard edges: boxes and caps keep their full geometry).
bool cluster_lod(const std::vector<float>& v, const std::vector<uint32_t>& idx_in, const Aabb& box, int cells,
                 std::vector<float>& out_v, std::vector<uint32_t>& out_idx) {
  size_t n = v.size() / 20;
  if (box.empty || n == 0) return false;
  float longest = std::max({box.size.x, box.size.y, box.size.z});
  if (longest <= 0.0f) return false;
  glm::ivec3 k;
  for (int a = 0; a < 3; a++) k[a] = std::max(1, (int)std::lround(cells * box.size[a] / longest));
  std::unordered_map<uint32_t, uint32_t> cell_of;
  std::vector<uint32_t> remap(n);
  std::vector<double> sum;
  std::vector<uint32_t> cnt;
  for (size_t i = 0; i < n; i++) {
    const float* p = &v[i * 20];
    glm::ivec3 c;
    for (int a = 0; a < 3; a++)
      c[a] = std::clamp((int)std::floor((p[a] - box.position[a]) / std::max(box.size[a], 1e-9f) * k[a]), 0, k[a] - 1);
    uint32_t key = (uint32_t)(c.x + k.x * (c.y + k.y * c.z));
    auto it = cell_of.try_emplace(key, (uint32_t)cnt.size()).first;
    if (it->second == cnt.size()) {
      cnt.push_back(0);
      sum.resize(sum.size() + 20, 0.0);
    }
    uint32_t o = it->second;
    remap[i] = o;
    cnt[o]++;
    for (int f = 0; f < 20; f++) sum[o * 20 + f] += p[f];
  }
  out_v.assign(cnt.size() * 20, 0.0f);
  for (size_t o = 0; o < cnt.size(); o++) {
    for (int f = 0; f < 20; f++) out_v[o * 20 + f] = (float)(sum[o * 20 + f] / cnt[o]);
    glm::vec3 nn(out_v[o * 20 + 3], out_v[o * 20 + 4], out_v[o * 20 + 5]);
    float len = glm::length(nn);
    if (len < 1e-4f) return false;
    nn /= len;
    out_v[o * 20 + 3] = nn.x, out_v[o * 20 + 4] = nn.y, out_v[o * 20 + 5] = nn.z;
  }
  for (size_t i = 0; i < n; i++) {
    glm::vec3 a(v[i * 20 + 3], v[i * 20 + 4], v[i * 20 + 5]);
    const float* b = &out_v[remap[i] * 20 + 3];
    if (glm::dot(glm::normalize(a + glm::vec3(1e-9f)), glm::vec3(b[0], b[1], b[2])) < 0.7f) return false;
  }
  out_idx.clear();
  size_t tris = idx_in.empty() ? n / 3 : idx_in.size() / 3;
  for (size_t t = 0; t < tris; t++) {
    uint32_t q[3];
    for (int c = 0; c < 3; c++) {
      uint32_t i = idx_in.empty() ? (uint32_t)(t * 3 + c) : idx_in[t * 3 + c];
      q[c] = remap[std::min<size_t>(i, n - 1)];
    }
    if (q[0] == q[1] || q[1] == q[2] || q[0] == q[2]) continue;
    out_idx.insert(out_idx.end(), {q[0], q[1], q[2]});
  }
  return !out_idx.empty() && out_idx.size() * 2 <= tris * 3;
}

struct GpuMesh {
  std::vector<std::shared_ptr<SharedGeom>> geoms;
  std::vector<const GpuSurface*> surfaces;
  Merged merged;
  ~GpuMesh() {
    if (!gl::context_alive()) return;
    for (auto& p : merged.palettes) {
      glDeleteVertexArrays(1, &p->surf.vao);
      for (auto& c : p->coarse)
        if (c.vao) glDeleteVertexArrays(1, &c.vao);
      glDeleteBuffers(1, &p->color_vbo);
    }
    if (merged.vbo) glDeleteBuffers(1, &merged.vbo);
    if (merged.ibo) glDeleteBuffers(1, &merged.ibo);
    for (GLuint b : merged.coarse_ibo)
      if (b) glDeleteBuffers(1, &b);
  }
};

uint64_t fnv(const void* data, size_t n, uint64_t h = 1469598103934665603ull) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {  // a word at a time: this runs over every static caster each frame
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Figures' coarse copies made ahead (on the thread that reads the start's models, while the window opens), by
// the contents they were made from: a first frame then only looks them up. Taken once; a mesh edited since, or
// never read ahead, is simply made where it is first drawn.
struct FiguresAhead {
  std::mutex m;
  std::unordered_map<uint64_t, FigureLevels> made;
  std::atomic<bool> on{true};
};
FiguresAhead& figures_ahead() {
  static FiguresAhead f;
  return f;
}

uint64_t figure_key(const Mesh& mesh) {
  uint64_t h = 1469598103934665603ull;
  for (const Surface& s : mesh.surfaces) {
    const uint64_t sizes[8] = {(uint64_t)s.primitive, s.positions.size(), s.normals.size(), s.uvs.size(),
                               s.colors.size(),       s.joints.size(),    s.weights.size(), s.indices.size()};
    h = fnv(sizes, sizeof sizes, h);
    h = fnv(s.positions.data(), s.positions.size() * sizeof(s.positions[0]), h);
    h = fnv(s.normals.data(), s.normals.size() * sizeof(s.normals[0]), h);
    h = fnv(s.uvs.data(), s.uvs.size() * sizeof(s.uvs[0]), h);
    h = fnv(s.colors.data(), s.colors.size() * sizeof(s.colors[0]), h);
    h = fnv(s.joints.data(), s.joints.size() * sizeof(s.joints[0]), h);
    h = fnv(s.weights.data(), s.weights.size() * sizeof(s.weights[0]), h);
    h = fnv(s.indices.data(), s.indices.size() * sizeof(s.indices[0]), h);
  }
  return h;
}

FigureLevels figure_levels_now(const Mesh& mesh) {
  FiguresAhead& fa = figures_ahead();
  if (mesh.skinned()) {
    std::unique_lock<std::mutex> lk(fa.m);
    if (!fa.made.empty()) {
      lk.unlock();
      const uint64_t key = figure_key(mesh);
      lk.lock();
      auto it = fa.made.find(key);
      if (it != fa.made.end()) {
        FigureLevels f = std::move(it->second);
        fa.made.erase(it);
        return f;
      }
    }
  }
  return figure_levels(mesh);
}

// Everything about a material that changes how it draws.
uint64_t mat_hash(const StandardMaterial& m) {
  struct Sig {
    glm::vec4 albedo, emission;
    glm::vec3 uv_s, uv_o;
    float energy, cut;
    const void* tex;
    int prio;
    uint8_t flags[12];
  } g;
  std::memset(&g, 0, sizeof g);
  g.albedo = m.albedo_color;
  g.emission = m.emission_enabled ? m.emission : glm::vec4(0);
  g.uv_s = m.uv1_scale;
  g.uv_o = m.uv1_offset;
  g.energy = m.emission_enabled ? m.emission_energy : 0.0f;
  g.cut = m.alpha_scissor_threshold;
  g.tex = m.albedo_texture.get();
  g.prio = m.render_priority;
  g.flags[0] = m.vertex_color_use_as_albedo;
  g.flags[1] = m.emission_enabled;
  g.flags[2] = m.unshaded;
  g.flags[3] = (uint8_t)m.transparency;
  g.flags[4] = (uint8_t)m.billboard;
  g.flags[5] = m.billboard_keep_scale;
  g.flags[6] = m.no_depth_test;
  g.flags[7] = (uint8_t)m.cull_mode;
  g.flags[8] = m.cast_shadow;
  g.flags[9] = m.no_toon;
  return fnv(&g, sizeof g);
}

struct GpuTex {
  GLuint id = 0;
  int w = 0, h = 0;
  Texture2D::Format format = Texture2D::Format::RGBA8;
  bool storage = false;  // all levels allocated at once (glTexStorage2D): sizes are fixed
  bool halved = false;   // sent from its second level (a half-size scene at the low tier)
  ~GpuTex() {
    if (id && gl::context_alive()) glDeleteTextures(1, &id);
  }
};

// What a ShaderMaterial without a program of ours draws as.
struct MatFallback {
  uint64_t version = 0;
  std::shared_ptr<StandardMaterial> std;
};

struct Inst {
  glm::mat4 m;
  glm::vec4 color;
  glm::vec4 flash;
  glm::vec4 extra;
  glm::vec4 pose;
};
static_assert(sizeof(Inst) == 128, "instance layout");

// Where a skinned instance's bones come from: this frame's matrices from bone `extra.x`, or baked frames.
struct BoneRef {
  BoneRef(float base = 0.0f) : extra(base, 0.0f, 0.0f, 0.0f) {}
  glm::vec4 extra;
  glm::vec4 pose{0.0f};
};

struct Key {
  const GpuSurface* sg;
  const StandardMaterial* mat;
  uint32_t variant;
  bool operator==(const Key& o) const { return sg == o.sg && mat == o.mat && variant == o.variant; }
  bool operator<(const Key& o) const {
    if (variant != o.variant) return variant < o.variant;
    if (mat != o.mat) return mat < o.mat;
    return sg < o.sg;
  }
};

struct Item {
  Key key;
  uint32_t inst;  // index into the frame's instance list
  float depth;    // view-space distance (larger = farther)
  int prio;
  glm::vec4 rect;  // screen bounds in NDC (x0, y0, x1, y1), for merging overlays
};

struct Draw {
  Key key;
  uint32_t first = 0, count = 0;  // range in the upload order
};

struct Cam {
  glm::mat4 view{1.0f}, proj{1.0f}, vp{1.0f};
  glm::vec3 pos{0.0f}, right{1, 0, 0}, up{0, 1, 0}, back{0, 0, 1};
  float range = 199.0f;
  bool ortho = true;
};

// CPU time of the calling thread, in milliseconds.
double thread_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

bool rects_overlap(const glm::vec4& a, const glm::vec4& b) { return a.x < b.z && b.x < a.z && a.y < b.w && b.y < a.w; }

}  // namespace

struct Renderer::Impl {
  Renderer::Stage stage;
  // Buffers of the frame.
  GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
  GLuint depth_fbo = 0, depth_tex = 0;
  GLuint final_fbo = 0, final_tex = 0;
  GLuint finalz_fbo = 0;  // the final colour with the resolved depth, for the passes after the edge lines
  // With a render scale under 1 the scene draws smaller into final_tex and is stretched into this full-size image,
  // where the interface then draws sharp.
  GLuint out_fbo = 0, out_tex = 0;
  glm::ivec2 out_size{0};
  // Time spent inside the driver's drawing calls this frame (a software driver shades vertices in them).
  double driver_ms = 0.0;
  bool timing = false;  // FrameStats::submit_ms wanted this frame
  // The cheap tier's shadows: figures put a soft blob on the ground instead of a second skinned pass, and shapes
  // with a coarse copy cast through it.
  bool skinned_casts = true, figure_blobs = false, coarse_casters = false;
  bool coarse_figures = false;  // skinned meshes uploaded from now on get a coarse copy
  float figure_lod_pixels = 0.0f;
  std::vector<const void*> blob_owners;  // skeletons that have their blob this frame
  GLuint shadow_fbo = 0, shadow_tex = 0;
  GLuint static_fbo = 0, static_tex = 0;
  bool static_valid = false;
  // The scenery casters' shapes in one buffer, remade when a shape is missing: a redraw of the map is one call.
  // The figures' shapes likewise (their shadows are drawn every frame on the full tier).
  StillCasters still{false}, figures{true};
  bool merge_still = true;
  std::vector<const GpuSurface*> merge_shapes;
  std::vector<Draw> moving_rest;
  bool cast_merged(StillCasters& buf, std::initializer_list<const std::vector<Draw>*> pool,
                   const std::vector<Draw>& list, int skinned);
  void cast_moving(const std::vector<Draw>& list);
  bool draw_casts(StillCasters& buf, int skinned);
  int samples = 0, want_samples = -1;
  glm::ivec2 size{0};
  int shadow_size = 0;

  GLuint inst_vbo = 0;
  size_t inst_cap = 0;
  GLuint bone_buf = 0, bone_tex = 0;
  size_t bone_cap = 0;
  // Baked clip frames of every figure model drawn so far, on unit 3; never change once uploaded.
  GLuint pose_buf = 0, pose_tex = 0;
  size_t pose_cap = 0, pose_used = 0;  // joints
  GLint pose_max = 0;                  // texels a buffer texture may hold
  // Clips go in as they are first drawn (a battle plays a few of each model's clips), one after another.
  struct PoseSlot {
    std::vector<int64_t> at;  // per clip: joint index of its frame 0 in the buffer, or -1 while not sent
  };
  std::unordered_map<const PoseBake*, PoseSlot> pose_at;
  std::vector<const PoseBake*> pose_list;
  GLuint empty_vao = 0;
  GLuint corner_vbo = 0;
  GLuint blob_vao = 0, blob_vbo = 0;
  GLuint part_vao = 0, part_vbo = 0;
  GLuint ui_vao = 0, ui_vbo = 0;
  GLuint white_tex = 0;

  std::unordered_map<uint32_t, std::unique_ptr<gl::Program>> mesh_progs;
  gl::Program depth_prog[2];
  gl::Program depth_cut_prog[2];  // plain and skinned, discarding where the texture's alpha is under the cut
  gl::Program sky_prog, edge_prog, blob_prog, part_prog, ui_prog, present_prog;
  std::shared_ptr<StandardMaterial> default_mat = std::make_shared<StandardMaterial>();

  // Per-frame lists.
  std::vector<Inst> insts;
  std::vector<glm::mat4> bones;
  std::vector<Item> opaque, transparent, overlay;
  std::vector<std::pair<const GpuSurface*, uint32_t>> casters;  // (surface, skinned) sorted by surface
  std::vector<uint32_t> caster_skinned;  // 0 plain, 1 skinned, 2 scenery, 3 skinned and two-sided
  // Scenery casters by shape and place: what the cached map holds, and this frame's. Scenery that only joined
  // is drawn into the map as it is; anything gone or moved redraws it.
  std::vector<uint64_t> caster_key;                    // with casters; 0 for what is not scenery
  std::vector<uint64_t> static_keys, static_keys_now;  // sorted, no repeats
  glm::mat4 static_light{0.0f};
  // Casters whose texture's alpha cuts holes in their shadow (leaves, fences): drawn with their material.
  struct CutCaster {
    const GpuSurface* sg;
    const StandardMaterial* mat;
    uint32_t inst;
    bool skinned;
  };
  std::vector<CutCaster> cut_casters;
  std::vector<glm::vec4> blobs;  // x, y, z, radius
  std::vector<float> blob_op;
  struct PartGpu {
    glm::vec4 ps, color, misc;
  };
  std::vector<PartGpu> parts;
  std::vector<std::pair<float, uint32_t>> part_order;
  std::vector<Inst> upload;
  std::vector<const StandardMaterial*> mats_tmp;
  std::unordered_map<uint64_t, std::weak_ptr<SharedGeom>> geom_cache;
  std::unordered_map<uint64_t, const StandardMaterial*> canon_mats;
  struct Stability {
    uint64_t hash = 0;
    uint32_t frames = 0;
    uint64_t seen = 0;
  };
  // By node id, open-addressed: a map of nodes cost a cache miss or two per mesh and frame.
  struct StabilityTable {
    struct Slot {
      uint64_t id = ~0ull;  // ~0: empty
      Stability st;
    };
    std::vector<Slot> slots = std::vector<Slot>(1024);
    size_t used = 0;
    int bits = 10;
    size_t home(uint64_t id) const { return (size_t)((id * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }
    Stability& operator[](uint64_t id) {
      if ((used + 1) * 2 > slots.size()) rebuild(bits + 1, 0);
      const size_t mask = slots.size() - 1;
      for (size_t i = home(id);; i = (i + 1) & mask) {
        if (slots[i].id == id) return slots[i].st;
        if (slots[i].id == ~0ull) {
          slots[i].id = id;
          used++;
          return slots[i].st;
        }
      }
    }
    // Keeps the entries seen at or after `since` (all with 0), in a table of 2^b slots.
    void rebuild(int b, uint64_t since) {
      std::vector<Slot> old;
      old.swap(slots);
      bits = b;
      slots.assign(size_t(1) << bits, Slot{});
      used = 0;
      for (const Slot& e : old)
        if (e.id != ~0ull && e.st.seen >= since) (*this)[e.id] = e.st;
    }
  };
  StabilityTable stability;
  uint64_t frame_no = 0;
  std::vector<uint64_t> hash_tmp;
  Canvas2D canvas;
  Cam cam;
  float toon = 2.5f;
  bool shadows_on = false;
  bool soft_shadows = true;
  bool cpu_mipmaps = false;  // a software driver compiles shaders for glGenerateMipmap on first use
  // A frame that compiled a program or sent a big picture leaves megabytes free in the C heap (the compiler's
  // scratch, a dropped CPU copy) that would stay resident for the rest of the run: handed back once it ends.
  bool trim_due = false, compiled = false;
  size_t halve_px = 0;       // pixels of a half-size scene at the low tier, else 0
  bool copy_image = false;   // glCopyImageSubData is there (4.3 or ARB_copy_image)
  // Instanced draws start at an instance (4.2 or ARB_base_instance): a surface's VAO points at the instance
  // buffer once instead of nine calls before every draw.
  bool base_instance = false;
  uint64_t inst_owner = 0;   // this renderer's instance buffer, told apart from other renderers' and earlier ones
  bool tex_storage = false;  // glTexStorage2D is there (4.2 or ARB_texture_storage)
  int still_frames = 60;
  int max_size = 0;
  bool warned_size = false;
  glm::mat4 light_vp{1.0f};
  FrameStats* stats = nullptr;

  gl::Program* mesh_prog(uint32_t v) {
    auto it = mesh_progs.find(v);
    if (it != mesh_progs.end()) return it->second.get();
    auto p = std::make_unique<gl::Program>();
    if (!p->build("mesh", shaders::MESH_VS, shaders::MESH_FS, defines_for(v)))
      return mesh_progs.emplace(v, nullptr).first->second.get();
    p->use();
    p->set("u_tex", 0);
    p->set("u_shadow", 1);
    p->set("u_bones", 2);
    p->set("u_poses", 3);
    trim_due = compiled = true;
    return mesh_progs.emplace(v, std::move(p)).first->second.get();
  }

  // Joint index of a baked clip's frame 0 in the pose buffer, sent on first use; -1 when it does not fit.
  int64_t pose_offset(const PoseBake* pb, int clip) {
    PoseSlot& slot = pose_at[pb];
    if (slot.at.empty()) {
      slot.at.assign(pb->clips.size(), -1);
      pose_list.push_back(pb);
    }
    if (slot.at[clip] >= 0) return slot.at[clip];
    const size_t J = sizeof(PoseBake::Joint);
    const std::vector<PoseBake::Joint>& data = pb->clips[clip].data;
    size_t need = pose_used + data.size();
    if (!pose_max) glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &pose_max);
    if (need * 4 > (size_t)std::max(pose_max, 0) || need >= (1u << 24)) return -1;
    glBindBuffer(GL_TEXTURE_BUFFER, pose_buf);
    if (need > pose_cap) {
      // Grown rarely (a model's first clips): every clip sent so far again into the larger buffer, at its place.
      pose_cap = std::min(std::max(need, pose_cap + pose_cap / 2), (size_t)pose_max / 4);
      trim_due = true;
      glBufferData(GL_TEXTURE_BUFFER, pose_cap * J, nullptr, GL_STATIC_DRAW);
      for (const PoseBake* b : pose_list) {
        const PoseSlot& ps = pose_at[b];
        for (size_t c = 0; c < b->clips.size(); c++)
          if (ps.at[c] >= 0)
            glBufferSubData(GL_TEXTURE_BUFFER, ps.at[c] * J, b->clips[c].data.size() * J, b->clips[c].data.data());
      }
      glActiveTexture(GL_TEXTURE3);
      glBindTexture(GL_TEXTURE_BUFFER, pose_tex);
      glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, pose_buf);
      glActiveTexture(GL_TEXTURE0);
    }
    glBufferSubData(GL_TEXTURE_BUFFER, pose_used * J, data.size() * J, data.data());
    slot.at[clip] = (int64_t)pose_used;
    pose_used = need;
    return slot.at[clip];
  }

  // A figure posed from its model's baked frames: only its clip and time go to the GPU.
  bool baked_pose(const MeshInstance3D& mi, BoneRef* out) {
    if (!PoseBake::enabled()) return false;
    const PoseBake* pb = PoseBake::for_mesh(mi);
    if (!pb) return false;
    const AnimationPlayer::PoseState* ps = mi.skeleton->driver()->pose_on_demand();
    // Mid-fade, the CPU blends bone by bone.
    if (!ps || ps->clip >= (int)pb->clips.size() || (ps->from >= 0 && ps->weight < 1.0f)) return false;
    if (!pb->ready(ps->clip)) return false;
    int64_t off = pose_offset(pb, ps->clip);
    if (off < 0) return false;
    uint32_t a = 0;
    float f = 0.0f;
    pb->locate(ps->clip, ps->t, &a, &f);
    float o = (float)(off + (a - pb->clips[ps->clip].first));
    out->extra = glm::vec4(o, o + pb->joints, 0.0f, 0.0f);
    out->pose = glm::vec4(f, 0.0f, 0.0f, 1.0f);
    return true;
  }

  // Single-sampled, the scene draws straight into the final image and its depth texture (no resolve).
  void make_targets(glm::ivec2 s, int want) {
    if (s == size && final_fbo && want == want_samples) return;
    free_targets();
    size = s;
    want_samples = want;
    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    samples = std::min(want, (int)max_samples);
    if (samples < 2) samples = 0;
    for (int attempt = 0; attempt < 2 && samples > 0; attempt++) {
      glGenFramebuffers(1, &msaa_fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
      glGenRenderbuffers(1, &msaa_color);
      glBindRenderbuffer(GL_RENDERBUFFER, msaa_color);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, s.x, s.y);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
      glGenRenderbuffers(1, &msaa_depth);
      glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, s.x, s.y);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) break;
      // No multisampling here: fall back to one sample.
      glDeleteFramebuffers(1, &msaa_fbo);
      glDeleteRenderbuffers(1, &msaa_color);
      glDeleteRenderbuffers(1, &msaa_depth);
      msaa_fbo = 0;
      samples = 0;
    }
    target_tex(depth_tex, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, s, GL_NEAREST);
    glGenFramebuffers(1, &depth_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, depth_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    target_tex(final_tex, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, s, GL_LINEAR);
    glGenFramebuffers(1, &final_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, final_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, final_tex, 0);
    glGenFramebuffers(1, &finalz_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, finalz_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, final_tex, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // A render target's texture: no mip levels, clamped at the edges.
  static void target_tex(GLuint& t, GLenum ifmt, GLenum fmt, GLenum type, glm::ivec2 sz, GLenum filter) {
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, ifmt, sz.x, sz.y, 0, fmt, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  void make_out(glm::ivec2 s) {
    if (s == out_size && out_fbo) return;
    free_out();
    out_size = s;
    target_tex(out_tex, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, s, GL_LINEAR);
    glGenFramebuffers(1, &out_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, out_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out_tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void free_out() {
    if (!out_fbo) return;
    glDeleteFramebuffers(1, &out_fbo);
    glDeleteTextures(1, &out_tex);
    out_fbo = out_tex = 0;
    out_size = glm::ivec2(0);
  }

  // The picture as shown: the full-size image when the scene was scaled, else the final image.
  GLuint image_fbo() const { return out_fbo ? out_fbo : final_fbo; }
  GLuint image_tex() const { return out_fbo ? out_tex : final_tex; }

  void free_targets() {
    if (!final_fbo) return;
    if (msaa_fbo) {
      glDeleteFramebuffers(1, &msaa_fbo);
      glDeleteRenderbuffers(1, &msaa_color);
      glDeleteRenderbuffers(1, &msaa_depth);
    }
    glDeleteFramebuffers(1, &depth_fbo);
    glDeleteTextures(1, &depth_tex);
    glDeleteFramebuffers(1, &final_fbo);
    glDeleteFramebuffers(1, &finalz_fbo);
    glDeleteTextures(1, &final_tex);
    msaa_fbo = final_fbo = 0;
    size = glm::ivec2(0);
  }

  void make_shadow(int sz) {
    if (sz == shadow_size && shadow_fbo) return;
    if (shadow_fbo) {
      glDeleteFramebuffers(1, &shadow_fbo);
      glDeleteTextures(1, &shadow_tex);
    }
    shadow_size = sz;
    free_static_shadow();
    glGenTextures(1, &shadow_tex);
    glBindTexture(GL_TEXTURE_2D, shadow_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, sz, sz, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadow_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void make_static_shadow() {
    if (static_fbo) return;
    glGenTextures(1, &static_tex);
    glBindTexture(GL_TEXTURE_2D, static_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size, shadow_size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &static_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, static_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, static_tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }

  void free_static_shadow() {
    if (!static_fbo) return;
    glDeleteFramebuffers(1, &static_fbo);
    glDeleteTextures(1, &static_tex);
    static_fbo = 0;
    static_valid = false;
  }

  GpuMesh* gpu_mesh(const Mesh& mesh) {
    if (mesh.gpu && mesh.gpu_version == mesh.version) return static_cast<GpuMesh*>(mesh.gpu.get());
    InDriver in(*this);  // vertex data to the driver (rare: once per new mesh)
    auto g = std::make_shared<GpuMesh>();
    // A figure's coarse copies are made once over all its parts (the error measured against the whole figure),
    // then serve both the merged draw and the part-by-part one.
    FigureLevels fig = coarse_figures ? figure_levels_now(mesh) : FigureLevels{};
    for (size_t si = 0; si < mesh.surfaces.size(); si++) {
      const Surface& s = mesh.surfaces[si];
      size_t n = s.positions.size();
      bool skinned = s.skinned() && s.weights.size() == n;
      bool colors = s.colors.size() == n && n > 0;
      std::vector<float> v(n * 20);
      for (size_t i = 0; i < n; i++) {
        float* o = &v[i * 20];
        const glm::vec3& p = s.positions[i];
        glm::vec3 nn = s.normals.size() == n ? s.normals[i] : glm::vec3(0, 1, 0);
        glm::vec2 uv = s.uvs.size() == n ? s.uvs[i] : glm::vec2(0);
        glm::vec4 c = colors ? s.colors[i] : glm::vec4(1);
        glm::vec4 j = skinned ? glm::vec4(s.joints[i]) : glm::vec4(0);
        glm::vec4 w = skinned ? s.weights[i] : glm::vec4(0);
        float vals[20] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, c.r, c.g,
                          c.b, c.a, j.x, j.y,  j.z,  j.w,  w.x,  w.y,  w.z, w.w};
        std::memcpy(o, vals, sizeof vals);
      }
      uint64_t flags[4] = {n, s.indices.size(), (uint64_t)s.primitive, (uint64_t)(skinned * 2 + colors)};
      uint64_t h = fnv(flags, sizeof flags);
      h = fnv(v.data(), v.size() * sizeof(float), h);
      h = fnv(s.indices.data(), s.indices.size() * 4, h);
      auto it = geom_cache.find(h);
      std::shared_ptr<SharedGeom> sg = it != geom_cache.end() ? it->second.lock() : nullptr;
      if (!sg) {
        sg = std::make_shared<SharedGeom>();
        GpuSurface& gs = sg->gs;
        gs.aabb = s.aabb;
        gs.lines = s.primitive == Surface::Primitive::LINES;
        gs.skinned = skinned;
        gs.has_colors = colors;
        glGenVertexArrays(1, &gs.vao);
        glBindVertexArray(gs.vao);
        glGenBuffers(1, &gs.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, gs.vbo);
        glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(float), v.data(), GL_STATIC_DRAW);
        vertex_layout();
        if (!s.indices.empty()) {
          // An index past the vertices would read outside the buffer on the GPU: clamp it.
          const std::vector<uint32_t>* idx = &s.indices;
          std::vector<uint32_t> fixed;
          if (*std::max_element(s.indices.begin(), s.indices.end()) >= n) {
            fixed = s.indices;
            for (auto& i : fixed) i = n ? std::min<uint32_t>(i, (uint32_t)n - 1) : 0;
            idx = &fixed;
          }
          glGenBuffers(1, &gs.ibo);
          glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gs.ibo);
          glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx->size() * 4, idx->data(), GL_STATIC_DRAW);
          gs.indexed = true;
          gs.count = (GLsizei)s.indices.size();
        } else {
          gs.count = (GLsizei)n;
        }
        gs.triangles = gs.lines ? 0 : gs.count / 3;
        gs.shadow_proxy = &gs;
        std::vector<float> lv;
        std::vector<uint32_t> li;
        if (!gs.lines && !skinned && gs.triangles >= lod_min_triangles &&
            cluster_lod(v, s.indices, s.aabb, 5, lv, li)) {
          sg->lod = std::make_unique<SharedGeom>();
          GpuSurface& ls = sg->lod->gs;
          ls.aabb = s.aabb;
          ls.has_colors = colors;
          glGenBuffers(1, &ls.vbo);
          glBindBuffer(GL_ARRAY_BUFFER, ls.vbo);
          glBufferData(GL_ARRAY_BUFFER, lv.size() * sizeof(float), lv.data(), GL_STATIC_DRAW);
          index_over(ls, ls.vbo, li);
          ls.shadow_proxy = &gs;
          gs.lod = &ls;
        } else if (!gs.lines && skinned && fig.base.size() == mesh.surfaces.size() && fig.base[si] != UINT32_MAX) {
          // Same vertices, fewer triangles: each copy owns only its index buffer (vbo 0), the finer one points
          // at the coarser; the figure's size picks the copy.
          SharedGeom* at = sg.get();
          for (int k = 0; k < 2 && !fig.levels[k].empty(); k++) {
            std::vector<uint32_t> level;
            const uint32_t b = fig.base[si], e = b + (uint32_t)n;
            for (size_t t = 0; t + 2 < fig.levels[k].size(); t += 3)
              if (fig.levels[k][t] >= b && fig.levels[k][t] < e)
                for (int c = 0; c < 3; c++) level.push_back(fig.levels[k][t + c] - b);
            if (level.empty() || (GLsizei)level.size() >= at->gs.count) break;
            at->lod = std::make_unique<SharedGeom>();
            GpuSurface& ls = at->lod->gs;
            ls.aabb = s.aabb;
            ls.has_colors = colors;
            ls.skinned = true;
            index_over(ls, gs.vbo, level);
            ls.shadow_proxy = &ls;
            ls.lod_radius = fig.radius;
            at->gs.lod = &ls;
            at = at->lod.get();
          }
        }
        glBindVertexArray(0);
        if (geom_cache.size() > 4096)
          for (auto e = geom_cache.begin(); e != geom_cache.end();)
            e = e->second.expired() ? geom_cache.erase(e) : std::next(e);
        geom_cache[h] = sg;
      }
      g->geoms.push_back(sg);
      g->surfaces.push_back(&sg->gs);
    }
    build_merged(mesh, *g, fig);
    mesh.gpu = g;
    memo_gen++;  // the old copy's palette materials are gone
    mesh.gpu_version = mesh.version;
    return g.get();
  }

  static void vertex_layout() {
    const int stride = 20 * sizeof(float);
    const int comps[6] = {3, 3, 2, 4, 4, 4};
    const int offs[6] = {0, 3, 6, 8, 12, 16};
    for (int a = 0; a < 6; a++) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, comps[a], GL_FLOAT, GL_FALSE, stride, (void*)(intptr_t)(offs[a] * sizeof(float)));
    }
    for (int a = 6; a <= 13; a++) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
  }

  // A palette's surface: the merged mesh's vertices and indices with the palette's colours in place of attribute 3.
  static void palette_vao(GpuSurface& gs, GLuint vbo, GLuint color_vbo, GLuint ibo) {
    glGenVertexArrays(1, &gs.vao);
    glBindVertexArray(gs.vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    vertex_layout();
    glBindBuffer(GL_ARRAY_BUFFER, color_vbo);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBindVertexArray(0);
  }

  // A surface drawn from `vbo`'s vertices through an index buffer of its own.
  static void index_over(GpuSurface& ls, GLuint vbo, const std::vector<uint32_t>& idx) {
    glGenVertexArrays(1, &ls.vao);
    glBindVertexArray(ls.vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    vertex_layout();
    glGenBuffers(1, &ls.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ls.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * 4, idx.data(), GL_STATIC_DRAW);
    ls.indexed = true;
    ls.count = (GLsizei)idx.size();
    ls.triangles = ls.count / 3;
  }

  void build_merged(const Mesh& mesh, GpuMesh& g, const FigureLevels& fig) {
    Merged& m = g.merged;
    int tri_surfaces = 0;
    bool any_skinned = false, any_plain = false;
    for (const auto& s : mesh.surfaces) {
      if (s.primitive != Surface::Primitive::TRIANGLES || s.positions.empty()) continue;
      tri_surfaces++;
      (s.skinned() && s.weights.size() == s.positions.size() ? any_skinned : any_plain) = true;
    }
    if (tri_surfaces < 2 || (any_skinned && any_plain)) return;
    std::vector<float> v;
    std::vector<uint32_t> idx;
    for (int si = 0; si < (int)mesh.surfaces.size(); si++) {
      const Surface& s = mesh.surfaces[si];
      if (s.primitive != Surface::Primitive::TRIANGLES || s.positions.empty()) continue;
      size_t n = s.positions.size();
      uint32_t base = (uint32_t)(v.size() / 20);
      m.members.push_back(si);
      m.vstart.push_back(base);
      m.vcount.push_back((uint32_t)n);
      bool sk = any_skinned;
      for (size_t i = 0; i < n; i++) {
        glm::vec3 nn = s.normals.size() == n ? s.normals[i] : glm::vec3(0, 1, 0);
        glm::vec2 uv = s.uvs.size() == n ? s.uvs[i] : glm::vec2(0);
        glm::vec4 c = s.colors.size() == n ? s.colors[i] : glm::vec4(1);
        glm::vec4 j = sk ? glm::vec4(s.joints[i]) : glm::vec4(0);
        glm::vec4 w = sk ? s.weights[i] : glm::vec4(0);
        const glm::vec3& p = s.positions[i];
        v.insert(v.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, c.r, c.g,
                           c.b, c.a, j.x, j.y,  j.z,  j.w,  w.x,  w.y,  w.z, w.w});
        m.vcolors.push_back(c);
      }
      if (s.indices.empty())
        for (uint32_t i = 0; i < n; i++) idx.push_back(base + i);
      else
        for (uint32_t i : s.indices) idx.push_back(base + std::min<uint32_t>(i, (uint32_t)n - 1));
      m.aabb.merge(s.aabb);
    }
    m.skinned = any_skinned;
    m.count = (GLsizei)idx.size();
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(float), v.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * 4, idx.data(), GL_STATIC_DRAW);
    for (int k = 0; k < 2 && any_skinned && !fig.levels[k].empty(); k++) {
      glGenBuffers(1, &m.coarse_ibo[k]);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.coarse_ibo[k]);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, fig.levels[k].size() * 4, fig.levels[k].data(), GL_STATIC_DRAW);
      m.coarse_count[k] = (GLsizei)fig.levels[k].size();
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m.possible = true;
  }

  static bool mergeable(const StandardMaterial* a, const StandardMaterial* first) {
    if (a->albedo_texture || a->is_transparent() || a->transparency != StandardMaterial::Transparency::DISABLED ||
        a->billboard != StandardMaterial::Billboard::DISABLED || a->no_depth_test || a->emission_enabled)
      return false;
    return a->unshaded == first->unshaded && a->no_toon == first->no_toon && a->cull_mode == first->cull_mode &&
           a->cast_shadow == first->cast_shadow;
  }

  // The merged surface and material for these active materials (one per member surface), or nullptr when
  // they cannot share one draw.
  const Palette* palette_for(GpuMesh& g, const std::vector<const StandardMaterial*>& mats) {
    Merged& m = g.merged;
    if (!m.possible || mats.size() != m.members.size()) return nullptr;
    const StandardMaterial* first = mats[0];
    for (auto* a : mats)
      if (!mergeable(a, first)) return nullptr;
    hash_tmp.clear();
    for (auto* a : mats) hash_tmp.push_back(hash_of(a));
    for (auto& p : m.palettes)
      if (p->hashes == hash_tmp) return p.get();
    if (m.palettes.size() >= 48) return nullptr;  // churning materials: draw surface by surface instead
    auto p = std::make_unique<Palette>();
    p->hashes = hash_tmp;
    std::vector<glm::vec4> cols(m.vcolors.size());
    for (size_t k = 0; k < m.members.size(); k++) {
      const StandardMaterial* a = mats[k];
      for (uint32_t i = 0; i < m.vcount[k]; i++) {
        uint32_t vi = m.vstart[k] + i;
        cols[vi] = a->albedo_color * (a->vertex_color_use_as_albedo ? m.vcolors[vi] : glm::vec4(1));
      }
    }
    glGenBuffers(1, &p->color_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, p->color_vbo);
    glBufferData(GL_ARRAY_BUFFER, cols.size() * sizeof(glm::vec4), cols.data(), GL_STATIC_DRAW);
    GpuSurface& gs = p->surf;
    palette_vao(gs, m.vbo, p->color_vbo, m.ibo);
    gs.ibo = 0;  // owned by the merged mesh
    gs.count = m.count;
    gs.indexed = true;
    gs.skinned = m.skinned;
    gs.has_colors = true;
    gs.triangles = m.count / 3;
    gs.aabb = m.aabb;
    gs.shadow_proxy = m.palettes.empty() ? &gs : &m.palettes[0]->surf;
    for (int k = 0; k < 2 && m.coarse_ibo[k]; k++) {
      GpuSurface& cs = p->coarse[k];
      palette_vao(cs, m.vbo, p->color_vbo, m.coarse_ibo[k]);
      cs.count = m.coarse_count[k];
      cs.indexed = true;
      cs.skinned = m.skinned;
      cs.has_colors = true;
      cs.triangles = m.coarse_count[k] / 3;
      cs.aabb = m.aabb;
      cs.shadow_proxy = &cs;
      (k == 0 ? gs : p->coarse[0]).lod = &cs;
    }
    p->mat = first->duplicate_standard();
    memo_gen++;
    p->mat->albedo_color = glm::vec4(1.0f);
    p->mat->vertex_color_use_as_albedo = true;
    m.palettes.push_back(std::move(p));
    return m.palettes.back().get();
  }

  GLuint gpu_tex(const Texture2D* t) {
    if (!t || t->width <= 0 || t->height <= 0) return white_tex;
    // Uploaded and unchanged: its pixels may be gone from the CPU (keep_pixels false).
    // Sent halved for a half-size scene: the whole picture again once the scene is drawn larger (if it still can).
    if (t->gpu && t->gpu_version == t->version) {
      auto* up = static_cast<GpuTex*>(t->gpu.get());
      if (!up->halved || halve_px || t->rgba.empty()) return up->id;
    }
    // Let go after an earlier upload: the file is read again.
    if (t->rgba.empty() && !t->source.empty()) const_cast<Texture2D*>(t)->reload();
    if (t->rgba.size() < size_t(t->width) * t->height * (size_t)t->bytes_per_pixel()) return white_tex;
    InDriver in(*this);
    auto g = t->gpu ? std::static_pointer_cast<GpuTex>(t->gpu) : std::make_shared<GpuTex>();
    const bool fresh = !g->id;
    if (fresh) glGenTextures(1, &g->id);
    glBindTexture(GL_TEXTURE_2D, g->id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool r8 = t->format == Texture2D::Format::R8;
    const GLenum fmt = r8 ? GL_RED : GL_RGBA;
    // A picture with four texels or more for every pixel of a half-size scene (the ground) is sampled from its
    // second level down: that level goes up as the first, a quarter of the memory and the same texels.
    const uint8_t* px = t->rgba.data();
    int W = t->width, H = t->height;
    std::vector<uint8_t> halved;
    g->halved = halve_px > 0 && t->mipmaps && !r8 && W >= 2 && H >= 2 && size_t(W) * H >= 4 * halve_px;
    if (g->halved) {
      half_size(px, W, H, halved, W, H);
      px = halved.data();
    }
    // A glyph added to an atlas changes a few rows: send those, not the whole picture again.
    const bool rows_only = !fresh && !t->whole_changed && !t->mipmaps && g->w == W && g->h == H && W == t->width &&
                           g->format == t->format && t->dirty_y0 <= t->dirty_y1 && t->dirty_y0 >= 0 &&
                           t->dirty_y1 < t->height && t->version - t->gpu_version == t->row_changes;
    // Mipmapped pictures get all their levels in one allocation: level by level, a driver may hold the first level
    // twice (alone, then inside the full chain), twelve megabytes for the ground.
    const bool storage = t->mipmaps && tex_storage;
    if (!fresh && (g->storage || storage) &&
        (!storage || !g->storage || g->w != W || g->h != H || g->format != t->format)) {
      glDeleteTextures(1, &g->id);
      glGenTextures(1, &g->id);
      glBindTexture(GL_TEXTURE_2D, g->id);
      g->storage = false;
    }
    if (rows_only) {
      const size_t row = size_t(t->width) * t->bytes_per_pixel();
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, t->dirty_y0, t->width, t->dirty_y1 - t->dirty_y0 + 1, fmt, GL_UNSIGNED_BYTE,
                      t->rgba.data() + row * t->dirty_y0);
    } else if (storage) {
      if (!g->storage) {
        int levels = 1;
        for (int m = std::max(W, H); m > 1; m >>= 1) levels++;
        glTexStorage2D(GL_TEXTURE_2D, levels, r8 ? GL_R8 : GL_RGBA8, W, H);
        g->storage = true;
      }
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, fmt, GL_UNSIGNED_BYTE, px);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, r8 ? GL_R8 : GL_RGBA8, W, H, 0, fmt, GL_UNSIGNED_BYTE, px);
    }
    if (r8) {
      const GLint swz[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
    }
    g->w = W;
    g->h = H;
    g->format = t->format;
    t->whole_changed = false;
    t->dirty_y0 = 1 << 30;
    t->dirty_y1 = -1;
    t->row_changes = 0;
    GLenum wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    GLenum mag = t->filter ? GL_LINEAR : GL_NEAREST;
    GLenum min = t->filter ? (t->mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : GL_NEAREST;
    if (t->mipmaps && cpu_mipmaps && !r8)
      upload_mip_levels(px, W, H, storage);
    else if (t->mipmaps)
      glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    t->gpu = g;
    t->gpu_version = t->version;
    if (!rows_only && t->rgba.size() >= (1u << 20)) trim_due = true;
    if (!t->keep_pixels) std::vector<uint8_t>().swap(const_cast<Texture2D*>(t)->rgba);  // asked for by its owner
    return g->id;
  }

  // MeshInstance3D::get_active_material without copying shared pointers (a figure has a dozen surfaces).
  static const Material* surface_material(const Mesh& mesh, int i) {
    return i >= 0 && i < (int)mesh.surfaces.size() ? mesh.surfaces[i].material.get() : nullptr;
  }
  static const Material* active_material(const MeshInstance3D& mi, int i) {
    if (mi.material_override) return mi.material_override.get();
    if (i >= 0 && i < (int)mi.surface_override.size() && mi.surface_override[i]) return mi.surface_override[i].get();
    return mi.mesh ? surface_material(*mi.mesh, i) : nullptr;
  }

  // mat_hash once per material and frame: nothing edits a material while a frame is built, and figures of one
  // model share theirs. A new generation each frame and whenever a material is made or freed here (its address
  // may come back).
  struct HashMemo {
    const StandardMaterial* mat = nullptr;
    uint64_t gen = 0, hash = 0;
    const StandardMaterial* canon = nullptr;  // the first material of its contents this frame, once asked
  };
  std::vector<HashMemo> hash_memo = std::vector<HashMemo>(1024);
  uint64_t memo_gen = 1;
  uint64_t hash_of(const StandardMaterial* m) {
    size_t at = (size_t)(((uintptr_t)m >> 4) * 0x9E3779B97F4A7C15ull >> 54);  // top 10 bits: 1024 slots
    HashMemo& e = hash_memo[at];
    if (e.mat == m && e.gen == memo_gen) return e.hash;
    e = HashMemo{m, memo_gen, mat_hash(*m), nullptr};
    return e.hash;
  }
  // Materials with the same contents draw as one: the first of them met this frame stands for all.
  const StandardMaterial* canon_of(const StandardMaterial* m) {
    uint64_t h = hash_of(m);
    HashMemo& e = hash_memo[(size_t)(((uintptr_t)m >> 4) * 0x9E3779B97F4A7C15ull >> 54)];
    if (e.mat == m && e.gen == memo_gen && e.canon) return e.canon;
    const StandardMaterial* c = canon_mats.try_emplace(h, m).first->second;
    if (e.mat == m && e.gen == memo_gen) e.canon = c;
    return c;
  }

  const StandardMaterial* std_mat(const Material* m) {
    if (!m) return default_mat.get();
    if (typeid(*m) == typeid(StandardMaterial)) return static_cast<const StandardMaterial*>(m);  // no cast search
    if (auto* s = dynamic_cast<const StandardMaterial*>(m)) return s;
    if (auto* sh = dynamic_cast<const ShaderMaterial*>(m)) {
      auto fb = sh->gpu ? std::static_pointer_cast<MatFallback>(sh->gpu) : nullptr;
      if (!fb || fb->version != sh->version) {
        memo_gen++;
        fb = std::make_shared<MatFallback>();
        fb->version = sh->version;
        fb->std = std::make_shared<StandardMaterial>();
        auto it = sh->params.find("albedo");
        if (it != sh->params.end()) fb->std->albedo_color = it->second;
        auto tt = sh->textures.find("albedo");
        if (tt == sh->textures.end()) tt = sh->textures.begin();
        if (tt != sh->textures.end()) fb->std->albedo_texture = tt->second;
        sh->gpu = fb;
      }
      return fb->std.get();
    }
    return default_mat.get();
  }

  uint32_t variant_for(const StandardMaterial* m, const GpuSurface& gs, bool skinned, bool no_toon) const {
    uint32_t v = 0;
    if (skinned && gs.skinned) v |= V_SKINNED;
    if (m->billboard == StandardMaterial::Billboard::ENABLED) v |= V_BILLBOARD;
    if (m->billboard == StandardMaterial::Billboard::FIXED_Y) v |= V_BILLBOARD_Y;
    if (v & (V_BILLBOARD | V_BILLBOARD_Y)) v &= ~V_SKINNED;
    if (m->albedo_texture) v |= V_TEXTURE;
    if (m->vertex_color_use_as_albedo && gs.has_colors) v |= V_VCOLOR;
    if (m->transparency == StandardMaterial::Transparency::ALPHA_SCISSOR) v |= V_ALPHA_CUT;
    if (m->unshaded) {
      v |= V_UNSHADED;
    } else {
      if (toon > 0.5f && !no_toon && !m->no_toon) v |= V_TOON;
      if (shadows_on) v |= soft_shadows ? V_SHADOWS : (V_SHADOWS | V_ONE_TAP);
    }
    return v;
  }

  // Whether a sphere touches the box an orthographic view-projection maps to -1..1 (perspective: always). The
  // view-projection's row lengths are found once a frame.
  struct BoxTest {
    glm::mat4 vp{1.0f};
    glm::vec3 len{1.0f};
    bool perspective = false;
    void set(const glm::mat4& m) {
      vp = m;
      perspective = std::abs(m[0][3]) + std::abs(m[1][3]) + std::abs(m[2][3]) > 1e-6f;
      for (int i = 0; i < 3; i++) len[i] = std::sqrt(m[0][i] * m[0][i] + m[1][i] * m[1][i] + m[2][i] * m[2][i]);
    }
    bool touches(const glm::vec3& c, float r) const {
      if (perspective) return true;
      glm::vec4 p = vp * glm::vec4(c, 1.0f);
      for (int i = 0; i < 3; i++) {
        float k = len[i] * r;
        if (p[i] < -1.0f - k || p[i] > 1.0f + k) return false;
      }
      return true;
    }
  };
  BoxTest view_box, sun_box;

  glm::vec4 screen_rect(const glm::mat4& world, const Aabb& box) const {
    glm::vec3 c = box.empty ? glm::vec3(0) : box.center();
    float r = box.empty ? 0.5f : glm::length(box.size) * 0.5f;
    float s = std::max(
        {glm::length(glm::vec3(world[0])), glm::length(glm::vec3(world[1])), glm::length(glm::vec3(world[2]))});
    glm::vec4 p = cam.vp * (world * glm::vec4(c, 1.0f));
    glm::vec2 n = glm::vec2(p) / std::max(std::abs(p.w), 1e-6f);
    float rx = r * s * std::abs(cam.proj[0][0]), ry = r * s * std::abs(cam.proj[1][1]);
    return {n.x - rx, n.y - ry, n.x + rx, n.y + ry};
  }

  void add_surface_item(const GpuSurface& gs, const StandardMaterial* m, const glm::mat4& world, const glm::vec4& color,
                        const glm::vec4& flash, const BoneRef& bone_base, bool skinned, bool no_toon, bool node_casts,
                        bool stays = false) {
    if (gs.lines || gs.count == 0) return;
    // Bounding sphere in the world: outside the view and outside the sun's box, nothing to draw.
    glm::vec3 wc(world[3]);
    float wr = 0.0f, s2 = 0.0f;
    if (!gs.aabb.empty) {
      s2 = std::max({glm::dot(glm::vec3(world[0]), glm::vec3(world[0])),
                     glm::dot(glm::vec3(world[1]), glm::vec3(world[1])),
                     glm::dot(glm::vec3(world[2]), glm::vec3(world[2]))});
      wc = glm::vec3(world * glm::vec4(gs.aabb.center(), 1.0f));
      wr = glm::length(gs.aabb.size) * 0.5f * std::sqrt(s2) * (skinned ? 1.6f : 1.0f) + 0.05f;
    }
    bool billboard_mat = m->billboard != StandardMaterial::Billboard::DISABLED;
    bool seen = billboard_mat || view_box.touches(wc, wr);
    bool in_sun = shadows_on && sun_box.touches(wc, wr);
    if (!seen && !in_sun) return;
    // Materials with the same contents draw as one.
    m = canon_of(m);
    uint32_t v = variant_for(m, gs, skinned, no_toon);
    uint32_t idx = (uint32_t)insts.size();
    insts.push_back(Inst{world, color, flash, bone_base.extra, bone_base.pose});
    const GpuSurface* view_gs = &gs;
    // Opaque only: through a see-through shell the coarse facets would show. A figure's copy keeps its UVs.
    const bool fig = (v & V_SKINNED) != 0;
    // A figure's copy goes by the whole figure's bounds as they are (not padded for its poses like the culling).
    float r_lod = wr;
    if (fig && gs.lod)
      r_lod = (gs.lod->lod_radius > 0.0f ? gs.lod->lod_radius : glm::length(gs.aabb.size) * 0.5f) * std::sqrt(s2);
    const float px = r_lod * std::abs(cam.proj[1][1]) * 0.5f * (float)size.y;
    if (gs.lod && !(v & (V_BILLBOARD | V_BILLBOARD_Y)) && !(!fig && (v & V_TEXTURE)) && cam.ortho &&
        !m->no_depth_test && !m->is_transparent() && color.a >= 1.0f &&
        px < (fig ? (coarse_figures ? figure_lod_pixels : 0.0f) : lod_pixels)) {
      view_gs = gs.lod;
      // A figure a few pixels tall: its coarser copy.
      if (fig && view_gs->lod && px < figure_lod_pixels * 0.25f) view_gs = view_gs->lod;
    }
    Item it{Key{view_gs, m, v}, idx, 0.0f, m->render_priority, glm::vec4(0)};
    bool overlay_mat = m->no_depth_test;
    bool transp = m->is_transparent() || color.a < 1.0f;
    bool billboard = (v & (V_BILLBOARD | V_BILLBOARD_Y)) != 0;
    bool casts = in_sun && node_casts && m->cast_shadow && !billboard;
    // A textured cut-out, or a textured see-through surface, shadows only where its picture is solid enough.
    bool cut = m->albedo_texture && !overlay_mat &&
               (m->transparency == StandardMaterial::Transparency::ALPHA_SCISSOR ||
                m->transparency == StandardMaterial::Transparency::ALPHA);
    // A figure fading out (instance alpha below one) casts no shadow, as before.
    if (casts && cut && color.a >= 1.0f) cut_casters.push_back({&gs, m, idx, (v & V_SKINNED) != 0});
    if (overlay_mat || transp) {
      if (!seen) return;
      glm::vec3 c = gs.aabb.empty ? glm::vec3(0) : gs.aabb.center();
      glm::vec3 w = glm::vec3(world * glm::vec4(c, 1.0f));
      it.depth = glm::dot(cam.pos - w, cam.back);
      it.rect = screen_rect(world, gs.aabb);
      (overlay_mat ? overlay : transparent).push_back(it);
      return;
    }
    // Big things (the ground) draw last so that the depth test skips their pixels under everything else; within a
    // draw, near instances go first for the same reason.
    it.prio = wr > 12.0f ? 1 : 0;
    it.depth = glm::dot(cam.pos - wc, cam.back);
    if (seen) opaque.push_back(it);
    // Pebbles, flowers and flags throw shadows nobody sees: leave them out of the shadow map.
    bool tiny = !gs.aabb.empty && glm::dot(gs.aabb.size, gs.aabb.size) * s2 < 0.3f * 0.3f;
    if (casts && !cut && !tiny && (skinned_casts || !(v & V_SKINNED))) {
      const GpuSurface* caster = gs.shadow_proxy ? gs.shadow_proxy : &gs;
      if (coarse_casters && gs.lod) caster = gs.lod;
      casters.push_back({caster, idx});
      bool two_sided = m->cull_mode != StandardMaterial::Cull::BACK;
      caster_skinned.push_back(stays ? 2u : (v & V_SKINNED) ? (two_sided ? 3u : 1u) : 0u);
      uint64_t key = 0;
      if (stays) {
        const void* id = casters.back().first;
        key = fnv(&world, sizeof world, fnv(&id, sizeof id)) | 1u;
      }
      caster_key.push_back(key);
    }
  }

  // What a node is to the renderer, found once per concrete class (a failed dynamic_cast walks the whole class
  // hierarchy, and most nodes of a frame are interface controls that draw nothing here).
  enum class Kind : uint8_t { OTHER, SPATIAL, MESH, MULTI, PARTICLES, BLOB };
  std::unordered_map<const std::type_info*, Kind> kinds;
  const std::type_info* last_type = nullptr;
  Kind last_kind = Kind::OTHER;
  Kind kind_of(Node* n) {
    const std::type_info* t = &typeid(*n);
    if (t == last_type) return last_kind;  // siblings are mostly of one class
    last_type = t;
    auto it = kinds.find(t);
    if (it != kinds.end()) return last_kind = it->second;
    Kind k = dynamic_cast<MeshInstance3D*>(n)        ? Kind::MESH
             : dynamic_cast<MultiMeshInstance3D*>(n) ? Kind::MULTI
             : dynamic_cast<ParticleCloud*>(n)       ? Kind::PARTICLES
             : dynamic_cast<BlobShadow*>(n)          ? Kind::BLOB
             : dynamic_cast<Node3D*>(n)              ? Kind::SPATIAL
                                                     : Kind::OTHER;
    kinds.emplace(t, k);
    return last_kind = k;
  }

  void walk(Node* n, const glm::mat4& parent_world, bool no_toon, const glm::vec4* flash) {
    // Nothing under it draws: interface controls, logic nodes, a figure's bones.
    if (n->drawables() == 0) return;
    glm::mat4 world = parent_world;
    Kind kind = kind_of(n);
    // A plain node with nothing under it draws nothing (markers, pivots, cameras, lights).
    if ((kind == Kind::OTHER || kind == Kind::SPATIAL) && n->children().empty()) return;
    auto* n3 = kind == Kind::OTHER ? nullptr : static_cast<Node3D*>(n);
    if (n3) {
      if (!n3->visible) return;
      world = parent_world * n3->transform();
    }
    if (!n->tags().empty() && n->has_tag("no_toon")) no_toon = true;
    if (!FlashTable::get().empty())
      if (const glm::vec4* f = FlashTable::get().find(n->id())) flash = f;
    static const glm::vec4 no_flash(0.0f);
    const glm::vec4& fl = flash ? *flash : no_flash;

    if (kind == Kind::MESH) {
      auto* mi = static_cast<MeshInstance3D*>(n);
      if (mi->mesh) {
        GpuMesh* g = gpu_mesh(*mi->mesh);
        bool skinned = mi->is_skinned();
        // A mesh that has kept its place for a second counts as scenery (its shadow is cached).
        bool stays = false;
        if (!skinned) {
          Stability& st = stability[n->id()];
          uint64_t h = fnv(&world, sizeof world, (uint64_t)(uintptr_t)mi->mesh.get());
          if (st.hash == h) {
            st.frames++;
          } else {
            st.hash = h;
            st.frames = 0;
          }
          st.seen = frame_no;
          stays = st.frames >= (uint32_t)std::max(still_frames, 1);
        }
        BoneRef base;
        if (skinned && !baked_pose(*mi, &base)) {
          const auto& jm = mi->joint_matrices();
          if (jm.empty()) {
            skinned = false;
          } else {
            base = BoneRef((float)bones.size());
            bones.insert(bones.end(), jm.begin(), jm.end());
          }
        }
        // One blob a figure (its skeleton), under the feet, about as wide as the body.
        if (skinned && figure_blobs && mi->cast_shadow && shadows_on) {
          const void* owner = mi->skeleton.get();
          if (std::find(blob_owners.begin(), blob_owners.end(), owner) == blob_owners.end()) {
            blob_owners.push_back(owner);
            const Aabb box = mi->mesh->get_aabb();
            float sx = glm::length(glm::vec3(world[0]));
            float r = box.empty ? 0.5f : 0.42f * std::max(box.size.x, box.size.z) * sx;
            glm::vec3 p(world[3]);
            blobs.push_back(glm::vec4(p.x, p.y + 0.03f, p.z, std::clamp(r, 0.15f, 2.5f)));
            blob_op.push_back(0.42f);
          }
        }
        const Palette* pal = nullptr;
        if (g->merged.possible && (skinned || !g->merged.skinned)) {
          mats_tmp.clear();
          for (int k : g->merged.members) mats_tmp.push_back(std_mat(active_material(*mi, k)));
          pal = palette_for(*g, mats_tmp);
        }
        if (pal) {
          add_surface_item(pal->surf, pal->mat.get(), world, glm::vec4(1), fl, base, skinned, no_toon, mi->cast_shadow,
                           stays);
        } else {
          for (size_t i = 0; i < g->surfaces.size(); i++)
            add_surface_item(*g->surfaces[i], std_mat(active_material(*mi, (int)i)), world, glm::vec4(1), fl, base,
                             skinned, no_toon, mi->cast_shadow, stays);
        }
      }
    } else if (kind == Kind::MULTI) {
      auto* mm = static_cast<MultiMeshInstance3D*>(n);
      const MultiMesh* m = mm->multimesh.get();
      if (m && m->mesh) {
        GpuMesh* g = gpu_mesh(*m->mesh);
        const Palette* pal = nullptr;
        if (g->merged.possible && !g->merged.skinned) {
          mats_tmp.clear();
          for (int k : g->merged.members)
            mats_tmp.push_back(
                std_mat(mm->material_override ? mm->material_override.get() : surface_material(*m->mesh, k)));
          pal = palette_for(*g, mats_tmp);
        }
        if (pal) {
          for (int i = 0; i < m->instance_count(); i++) {
            glm::vec4 c = (m->use_colors && i < (int)m->colors.size()) ? m->colors[i] : glm::vec4(1);
            add_surface_item(pal->surf, pal->mat.get(), world * m->transforms[i], c, fl, 0.0f, false, no_toon,
                             mm->cast_shadow, true);
          }
        }
        for (size_t s = 0; !pal && s < g->surfaces.size(); s++) {
          MaterialPtr mat = mm->material_override ? mm->material_override : m->mesh->surface_get_material((int)s);
          const StandardMaterial* sm = std_mat(mat.get());
          for (int i = 0; i < m->instance_count(); i++) {
            glm::vec4 c = (m->use_colors && i < (int)m->colors.size()) ? m->colors[i] : glm::vec4(1);
            add_surface_item(*g->surfaces[s], sm, world * m->transforms[i], c, fl, 0.0f, false, no_toon,
                             mm->cast_shadow, true);
          }
        }
      }
    } else if (kind == Kind::PARTICLES) {
      auto* pc = static_cast<ParticleCloud*>(n);
      for (const auto& p : pc->particles) {
        if (p.age >= p.life) continue;
        float t = p.life > 0 ? p.age / p.life : 1.0f;
        float a = p.color.a;
        if (pc->fade_in > 0 && t < pc->fade_in) a *= t / pc->fade_in;
        if (pc->fade_out > 0 && t > 1.0f - pc->fade_out) a *= (1.0f - t) / pc->fade_out;
        float sz = p.size + (p.size_end - p.size) * t;
        if (sz <= 0.0f || a <= 0.003f) continue;
        parts.push_back(
            {glm::vec4(p.pos, sz), glm::vec4(glm::vec3(p.color), a), glm::vec4(p.rot, (float)p.shape, p.glow, 0)});
      }
    } else if (kind == Kind::BLOB) {
      auto* bs = static_cast<BlobShadow*>(n);
      glm::vec3 p(world[3]);
      float sx = glm::length(glm::vec3(world[0]));
      blobs.push_back(glm::vec4(p.x, p.y + 0.03f, p.z, bs->radius * std::max(sx, 0.01f)));
      blob_op.push_back(bs->opacity);
    }
    // The next children are fetched from memory while this one is walked: a software driver's drawing leaves the
    // caches cold, and the walk would otherwise wait on every node it reads.
    const auto& ch = n->children();
    constexpr size_t ahead = 6;
    auto fetch = [](const Node* c) {
      const char* p = reinterpret_cast<const char*>(c);
      for (int o = 0; o < 320; o += 64) __builtin_prefetch(p + o);
    };
    for (size_t i = 0; i < std::min(ahead, ch.size()); i++) fetch(ch[i].get());
    for (size_t i = 0; i < ch.size(); i++) {
      if (i + ahead < ch.size()) fetch(ch[i + ahead].get());
      walk(ch[i].get(), world, no_toon, flash);
    }
  }

  // Binds the per-instance attributes of a surface's VAO to a range of the instance buffer (with base instances
  // the range is given to the draw instead, and the attributes are set once).
  void bind_instances(const GpuSurface& gs, uint32_t first) {
    glBindVertexArray(gs.vao);
    if (base_instance) {
      if (gs.inst_owner == inst_owner) return;
      gs.inst_owner = inst_owner;
      first = 0;
    } else {
      gs.inst_owner = 0;
    }
    glBindBuffer(GL_ARRAY_BUFFER, inst_vbo);
    size_t base = size_t(first) * sizeof(Inst);
    for (int k = 0; k < 4; k++)
      glVertexAttribPointer(6 + k, 4, GL_FLOAT, GL_FALSE, sizeof(Inst), (void*)(base + k * 16));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, sizeof(Inst), (void*)(base + 64));
    glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, sizeof(Inst), (void*)(base + 80));
    glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, sizeof(Inst), (void*)(base + 96));
    glVertexAttribPointer(13, 4, GL_FLOAT, GL_FALSE, sizeof(Inst), (void*)(base + 112));
  }

  // Times a call that makes the driver draw, apart from our own work of the frame.
  // Counted in this thread's CPU time: waiting for the processor on a busy machine is nobody's submission.
  struct InDriver {
    Impl& d;
    double t;
    explicit InDriver(Impl& i) : d(i), t(i.timing ? thread_ms() : 0.0) {}
    ~InDriver() {
      if (d.timing) d.driver_ms += thread_ms() - t;
    }
  };

  template <class F>
  void driver_call(F&& f) {
    InDriver in(*this);
    f();
  }

  // A software driver hands the previous target's triangles to its threads when the target changes.
  void bind_target(GLenum target, GLuint fbo) {
    InDriver in(*this);
    glBindFramebuffer(target, fbo);
  }

  void draw_surface(const GpuSurface& gs, uint32_t count, uint32_t first) {
    InDriver in(*this);
    if (base_instance && gs.indexed)
      glDrawElementsInstancedBaseInstance(GL_TRIANGLES, gs.count, GL_UNSIGNED_INT, nullptr, count, first);
    else if (base_instance)
      glDrawArraysInstancedBaseInstance(GL_TRIANGLES, 0, gs.count, count, first);
    else if (gs.indexed)
      glDrawElementsInstanced(GL_TRIANGLES, gs.count, GL_UNSIGNED_INT, nullptr, count);
    else
      glDrawArraysInstanced(GL_TRIANGLES, 0, gs.count, count);
    stats->draw_calls++;
    stats->triangles += (long long)gs.triangles * count;
    stats->instances += count;
  }

  // The frame's light, from setup_lights().
  DirectionalLight3D* sun = nullptr;
  Environment3D* env = nullptr;
  glm::vec3 sun_dir{0.0f}, sun_col{0.0f};
  struct MergeGroup {
    Key key;
    int prio;
    glm::vec4 rect;
    uint32_t count, next;
  };
  std::vector<MergeGroup> merge_groups;
  std::vector<uint32_t> caster_order;
  std::vector<StillCasters::Cast> still_casts;
  bool still_log = std::getenv("PW_RENDER_OVER") != nullptr;
  std::vector<float> blob_data;
  std::vector<PartGpu> parts_sorted;
  std::vector<uint32_t> merge_of;
  // The frame's draws; each names a range of `upload`.
  std::vector<Draw> shadow_draws, shadow_draws_sk, shadow_draws_sk2, shadow_draws_static, shadow_draws_static_new;
  std::vector<Draw> shadow_draws_cut[2];
  std::vector<Draw> opaque_draws, transp_draws, overlay_draws;

  // Building the frame (no drawing).
  glm::ivec2 fit_size(glm::ivec2 want);
  void setup_camera();
  void setup_lights(const RenderSettings& s);
  void gather(Node* root);
  void batch();
  void batch_casters();
  void merge_sorted(const std::vector<Item>& items, std::vector<Draw>& draws);
  void dump_draws() const;
  void upload_instances();
  // The passes, in the order render() runs them.
  void shadow_pass(bool skinned_shadows);
  void opaque_pass();
  void sky_pass();
  void resolve_pass();
  void edge_pass(bool outlines);
  void blob_pass();
  void transparent_pass();
  void particle_pass();
  void overlay_pass();
  void upscale_pass();
  void fill_ui(glm::ivec2 full);
  void ui_pass(glm::ivec2 full);
  void end_frame();
  // Helpers of the passes.
  void cast_shadows(const std::vector<Draw>& list, int skinned);
  void cast_cut_shadows(const std::vector<Draw>& list, int skinned);
  void draw_meshes(const std::vector<Draw>& draws);
  // What a mesh program was last given: its uniforms' places, and the values set on it.
  struct MeshUniforms {
    static constexpr int COUNT = 18;
    GLuint id = 0;
    GLint loc[COUNT] = {};
    uint64_t frame = ~0ull;  // the frame whose camera and light it holds
    bool has_mat = false;
    glm::vec4 albedo{0.0f}, uv_st{0.0f};
    glm::vec3 emission{0.0f};
    float alpha_cut = 0.0f, keep_scale = 0.0f;
  };
  std::unordered_map<const gl::Program*, MeshUniforms> mesh_uniforms;
  MeshUniforms* cur_uniforms = nullptr;
  int face_cull = -1;      // within draw_meshes: 0 off, 1 front, 2 back, -1 not known
  GLuint bound_tex = ~0u;  // within draw_meshes: unit 0's picture, ~0 not known
  void use_mesh_program(gl::Program& p);
  void use_material(gl::Program& p, const StandardMaterial* m, uint32_t variant);
};

namespace {

std::string lower(const char* c) {
  std::string t = c ? c : "";
  for (char& ch : t) ch = (char)std::tolower((unsigned char)ch);
  return t;
}

// Free memory back to the system: the compiler's own tables too when asked (rebuilt by the next compile).
void release_heap(bool compiler) {
  // A 4.1 call (ES 2 compatibility): a 3.3 context without it would abort in the loader.
  static const bool can_release = epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_ES2_compatibility");
  if (compiler && can_release) glReleaseShaderCompiler();
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

bool software_gl(const char* gl_renderer) {
  std::string r = lower(gl_renderer);
  for (const char* soft : {"llvmpipe", "softpipe", "swiftshader"})
    if (r.find(soft) != std::string::npos) return true;
  return false;
}

}  // namespace

RenderQuality pick_quality(const char* gl_renderer, const char* env) {
  std::string e = lower(env);
  if (e == "low") return RenderQuality::LOW;
  if (e == "high") return RenderQuality::HIGH;
  return software_gl(gl_renderer) ? RenderQuality::LOW : RenderQuality::HIGH;
}

RenderSettings settings_for(RenderQuality q, RenderSettings base) {
  base.quality = q;
  if (q != RenderQuality::LOW) return base;
  // A software rasteriser pays for every sample and texel: multisampling is the dearest part of the frame there.
  base.msaa = 0;
  base.shadow_size = std::min(base.shadow_size, 1024);
  base.soft_shadows = false;
  // Its vertex work runs on one thread: figures skip the second skinned pass (a blob each instead) and coarse
  // copies cast the shadows.
  base.skinned_shadows = false;
  base.coarse_casters = true;
  base.coarse_figures = true;
  return base;
}

Renderer::Renderer() : _d(std::make_unique<Impl>()) {}
Renderer::~Renderer() { shutdown(); }
Renderer* Renderer::current() { return g_current; }

void Renderer::prepare_figure(const Mesh& mesh) {
  FiguresAhead& fa = figures_ahead();
  if (!fa.on || !mesh.skinned()) return;
  FigureLevels f = figure_levels(mesh);
  if (f.levels[0].empty() && f.levels[1].empty()) return;
  const uint64_t key = figure_key(mesh);
  std::lock_guard<std::mutex> g(fa.m);
  if (fa.on) fa.made.emplace(key, std::move(f));
}

size_t Renderer::figures_prepared() {
  FiguresAhead& fa = figures_ahead();
  std::lock_guard<std::mutex> g(fa.m);
  return fa.made.size();
}

bool Renderer::init(const RenderSettings& s) {
  if (_ready) return true;
  settings = s;
  const char* ver = (const char*)glGetString(GL_VERSION);
  if (!ver) {
    std::fprintf(stderr, "render: no GL context\n");
    return false;
  }
  if (epoxy_gl_version() < 33) {
    std::fprintf(stderr, "render: OpenGL 3.3 needed, the context has %s\n", ver);
    return false;
  }
  gl::set_context_alive(true);
  const char* gl_name = (const char*)glGetString(GL_RENDERER);
#if defined(__GLIBC__)
  // A software driver allocates and frees megabytes of vertex data on this thread for every draw. By default
  // the C library hands that memory back to the system each time and faults it in again page by page, which
  // cost llvmpipe half of its vertex thread. Keep it in the heap instead (the peak stays what it was), but hand
  // back what lies free past a frame's worth of that churn, or the battle's resident memory only ever grows.
  if (software_gl(gl_name)) {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 48 << 20);
  }
#endif
  _d->cpu_mipmaps = software_gl(gl_name);
  _d->copy_image = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
  _d->base_instance = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
  static uint64_t renderers_started = 0;
  _d->inst_owner = ++renderers_started;
  _d->tex_storage = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage");
  if (settings.quality == RenderQuality::AUTO) settings.quality = pick_quality(gl_name, std::getenv("PW_QUALITY"));
  if (std::getenv("PW_RENDER_STATS") || std::getenv("PW_RENDER_PROFILE"))
    std::fprintf(stderr, "render: %s, %s quality (PW_QUALITY=low|high to choose)\n", gl_name ? gl_name : "?",
                 settings.quality == RenderQuality::LOW ? "low" : "high");
  settings = settings_for(settings.quality, settings);
  // PW_RENDER_SCALE=0.5..1: the 3D scene's drawing size against the picture's, whatever the tier chose.
  if (const char* e = std::getenv("PW_RENDER_SCALE")) {
    float k = std::strtof(e, nullptr);
    if (k >= 0.25f && k <= 1.0f) settings.scale = k;
  }
  // PW_COARSE_FIGURES=off|on|always: figures' coarse copies (on: the cheap tier's default; always: drawn at every
  // size, to look at them).
  if (const char* e = std::getenv("PW_COARSE_FIGURES")) {
    std::string v = lower(e);
    if (v == "off" || v == "on" || v == "always") {
      settings.coarse_figures = v != "off";
      if (v == "always") settings.figure_lod_pixels = 1e9f;
    } else {
      std::fprintf(stderr, "render: PW_COARSE_FIGURES=%s is not off, on or always; left as the tier chose\n", e);
    }
  }
  // Only the cheap tier draws figures' coarse copies: the game's renderer stops making them ahead otherwise.
  if (!g_current && !settings.coarse_figures) {
    FiguresAhead& fa = figures_ahead();
    std::lock_guard<std::mutex> g(fa.m);
    fa.on = false;
    fa.made.clear();
  }
  Impl& d = *_d;
  bool ok = d.depth_prog[0].build("depth", shaders::DEPTH_VS, shaders::DEPTH_FS, "") &&
            d.depth_prog[1].build("depth_skinned", shaders::DEPTH_VS, shaders::DEPTH_FS, "#define SKINNED\n") &&
            d.depth_cut_prog[0].build("depth_cut", shaders::DEPTH_VS, shaders::DEPTH_FS, "#define ALPHA_CUT\n") &&
            d.depth_cut_prog[1].build("depth_cut_skinned", shaders::DEPTH_VS, shaders::DEPTH_FS,
                                      "#define SKINNED\n#define ALPHA_CUT\n") &&
            d.sky_prog.build("sky", shaders::FULLSCREEN_VS, shaders::SKY_FS, "") &&
            d.edge_prog.build("edge", shaders::FULLSCREEN_VS, shaders::EDGE_FS, "") &&
            d.blob_prog.build("blob", shaders::BLOB_VS, shaders::BLOB_FS, "") &&
            d.part_prog.build("particle", shaders::PARTICLE_VS, shaders::PARTICLE_FS, "") &&
            d.ui_prog.build("ui", shaders::UI_VS, shaders::UI_FS, "") &&
            d.present_prog.build("present", shaders::FULLSCREEN_VS, shaders::PRESENT_FS, "");
  if (!ok) return false;
  d.depth_prog[1].use();
  d.depth_prog[1].set("u_bones", 2);
  d.depth_prog[1].set("u_poses", 3);
  for (auto& p : d.depth_cut_prog) {
    p.use();
    p.set("u_tex", 0);
    p.set("u_bones", 2);
    p.set("u_poses", 3);
  }
  d.default_mat->albedo_color = glm::vec4(0.8f, 0.8f, 0.8f, 1.0f);

  glGenBuffers(1, &d.inst_vbo);
  glGenBuffers(1, &d.bone_buf);
  glGenTextures(1, &d.bone_tex);
  glGenBuffers(1, &d.pose_buf);
  glGenTextures(1, &d.pose_tex);
  glGenVertexArrays(1, &d.empty_vao);
  // A white pixel stands in for a missing texture.
  glGenTextures(1, &d.white_tex);
  glBindTexture(GL_TEXTURE_2D, d.white_tex);
  const uint8_t white[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  const float corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  glGenBuffers(1, &d.corner_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, d.corner_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  auto corner_vao = [&](GLuint& vao, GLuint& vbo) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, d.corner_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
  };
  corner_vao(d.blob_vao, d.blob_vbo);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 20, nullptr);
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, 20, (void*)16);
  glVertexAttribDivisor(2, 1);
  corner_vao(d.part_vao, d.part_vbo);
  for (int a = 1; a <= 3; a++) {
    glEnableVertexAttribArray(a);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 48, (void*)(intptr_t)((a - 1) * 16));
    glVertexAttribDivisor(a, 1);
  }
  glGenVertexArrays(1, &d.ui_vao);
  glBindVertexArray(d.ui_vao);
  glGenBuffers(1, &d.ui_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, d.ui_vbo);
  {
    using V = Canvas2D::Vertex;
    const int comps[7] = {2, 2, 4, 2, 2, 4, 4};
    const size_t offs[7] = {offsetof(V, pos),  offsetof(V, uv),    offsetof(V, color),       offsetof(V, local),
                            offsetof(V, half), offsetof(V, shape), offsetof(V, border_color)};
    for (int a = 0; a < 7; a++) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(a, comps[a], GL_FLOAT, GL_FALSE, sizeof(V), (void*)offs[a]);
    }
  }
  glBindVertexArray(0);
  d.ui_prog.use();
  d.ui_prog.set("u_tex", 0);
  d.edge_prog.use();
  d.edge_prog.set("u_depth_tex", 0);
  d.present_prog.use();
  d.present_prog.set("u_image", 0);
  d.present_prog.set("u_depth", 0.0f);
  d.present_prog.set("u_gain", 1.0f);
  _ready = true;
  // A second renderer (portraits) leaves the game's one current.
  if (!g_current) g_current = this;
  return true;
}

void Renderer::shutdown() {
  if (!_ready) return;
  Impl& d = *_d;
  d.free_targets();
  d.free_out();
  if (d.shadow_fbo) {
    glDeleteFramebuffers(1, &d.shadow_fbo);
    glDeleteTextures(1, &d.shadow_tex);
    d.shadow_fbo = 0;
    d.shadow_size = 0;
  }
  d.free_static_shadow();
  d.still.release();
  d.figures.release();
  GLuint bufs[] = {d.inst_vbo, d.bone_buf, d.pose_buf, d.corner_vbo, d.blob_vbo, d.part_vbo, d.ui_vbo};
  glDeleteBuffers(7, bufs);
  GLuint vaos[] = {d.empty_vao, d.blob_vao, d.part_vao, d.ui_vao};
  glDeleteVertexArrays(4, vaos);
  glDeleteTextures(1, &d.bone_tex);
  glDeleteTextures(1, &d.pose_tex);
  d.pose_at.clear();
  d.pose_list.clear();
  d.pose_cap = d.pose_used = 0;
  glDeleteTextures(1, &d.white_tex);
  d.mesh_progs.clear();
  d.mesh_uniforms.clear();
  // Meshes and textures still holding GL names outlive us: they must not touch GL from now on.
  gl::set_context_alive(false);
  _ready = false;
  if (g_current == this) g_current = nullptr;
}

namespace {

// Colours are given in sRGB-ish values; the shaders light in (roughly) linear ones.
glm::vec3 lin(glm::vec3 c) { return c * c; }

// With PW_RENDER_PROFILE set, each pass is finished and timed on its own (slower, for finding the dear parts).
class PassClock {
 public:
  PassClock(FrameStats& st, std::chrono::steady_clock::time_point start, double& driver_ms)
      : _st(st), _t(start), _driver(driver_ms) {}
  void mark(int pass) {
    static const bool profile = std::getenv("PW_RENDER_PROFILE") != nullptr;
    if (!profile) return;
    const double f0 = thread_ms();
    glFinish();
    _driver += thread_ms() - f0;
    auto t = std::chrono::steady_clock::now();
    _st.pass_ms[pass] = std::chrono::duration<double, std::milli>(t - _t).count();
    _t = t;
  }

 private:
  FrameStats& _st;
  std::chrono::steady_clock::time_point _t;
  double& _driver;
};

}  // namespace

void Renderer::render(Node* root, glm::ivec2 size) {
  if (!_ready) return;
  auto t0 = std::chrono::steady_clock::now();
  Impl& d = *_d;
  _stats = FrameStats{};
  d.stats = &_stats;
  d.toon = toon;
  d.still_frames = settings.still_frames;
  d.soft_shadows = settings.soft_shadows;
  d.stage = stage;
  d.driver_ms = 0.0;
  d.timing = time_submission;
  const double cpu0 = time_submission ? thread_ms() : 0.0;
  d.skinned_casts = settings.skinned_shadows;
  d.figure_blobs = !settings.skinned_shadows && settings.figure_blobs;
  d.coarse_casters = settings.coarse_casters;
  d.coarse_figures = settings.coarse_figures;
  d.figure_lod_pixels = settings.figure_lod_pixels;
  d.merge_still = settings.merge_still_casters;
  _size = d.fit_size(size);
  // The scene may draw smaller than the picture (a software driver pays per pixel); the interface stays sharp.
  glm::ivec2 scene = _size;
  if (settings.scale > 0.0f && settings.scale < 0.999f)
    scene = glm::max(glm::ivec2(glm::round(glm::vec2(_size) * settings.scale)), glm::ivec2(16));
  scene = glm::min(scene, _size);
  d.make_targets(scene, settings.msaa);
  d.halve_px = settings.quality == RenderQuality::LOW && settings.scale <= 0.5f ? size_t(scene.x) * scene.y : 0;
  if (scene != _size)
    d.make_out(_size);
  else
    d.free_out();

  // What to draw: camera, light, the tree's draw lists, then their instances and bones on the GPU.
  d.setup_camera();
  d.setup_lights(settings);
  d.gather(root);
  d.batch();
  _stats.build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  d.dump_draws();
  d.upload_instances();

  PassClock clock(_stats, t0, d.driver_ms);
  clock.mark(0);
  d.shadow_pass(settings.skinned_shadows);
  clock.mark(1);
  d.opaque_pass();
  clock.mark(2);
  d.sky_pass();
  d.resolve_pass();
  d.edge_pass(settings.outlines);
  clock.mark(3);
  d.blob_pass();
  d.transparent_pass();
  d.particle_pass();
  d.overlay_pass();
  // The interface fills its canvas before the scene is stretched: a full-screen veil is taken there.
  if (!stage.plain) d.fill_ui(_size);
  d.upscale_pass();
  clock.mark(4);
  if (!stage.plain) d.ui_pass(_size);
  d.end_frame();
  clock.mark(5);
  _stats.cpu_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (time_submission) _stats.submit_ms = std::max(0.0, thread_ms() - cpu0 - d.driver_ms);
  // PW_RENDER_OVER=N: each frame of more than N draws on stderr, to find the peaks.
  static const int over = std::getenv("PW_RENDER_OVER") ? std::atoi(std::getenv("PW_RENDER_OVER")) : 0;
  if (over > 0 && _stats.draw_calls > over)
    std::fprintf(stderr,
                 "render: frame %llu: %d draws: %d shadows (scenery %zu, joining %zu, moving %zu, figures %zu, cut "
                 "%zu), opaque %zu, see-through %zu, overlays %zu, interface %d\n",
                 (unsigned long long)d.frame_no, _stats.draw_calls, _stats.shadow_draw_calls,
                 d.shadow_draws_static.size(), d.shadow_draws_static_new.size(), d.shadow_draws.size(),
                 d.shadow_draws_sk.size() + d.shadow_draws_sk2.size(),
                 d.shadow_draws_cut[0].size() + d.shadow_draws_cut[1].size(), d.opaque_draws.size(),
                 d.transp_draws.size(), d.overlay_draws.size(), _stats.ui_draw_calls);
  _stats.scene_size = scene;
  if (d.trim_due) release_heap(d.compiled);
  d.trim_due = d.compiled = false;
}

// ---- Building the frame ----

// The drawing size: at least a pixel, and within what the driver can hold (aspect kept).
glm::ivec2 Renderer::Impl::fit_size(glm::ivec2 want) {
  glm::ivec2 s = glm::max(want, glm::ivec2(1));
  if (!max_size) {
    GLint rb = 0, tx = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tx);
    max_size = std::max(256, std::min({(int)rb, (int)tx, 8192}));
  }
  if (s.x <= max_size && s.y <= max_size) return s;
  float k = float(max_size) / float(std::max(s.x, s.y));
  glm::ivec2 fit = glm::max(glm::ivec2(glm::vec2(s) * k), glm::ivec2(1));
  if (!warned_size) std::fprintf(stderr, "render: %dx%d is too large here, drawing %dx%d\n", s.x, s.y, fit.x, fit.y);
  warned_size = true;
  return fit;
}

// Camera3D::current(), or a default top-down view when there is none.
void Renderer::Impl::setup_camera() {
  if (Camera3D* c = stage.camera ? stage.camera : Camera3D::current()) {
    cam.view = c->view_matrix();
    cam.proj = c->projection_matrix(size);
    cam.range = c->far - c->near;
    cam.ortho = c->projection == Camera3D::Projection::ORTHOGONAL;
  } else {
    cam.view = glm::lookAt(glm::vec3(0, 42.0f, 42.85f), glm::vec3(0, 0, 0.6f), glm::vec3(0, 1, 0));
    float a = float(size.x) / float(size.y);
    cam.proj = glm::ortho(-12.0f * a, 12.0f * a, -12.0f, 12.0f, 1.0f, 200.0f);
    cam.range = 199.0f;
    cam.ortho = true;
  }
  cam.vp = cam.proj * cam.view;
  view_box.set(cam.vp);
  glm::mat4 inv = glm::inverse(cam.view);
  cam.pos = glm::vec3(inv[3]);
  cam.right = glm::normalize(glm::vec3(inv[0]));
  cam.up = glm::normalize(glm::vec3(inv[1]));
  cam.back = glm::normalize(glm::vec3(inv[2]));
}

// The sun, the environment and the sun's shadow box (light_vp).
void Renderer::Impl::setup_lights(const RenderSettings& s) {
  static Environment3D default_env;
  sun = stage.sun ? stage.sun : DirectionalLight3D::first();
  env = stage.env ? stage.env : Environment3D::current();
  if (!env) env = &default_env;
  sun_dir = sun ? sun->direction() : glm::normalize(glm::vec3(0.27f, -0.85f, -0.46f));
  sun_col = sun ? glm::vec3(sun->color) * sun->energy : glm::vec3(1.0f, 0.95f, 0.85f);
  shadows_on = s.shadows && sun && sun->shadow;
  if (!shadows_on) return;
  make_shadow(s.shadow_size);
  glm::vec3 fwd = -cam.back, focus;
  // Follow the camera without its shake, so a shake does not redraw the scenery's shadows.
  Camera3D* shaken = stage.camera ? stage.camera : Camera3D::current();
  glm::vec3 steady = cam.pos - (shaken ? shaken->shake_offset : glm::vec3(0.0f));
  if (fwd.y < -0.05f)
    focus = steady + fwd * (-steady.y / fwd.y);
  else
    focus = steady + fwd * 30.0f;
  // Cover what the view shows of the ground (and no more than the shadow distance): denser texels.
  float r = std::max(sun->shadow_distance * 0.5f, 1.0f);
  if (cam.ortho) {
    float ex = 1.0f / std::max(std::abs(cam.proj[0][0]), 1e-6f), ey = 1.0f / std::max(std::abs(cam.proj[1][1]), 1e-6f);
    float foot = std::sqrt(ex * ex + std::pow(ey / std::max(std::abs(fwd.y), 0.25f), 2.0f)) + 3.0f;
    r = std::min(r, foot);
  }
  glm::vec3 up = std::abs(sun_dir.y) > 0.99f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
  glm::mat4 lv = glm::lookAt(focus - sun_dir * (r + 60.0f), focus, up);
  // Snap the centre to whole shadow texels so edges do not crawl while the camera shakes.
  glm::vec4 o = lv * glm::vec4(0, 0, 0, 1);
  float texel = 2.0f * r / float(shadow_size);
  glm::vec2 snap = glm::vec2(std::fmod(o.x, texel), std::fmod(o.y, texel));
  lv = glm::translate(glm::mat4(1.0f), glm::vec3(-snap, 0.0f)) * lv;
  light_vp = glm::ortho(-r, r, -r, r, 1.0f, 2.0f * r + 120.0f) * lv;
  sun_box.set(light_vp);
}

// Walks the tree into the frame's instance, item, caster, blob and particle lists.
void Renderer::Impl::gather(Node* root) {
  insts.clear();
  bones.clear();
  opaque.clear();
  transparent.clear();
  overlay.clear();
  casters.clear();
  caster_skinned.clear();
  caster_key.clear();
  cut_casters.clear();
  blobs.clear();
  blob_op.clear();
  parts.clear();
  blob_owners.clear();
  canon_mats.clear();
  frame_no++;
  memo_gen++;
  if (frame_no % 600 == 0) stability.rebuild(stability.bits, frame_no > 600 ? frame_no - 600 : 0);
  if (root) walk(root, glm::mat4(1.0f), false, nullptr);
}

// Order and batch: casters by kind and surface; opaque by key; transparent back to front; overlays by priority,
// then back to front. Every draw takes its instances from `upload` in this order.
void Renderer::Impl::batch() {
  for (auto* list : {&shadow_draws, &shadow_draws_sk, &shadow_draws_sk2, &shadow_draws_static, &shadow_draws_static_new,
                     &shadow_draws_cut[0], &shadow_draws_cut[1], &opaque_draws, &transp_draws, &overlay_draws})
    list->clear();
  upload.clear();
  batch_casters();
  std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
    if (a.prio != b.prio) return a.prio < b.prio;
    if (!(a.key == b.key)) return a.key < b.key;
    return a.depth < b.depth;
  });
  int last_prio = 0;
  for (const Item& it : opaque) {
    if (opaque_draws.empty() || !(opaque_draws.back().key == it.key) || it.prio != last_prio)
      opaque_draws.push_back(Draw{it.key, (uint32_t)upload.size(), 0});
    upload.push_back(insts[it.inst]);
    opaque_draws.back().count++;
    last_prio = it.prio;
  }
  auto back_to_front = [](const Item& a, const Item& b) {
    if (a.prio != b.prio) return a.prio < b.prio;
    return a.depth > b.depth;
  };
  std::stable_sort(transparent.begin(), transparent.end(), back_to_front);
  merge_sorted(transparent, transp_draws);
  std::stable_sort(overlay.begin(), overlay.end(), back_to_front);
  merge_sorted(overlay, overlay_draws);
}

void Renderer::Impl::batch_casters() {
  std::vector<uint32_t>& order = caster_order;
  order.resize(casters.size());
  for (uint32_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (caster_skinned[a] != caster_skinned[b]) return caster_skinned[a] < caster_skinned[b];
    return casters[a].first < casters[b].first;
  });
  for (uint32_t i : order) {
    uint32_t kind = caster_skinned[i];
    auto& list = kind == 3   ? shadow_draws_sk2
                 : kind == 2 ? shadow_draws_static
                 : kind == 1 ? shadow_draws_sk
                             : shadow_draws;
    const GpuSurface* sg = casters[i].first;
    if (list.empty() || list.back().key.sg != sg) list.push_back(Draw{Key{sg, nullptr, 0}, (uint32_t)upload.size(), 0});
    upload.push_back(insts[casters[i].second]);
    list.back().count++;
  }
  // Scenery the cached map lacks yet, drawn on its own should nothing have left the map.
  static_keys_now.clear();
  for (uint32_t i : order) {
    if (caster_skinned[i] != 2) continue;
    static_keys_now.push_back(caster_key[i]);
    if (std::binary_search(static_keys.begin(), static_keys.end(), caster_key[i])) continue;
    auto& list = shadow_draws_static_new;
    const GpuSurface* sg = casters[i].first;
    if (list.empty() || list.back().key.sg != sg) list.push_back(Draw{Key{sg, nullptr, 0}, (uint32_t)upload.size(), 0});
    upload.push_back(insts[casters[i].second]);
    list.back().count++;
  }
  std::sort(static_keys_now.begin(), static_keys_now.end());
  static_keys_now.erase(std::unique(static_keys_now.begin(), static_keys_now.end()), static_keys_now.end());
  std::sort(cut_casters.begin(), cut_casters.end(), [](const CutCaster& a, const CutCaster& b) {
    if (a.mat != b.mat) return a.mat < b.mat;
    return a.sg < b.sg;
  });
  for (const CutCaster& c : cut_casters) {
    auto& list = shadow_draws_cut[c.skinned ? 1 : 0];
    if (list.empty() || list.back().key.sg != c.sg || list.back().key.mat != c.mat)
      list.push_back(Draw{Key{c.sg, c.mat, 0}, (uint32_t)upload.size(), 0});
    upload.push_back(insts[c.inst]);
    list.back().count++;
  }
}

// Sorted lists merge an item into an earlier draw of the same kind when nothing drawn in between overlaps it.
void Renderer::Impl::merge_sorted(const std::vector<Item>& items, std::vector<Draw>& draws) {
  // Groups and each item's group in storage kept between frames: a battle has a hundred bars and rings a frame.
  std::vector<MergeGroup>& pend = merge_groups;
  pend.clear();
  merge_of.resize(items.size());
  for (size_t n = 0; n < items.size(); n++) {
    const Item& it = items[n];
    int join = -1;
    for (int k = (int)pend.size() - 1; k >= 0 && k >= (int)pend.size() - 24; k--) {
      if (pend[k].prio != it.prio) break;
      if (pend[k].key == it.key) {
        join = k;
        break;
      }
      if (rects_overlap(pend[k].rect, it.rect)) break;
    }
    if (join < 0) {
      pend.push_back(MergeGroup{it.key, it.prio, it.rect, 0, 0});
      join = (int)pend.size() - 1;
    } else {
      auto& r = pend[join].rect;
      r = glm::vec4(std::min(r.x, it.rect.x), std::min(r.y, it.rect.y), std::max(r.z, it.rect.z),
                    std::max(r.w, it.rect.w));
    }
    pend[join].count++;
    merge_of[n] = (uint32_t)join;
  }
  // Each group's instances together, in the groups' order, items in their own order within a group.
  uint32_t at = (uint32_t)upload.size();
  for (MergeGroup& g : pend) {
    draws.push_back(Draw{g.key, at, g.count});
    g.next = at;
    at += g.count;
  }
  upload.resize(at);
  for (size_t n = 0; n < items.size(); n++) upload[pend[merge_of[n]].next++] = insts[items[n].inst];
}

// PW_RENDER_DUMP=N: the draw lists of frame N on stderr, once.
void Renderer::Impl::dump_draws() const {
  static long dump_at = std::getenv("PW_RENDER_DUMP") ? std::max(1l, std::atol(std::getenv("PW_RENDER_DUMP"))) : 0;
  if (dump_at <= 0 || (long)frame_no < dump_at) return;
  dump_at = 0;
  auto show = [](const char* what, const std::vector<Draw>& v) {
    for (const Draw& dr : v)
      std::fprintf(stderr, "%s: %u x %d tris variant %x mat %p sg %p\n", what, dr.count, dr.key.sg->triangles,
                   dr.key.variant, (const void*)dr.key.mat, (const void*)dr.key.sg);
  };
  show("shadow", shadow_draws);
  show("shadow_sk", shadow_draws_sk);
  show("shadow_sk2", shadow_draws_sk2);
  show("shadow_static", shadow_draws_static);
  show("shadow_static_new", shadow_draws_static_new);
  show("opaque", opaque_draws);
  show("transp", transp_draws);
  show("overlay", overlay_draws);
}

// The frame's instances into the instance buffer, its bone palettes into the buffer texture on unit 2, and its
// baked frames back on unit 3.
void Renderer::Impl::upload_instances() {
  InDriver in(*this);
  glBindBuffer(GL_ARRAY_BUFFER, inst_vbo);
  size_t bytes = std::max<size_t>(upload.size(), 1) * sizeof(Inst);
  if (bytes > inst_cap) inst_cap = std::max(bytes, inst_cap * 2);
  glBufferData(GL_ARRAY_BUFFER, inst_cap, nullptr, GL_STREAM_DRAW);
  if (!upload.empty()) glBufferSubData(GL_ARRAY_BUFFER, 0, upload.size() * sizeof(Inst), upload.data());
  glBindBuffer(GL_TEXTURE_BUFFER, bone_buf);
  size_t bbytes = std::max<size_t>(bones.size(), 1) * sizeof(glm::mat4);
  if (bbytes > bone_cap) bone_cap = std::max(bbytes, bone_cap * 2);
  glBufferData(GL_TEXTURE_BUFFER, bone_cap, nullptr, GL_STREAM_DRAW);
  if (!bones.empty()) glBufferSubData(GL_TEXTURE_BUFFER, 0, bones.size() * sizeof(glm::mat4), bones.data());
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_BUFFER, bone_tex);
  glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, bone_buf);
  // Units are the context's, not this renderer's: another renderer (the portraits) may have put its own baked
  // frames on unit 3 since this one last grew its buffer.
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_BUFFER, pose_tex);
  glActiveTexture(GL_TEXTURE0);
}

// ---- The passes ----

// The sun's depth map: cached scenery copied in (or redrawn when it moved), then what moves, then figures.
void Renderer::Impl::shadow_pass(bool skinned_shadows) {
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  if (!shadows_on) return;
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  glDisable(GL_CULL_FACE);  // thin and open shapes cast from both sides
  // Scenery (instanced props) rarely moves: its shadows are drawn once and copied in while nothing changed.
  bool have_static = !shadow_draws_static.empty();
  if (have_static) {
    // A depth map only gains from casters added: new scenery goes on top; gone or moved scenery redraws it all.
    bool keep = static_valid && static_light == light_vp;
    keep =
        keep && std::includes(static_keys_now.begin(), static_keys_now.end(), static_keys.begin(), static_keys.end());
    if (!keep || !shadow_draws_static_new.empty()) {
      make_static_shadow();
      bind_target(GL_FRAMEBUFFER, static_fbo);
      glViewport(0, 0, shadow_size, shadow_size);
    }
    if (!keep) {
      {
        InDriver in(*this);
        glClear(GL_DEPTH_BUFFER_BIT);
      }
      if (!cast_merged(still, {&shadow_draws_static}, shadow_draws_static, 0)) cast_shadows(shadow_draws_static, 0);
    } else if (!shadow_draws_static_new.empty()) {
      if (!cast_merged(still, {&shadow_draws_static}, shadow_draws_static_new, 0))
        cast_shadows(shadow_draws_static_new, 0);
    }
    static_keys.swap(static_keys_now);
    static_light = light_vp;
    static_valid = true;
  }
  {
    InDriver in(*this);  // the copies and the clear are the driver's work
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glViewport(0, 0, shadow_size, shadow_size);
    if (have_static && copy_image) {
      // A plain copy: a software driver compiles shaders for its first depth blit.
      glCopyImageSubData(static_tex, GL_TEXTURE_2D, 0, 0, 0, 0, shadow_tex, GL_TEXTURE_2D, 0, 0, 0, 0, shadow_size,
                         shadow_size, 1);
    } else if (have_static) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, static_fbo);
      glBlitFramebuffer(0, 0, shadow_size, shadow_size, 0, 0, shadow_size, shadow_size, GL_DEPTH_BUFFER_BIT,
                        GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    } else {
      glClear(GL_DEPTH_BUFFER_BIT);
    }
  }
  cast_moving(shadow_draws);
  cast_cut_shadows(shadow_draws_cut[0], 0);
  if (skinned_shadows) {
    cast_cut_shadows(shadow_draws_cut[1], 1);
    // Figures too in one call a side: their shapes copied once into a buffer of their own.
    if (!cast_merged(figures, {&shadow_draws_sk, &shadow_draws_sk2}, shadow_draws_sk2, 1))
      cast_shadows(shadow_draws_sk2, 1);
    // Figures are closed and one-sided: the faces turned from the sun lie behind the ones facing it and change
    // nothing in the map, so skip their setup and filling.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (!cast_merged(figures, {&shadow_draws_sk, &shadow_draws_sk2}, shadow_draws_sk, 1))
      cast_shadows(shadow_draws_sk, 1);
    glDisable(GL_CULL_FACE);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Casters in one call, their shapes (those of `pool`, which holds every shape of `list`) copied into `buf` first
// when one is missing there. False when the driver cannot or it would save nothing (the caller draws them one by
// one).
bool Renderer::Impl::cast_merged(StillCasters& buf, std::initializer_list<const std::vector<Draw>*> pool,
                                 const std::vector<Draw>& list, int skinned) {
  if (!merge_still || !base_instance || !StillCasters::supported() || list.size() < 2) return false;
  bool missing = false;
  for (const std::vector<Draw>* v : pool)
    for (const Draw& dr : *v) missing = missing || !buf.has(dr.key.sg->serial);
  if (missing) {
    merge_shapes.clear();
    for (const std::vector<Draw>* v : pool)
      for (const Draw& dr : *v) merge_shapes.push_back(dr.key.sg);
    std::sort(merge_shapes.begin(), merge_shapes.end(),
              [](const GpuSurface* a, const GpuSurface* b) { return a->serial < b->serial; });
    merge_shapes.erase(std::unique(merge_shapes.begin(), merge_shapes.end()), merge_shapes.end());
    // New shapes go after the ones held, each read back once; when the buffer holds mostly shapes gone from the
    // frame, it starts over with this frame's.
    const bool fresh = buf.shapes() > 2 * merge_shapes.size() + 8;
    if (!fresh)
      merge_shapes.erase(std::remove_if(merge_shapes.begin(), merge_shapes.end(),
                                        [&](const GpuSurface* gs) { return buf.has(gs->serial); }),
                         merge_shapes.end());
    // A set that could not be read once is not read back again every frame.
    uint64_t set = fresh;
    for (const GpuSurface* gs : merge_shapes) set = fnv(&gs->serial, sizeof gs->serial, set);
    if (set == buf.failed_set) return false;
    buf.begin(!fresh);
    for (const GpuSurface* gs : merge_shapes) buf.add(gs->serial, gs->vao, gs->count, gs->indexed);
    bool ok = buf.finish(inst_vbo);
    buf.failed_set = ok ? 0 : set;
    if (still_log)
      std::fprintf(stderr, "render: frame %llu: %zu %s shapes %s the caster buffer (%zu held, %zu kB)%s\n",
                   (unsigned long long)frame_no, merge_shapes.size(), skinned ? "figure" : "scenery",
                   fresh ? "make" : "join", buf.shapes(), buf.gpu_bytes() / 1024, ok ? "" : ", failed");
  }
  still_casts.clear();
  for (const Draw& dr : list) still_casts.push_back(StillCasters::Cast{dr.key.sg->serial, dr.count, dr.first});
  return draw_casts(buf, skinned);
}

// Moving plain casters whose shapes the scenery's buffer holds (scenery that started to move, pieces of it) in
// one call, the others one by one.
void Renderer::Impl::cast_moving(const std::vector<Draw>& list) {
  moving_rest.clear();
  still_casts.clear();
  if (merge_still && base_instance && StillCasters::supported() && list.size() >= 2)
    for (const Draw& dr : list) {
      if (still.has(dr.key.sg->serial))
        still_casts.push_back(StillCasters::Cast{dr.key.sg->serial, dr.count, dr.first});
      else
        moving_rest.push_back(dr);
    }
  if (still_casts.size() < 2 || !draw_casts(still, 0)) {
    cast_shadows(list, 0);
    return;
  }
  cast_shadows(moving_rest, 0);
}

// still_casts through `buf` in one call, with the depth program for `skinned` casters.
bool Renderer::Impl::draw_casts(StillCasters& buf, int skinned) {
  gl::Program& p = depth_prog[skinned];
  p.use();
  p.set("u_view_proj", light_vp);
  long long tris = 0;
  {
    InDriver in(*this);
    if (!buf.draw(still_casts, &tris)) return false;
  }
  stats->draw_calls++;
  stats->shadow_draw_calls++;
  stats->triangles += tris;
  for (const StillCasters::Cast& c : still_casts) stats->instances += (int)c.instances;
  return true;
}

void Renderer::Impl::cast_shadows(const std::vector<Draw>& list, int skinned) {
  if (list.empty()) return;
  gl::Program& p = depth_prog[skinned];
  p.use();
  p.set("u_view_proj", light_vp);
  for (const Draw& dr : list) {
    bind_instances(*dr.key.sg, dr.first);
    draw_surface(*dr.key.sg, dr.count, dr.first);
    stats->shadow_draw_calls++;
  }
}

void Renderer::Impl::cast_cut_shadows(const std::vector<Draw>& list, int skinned) {
  if (list.empty()) return;
  gl::Program& p = depth_cut_prog[skinned];
  p.use();
  p.set("u_view_proj", light_vp);
  glActiveTexture(GL_TEXTURE0);
  const StandardMaterial* cur = nullptr;
  for (const Draw& dr : list) {
    if (dr.key.mat != cur) {
      cur = dr.key.mat;
      // Blended surfaces shadow where they are at least half opaque.
      bool mask = cur->transparency == StandardMaterial::Transparency::ALPHA_SCISSOR;
      p.set("u_alpha_cut", mask ? cur->alpha_scissor_threshold : 0.5f);
      p.set("u_albedo_a", cur->albedo_color.a);
      p.set("u_uv_st", glm::vec4(cur->uv1_scale.x, cur->uv1_scale.y, cur->uv1_offset.x, cur->uv1_offset.y));
      glBindTexture(GL_TEXTURE_2D, gpu_tex(cur->albedo_texture.get()));
    }
    bind_instances(*dr.key.sg, dr.first);
    draw_surface(*dr.key.sg, dr.count, dr.first);
    stats->shadow_draw_calls++;
  }
}

// Opaque meshes into the multisampled buffer (high tier) or straight into the final image (low tier).
void Renderer::Impl::opaque_pass() {
  bind_target(GL_FRAMEBUFFER, msaa_fbo ? msaa_fbo : finalz_fbo);
  glViewport(0, 0, size.x, size.y);
  glClearColor(env->sky_horizon.r, env->sky_horizon.g, env->sky_horizon.b, 1.0f);
  {
    InDriver in(*this);  // a software driver also finishes the shadow map here
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadows_on ? shadow_tex : 0);
  glActiveTexture(GL_TEXTURE0);
  draw_meshes(opaque_draws);
  glDisable(GL_CULL_FACE);
}

// The sky fills what no opaque surface covered.
void Renderer::Impl::sky_pass() {
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glBindVertexArray(empty_vao);
  sky_prog.use();
  sky_prog.set("u_depth", 1.0f);
  sky_prog.set("u_top", glm::vec3(env->sky_top));
  sky_prog.set("u_horizon", glm::vec3(env->sky_horizon));
  InDriver in(*this);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  stats->draw_calls++;
}

// The multisampled opaque picture and its depth into the final image and the depth texture; edge lines and
// everything see-through draw single-sampled on top.
void Renderer::Impl::resolve_pass() {
  if (!msaa_fbo) return;
  InDriver in(*this);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, final_fbo);
  glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depth_fbo);
  glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
}

// Toon edge lines found in the depth texture, and the vignette.
void Renderer::Impl::edge_pass(bool outlines) {
  bind_target(GL_FRAMEBUFFER, final_fbo);
  if (!outlines || !(env->outline_strength > 0.0f)) return;
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  edge_prog.use();
  edge_prog.set("u_depth", 0.0f);
  // Lines keep about the same width on screen whatever the drawing size.
  float step = std::max(0.75f, size.y / 900.0f);
  edge_prog.set("u_step", std::max(1, (int)std::floor(step + 0.5f)));
  edge_prog.set("u_range", cam.ortho ? cam.range : 20.0f);
  edge_prog.set("u_strength", env->outline_strength);
  edge_prog.set("u_line", glm::vec3(env->outline_color));
  edge_prog.set("u_vignette", stage.plain ? 0.0f : 0.16f);
  glBindTexture(GL_TEXTURE_2D, depth_tex);
  glBindVertexArray(empty_vao);
  {
    InDriver in(*this);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  stats->draw_calls++;
  glEnable(GL_DEPTH_TEST);
}

// Blob shadows on the ground. From here on passes blend into the final colour, tested against (not writing)
// the resolved depth.
void Renderer::Impl::blob_pass() {
  bind_target(GL_FRAMEBUFFER, finalz_fbo);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  if (blobs.empty()) return;
  std::vector<float>& data = blob_data;
  data.clear();
  for (size_t i = 0; i < blobs.size(); i++) {
    const auto& b = blobs[i];
    data.insert(data.end(), {b.x, b.y, b.z, b.w, blob_op[i]});
  }
  glBindBuffer(GL_ARRAY_BUFFER, blob_vbo);
  driver_call([&] { glBufferData(GL_ARRAY_BUFFER, data.size() * 4, data.data(), GL_STREAM_DRAW); });
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-2.0f, -4.0f);
  blob_prog.use();
  blob_prog.set("u_view_proj", cam.vp);
  glBindVertexArray(blob_vao);
  InDriver in(*this);
  glDrawArraysInstanced(GL_TRIANGLE_FAN, 0, 4, (GLsizei)blobs.size());
  glDisable(GL_POLYGON_OFFSET_FILL);
  stats->draw_calls++;
  stats->triangles += 2 * (long long)blobs.size();
}

// See-through meshes, back to front.
void Renderer::Impl::transparent_pass() {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  draw_meshes(transp_draws);
  glDisable(GL_CULL_FACE);
}

// Particles, back to front, in one instanced draw.
void Renderer::Impl::particle_pass() {
  if (parts.empty()) return;
  part_order.resize(parts.size());
  for (uint32_t i = 0; i < parts.size(); i++) part_order[i] = {glm::dot(cam.pos - glm::vec3(parts[i].ps), cam.back), i};
  std::sort(part_order.begin(), part_order.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<PartGpu>& sorted = parts_sorted;
  sorted.clear();
  for (auto& o : part_order) sorted.push_back(parts[o.second]);
  glBindBuffer(GL_ARRAY_BUFFER, part_vbo);
  driver_call([&] { glBufferData(GL_ARRAY_BUFFER, sorted.size() * sizeof(PartGpu), sorted.data(), GL_STREAM_DRAW); });
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  part_prog.use();
  part_prog.set("u_view_proj", cam.vp);
  part_prog.set("u_cam_right", cam.right);
  part_prog.set("u_cam_up", cam.up);
  glBindVertexArray(part_vao);
  InDriver in(*this);
  glDrawArraysInstanced(GL_TRIANGLE_FAN, 0, 4, (GLsizei)sorted.size());
  stats->draw_calls++;
  stats->particles = (int)sorted.size();
  stats->triangles += 2 * (long long)sorted.size();
}

// Overlays (materials with no_depth_test) over everything 3D, by render priority, then back to front.
void Renderer::Impl::overlay_pass() {
  glDisable(GL_DEPTH_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  draw_meshes(overlay_draws);
  glDisable(GL_CULL_FACE);
}

// A scene drawn smaller is stretched (filtered) over the full-size image.
void Renderer::Impl::upscale_pass() {
  if (!out_fbo) return;
  InDriver in(*this);
  glBindFramebuffer(GL_FRAMEBUFFER, out_fbo);
  glViewport(0, 0, out_size.x, out_size.y);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  present_prog.use();
  present_prog.set("u_exact", 0);
  present_prog.set("u_origin", glm::vec2(0.0f));
  const float gain = canvas.scene_gain();
  if (gain != 1.0f) present_prog.set("u_gain", gain);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, final_tex);
  glBindVertexArray(empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  if (gain != 1.0f) present_prog.set("u_gain", 1.0f);
  stats->draw_calls++;
}

void Renderer::Impl::fill_ui(glm::ivec2 full) {
  canvas.begin(full, out_fbo != 0);
  auto u0 = std::chrono::steady_clock::now();
  ui_draw_signal().emit(canvas);
  stats->ui_build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - u0).count();
}

// The 2D interface: whatever ui_draw_signal()'s listeners put on the canvas, batch by batch.
void Renderer::Impl::ui_pass(glm::ivec2 full) {
  bind_target(GL_FRAMEBUFFER, image_fbo());
  glViewport(0, 0, full.x, full.y);
  const glm::ivec2 size = full;
  if (canvas.vertices().empty()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBindVertexArray(ui_vao);
  glBindBuffer(GL_ARRAY_BUFFER, ui_vbo);
  driver_call([&] {
    glBufferData(GL_ARRAY_BUFFER, canvas.vertices().size() * sizeof(Canvas2D::Vertex), canvas.vertices().data(),
                 GL_STREAM_DRAW);
  });
  ui_prog.use();
  ui_prog.set("u_size", glm::vec2(size));
  for (const auto& b : canvas.batches()) {
    if (b.scissor) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(b.clip.x, size.y - (b.clip.y + b.clip.w), std::max(b.clip.z, 0), std::max(b.clip.w, 0));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    glBindTexture(GL_TEXTURE_2D, gpu_tex(b.tex.get()));
    InDriver in(*this);
    glDrawArrays(GL_TRIANGLES, (GLint)b.first, (GLsizei)b.count);
    stats->draw_calls++;
    stats->ui_draw_calls++;
  }
  glDisable(GL_SCISSOR_TEST);
}

// Leaves GL as the next frame (and present()) expect it.
void Renderer::Impl::end_frame() {
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
  bind_target(GL_FRAMEBUFFER, 0);
}

// Mesh draws in list order; programs and materials are set only when they change from one draw to the next.
void Renderer::Impl::draw_meshes(const std::vector<Draw>& draws) {
  gl::Program* cur = nullptr;
  uint32_t cur_variant = ~0u;
  const StandardMaterial* cur_mat = nullptr;
  face_cull = -1;
  bound_tex = ~0u;
  for (const Draw& dr : draws) {
    if (dr.key.variant != cur_variant || !cur) {
      cur = mesh_prog(dr.key.variant);
      cur_variant = dr.key.variant;
      cur_mat = nullptr;
      if (!cur) continue;
      use_mesh_program(*cur);
    }
    if (!cur) continue;
    if (dr.key.mat != cur_mat) {
      cur_mat = dr.key.mat;
      use_material(*cur, cur_mat, dr.key.variant);
    }
    bind_instances(*dr.key.sg, dr.first);
    draw_surface(*dr.key.sg, dr.count, dr.first);
  }
}

// A mesh program with the frame's camera and light. Each program takes them once a frame (every pass draws with
// the same camera and light), and a material's values only where they differ from what the program holds.
void Renderer::Impl::use_mesh_program(gl::Program& p) {
  p.use();
  MeshUniforms& u = mesh_uniforms[&p];
  if (u.id != p.id()) {
    u = MeshUniforms{};
    u.id = p.id();
    const char* names[] = {"u_view_proj", "u_light_vp",       "u_cam_right",    "u_cam_up",     "u_cam_back",
                           "u_sun_dir",   "u_sun_color",      "u_amb_sky",      "u_amb_ground", "u_toon",
                           "u_rim",       "u_shadow_opacity", "u_shadow_texel", "u_albedo",     "u_uv_st",
                           "u_emission",  "u_alpha_cut",      "u_keep_scale"};
    for (int k = 0; k < MeshUniforms::COUNT; k++) u.loc[k] = p.loc(names[k]);
  }
  cur_uniforms = &u;
  if (u.frame == frame_no) return;
  u.frame = frame_no;
  u.has_mat = false;
  glm::vec3 amb_sky = glm::vec3(env->ambient_sky) * env->ambient_energy;
  glm::vec3 amb_ground = glm::vec3(env->ambient_ground) * env->ambient_energy;
  const GLint* l = u.loc;
  glUniformMatrix4fv(l[0], 1, GL_FALSE, &cam.vp[0][0]);
  glUniformMatrix4fv(l[1], 1, GL_FALSE, &light_vp[0][0]);
  glUniform3fv(l[2], 1, &cam.right[0]);
  glUniform3fv(l[3], 1, &cam.up[0]);
  glUniform3fv(l[4], 1, &cam.back[0]);
  const glm::vec3 to_sun = -sun_dir, sun_c = lin(sun_col / std::max(1.0f, 1.0f)), sky = lin(amb_sky * 1.4142f),
                  ground = lin(amb_ground * 1.4142f);
  glUniform3fv(l[5], 1, &to_sun[0]);
  glUniform3fv(l[6], 1, &sun_c[0]);
  glUniform3fv(l[7], 1, &sky[0]);
  glUniform3fv(l[8], 1, &ground[0]);
  glUniform1f(l[9], std::max(toon, 1.0f));
  glUniform1f(l[10], env->rim_strength);
  glUniform1f(l[11], sun ? sun->shadow_opacity : 0.0f);
  const glm::vec2 texel(1.0f / std::max(shadow_size, 1));
  glUniform2fv(l[12], 1, &texel[0]);
}

// A material's values, texture and face culling on the current mesh program.
void Renderer::Impl::use_material(gl::Program& p, const StandardMaterial* m, uint32_t variant) {
  (void)p;
  MeshUniforms& u = *cur_uniforms;
  const GLint* l = u.loc;
  const glm::vec4 uv(m->uv1_scale.x, m->uv1_scale.y, m->uv1_offset.x, m->uv1_offset.y);
  const glm::vec3 em = m->emission_enabled ? lin(glm::vec3(m->emission)) * m->emission_energy : glm::vec3(0.0f);
  const float keep = m->billboard_keep_scale ? 1.0f : 0.0f;
  // Compared bit for bit: a value the program holds is skipped only when it is exactly what would be sent.
  auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  if (!u.has_mat || !same(u.albedo, m->albedo_color)) glUniform4fv(l[13], 1, &m->albedo_color[0]);
  if (!u.has_mat || !same(u.uv_st, uv)) glUniform4fv(l[14], 1, &uv[0]);
  if (!u.has_mat || !same(u.emission, em)) glUniform3fv(l[15], 1, &em[0]);
  if (!u.has_mat || !same(u.alpha_cut, m->alpha_scissor_threshold)) glUniform1f(l[16], m->alpha_scissor_threshold);
  if (!u.has_mat || !same(u.keep_scale, keep)) glUniform1f(l[17], keep);
  u.has_mat = true;
  u.albedo = m->albedo_color;
  u.uv_st = uv;
  u.emission = em;
  u.alpha_cut = m->alpha_scissor_threshold;
  u.keep_scale = keep;
  if (variant & V_TEXTURE) {
    // A picture sent now may leave other bindings behind: bound again then.
    const Texture2D* tx = m->albedo_texture.get();
    const bool sent = tx && tx->gpu && tx->gpu_version == tx->version &&
                      (!static_cast<GpuTex*>(tx->gpu.get())->halved || halve_px || tx->rgba.empty());
    const GLuint t = gpu_tex(tx);
    if (t != bound_tex || !sent) glBindTexture(GL_TEXTURE_2D, t);
    bound_tex = sent ? t : ~0u;
  }
  const int cull = m->cull_mode == StandardMaterial::Cull::DISABLED || (variant & (V_BILLBOARD | V_BILLBOARD_Y)) ? 0
                   : m->cull_mode == StandardMaterial::Cull::FRONT                                               ? 1
                                                                                                                 : 2;
  if (cull == face_cull) return;
  if (cull == 0) {
    glDisable(GL_CULL_FACE);
  } else {
    if (face_cull <= 0) glEnable(GL_CULL_FACE);
    glCullFace(cull == 1 ? GL_FRONT : GL_BACK);
  }
  face_cull = cull;
}

void Renderer::present(glm::ivec2 ws) {
  if (!_ready || _size.x <= 0) return;
  Impl& d = *_d;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, ws.x, ws.y);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  float s = std::min(float(ws.x) / _size.x, float(ws.y) / _size.y);
  int w = int(_size.x * s + 0.5f), h = int(_size.y * s + 0.5f);
  int x = (ws.x - w) / 2, y = (ws.y - h) / 2;
  // Drawn rather than blitted: a software driver compiles shaders for its first blit, a tenth of a second.
  glViewport(x, y, w, h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  d.present_prog.use();
  d.present_prog.set("u_exact", (w == _size.x && h == _size.y) ? 1 : 0);
  d.present_prog.set("u_origin", glm::vec2(x, y));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, d.image_tex());
  glBindVertexArray(d.empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glEnable(GL_DEPTH_TEST);
}

void Renderer::clear_window(glm::ivec2 ws, glm::vec3 colour) {
  if (!_ready) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, ws.x, ws.y);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(colour.r, colour.g, colour.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

bool Renderer::read_pixels(std::vector<uint8_t>& rgba, glm::ivec2& size) {
  if (!_ready || _size.x <= 0 || !_d->final_fbo) return false;
  size = _size;
  rgba.resize(size_t(size.x) * size.y * 4);
  std::vector<uint8_t> tmp(rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _d->image_fbo());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, tmp.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  size_t row = size_t(size.x) * 4;
  for (int y = 0; y < size.y; y++) std::memcpy(&rgba[y * row], &tmp[(size.y - 1 - y) * row], row);
  return true;
}

bool Renderer::save_screenshot(const std::string& path, bool jpg, float quality) {
  std::vector<uint8_t> px;
  glm::ivec2 sz;
  if (!read_pixels(px, sz)) {
    std::fprintf(stderr, "screenshot: nothing drawn yet, %s not saved\n", path.c_str());
    return false;
  }
  return write_image(path, px, sz, jpg, quality);
}

}  // namespace pw
