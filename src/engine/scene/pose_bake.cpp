#include "engine/scene/pose_bake.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/mesh_instance.h"

namespace pw {

namespace {

struct Entry {
  // Held so the raw pointers in the key stay unique for as long as the bake lives.
  std::shared_ptr<const AnimationLibrary> lib;
  std::shared_ptr<const SkeletonData> skel;
  std::shared_ptr<const Skin> skin;
  std::vector<std::unique_ptr<PoseBake>> bakes;  // one per placement of the mesh under the skeleton
};

using Key = std::tuple<const void*, const void*, const void*>;
std::map<Key, Entry>& cache() {
  static std::map<Key, Entry> c;
  return c;
}
size_t g_bytes = 0;

int g_enabled = -1;

bool near(const glm::mat4& a, const glm::mat4& b) {
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++)
      if (std::abs(a[c][r] - b[c][r]) > 1e-5f) return false;
  return true;
}

// The mesh node's transform relative to the skeleton node, as the CPU skinning path finds it.
glm::mat4 relative_to(const Node3D* from, const Node3D* skel) {
  glm::mat4 m(1.0f);
  for (const Node* n = from; n; n = n->parent()) {
    if (n == skel) return m;
    if (auto* n3 = dynamic_cast<const Node3D*>(n)) m = n3->transform() * m;
  }
  return glm::inverse(skel->global_transform()) * from->global_transform();
}

std::unique_ptr<PoseBake> bake(const AnimationLibrary& lib, const SkeletonData& sd, const Skin& skin,
                               const glm::mat4& to_mesh) {
  auto pb = std::make_unique<PoseBake>();
  pb->joints = (int)skin.bind_bones.size();
  pb->to_mesh = to_mesh;
  size_t nb = sd.bones.size();
  std::vector<glm::vec3> pos(nb), scl(nb);
  std::vector<glm::quat> rot(nb);
  std::vector<glm::mat4> g(nb);
  for (const Animation& clip : lib.clips) {
    PoseBake::Clip c;
    c.first = (uint32_t)pb->mats.size();
    c.length = (float)clip.length;
    int n = clip.length > 0.0 ? std::max(1, (int)std::ceil(clip.length * PoseBake::RATE - 1e-6)) : 0;
    c.frames = n + 1;
    std::vector<int> bone_of(clip.tracks.size());
    for (size_t k = 0; k < clip.tracks.size(); k++) bone_of[k] = sd.find_bone(clip.tracks[k].target);
    for (int f = 0; f <= n; f++) {
      float t = n ? (float)(clip.length * f / n) : 0.0f;
      for (size_t b = 0; b < nb; b++) {
        pos[b] = sd.bones[b].rest_position;
        rot[b] = sd.bones[b].rest_rotation;
        scl[b] = sd.bones[b].rest_scale;
      }
      for (size_t k = 0; k < clip.tracks.size(); k++) {
        int b = bone_of[k];
        if (b < 0) continue;
        const AnimTrack& tr = clip.tracks[k];
        if (!tr.pos_times.empty()) pos[b] = sample_track(tr.pos_times, tr.pos_values, tr.pos_interp, t);
        if (!tr.rot_times.empty()) rot[b] = sample_track(tr.rot_times, tr.rot_values, tr.rot_interp, t);
        if (!tr.scale_times.empty()) scl[b] = sample_track(tr.scale_times, tr.scale_values, tr.scale_interp, t);
      }
      for (size_t b = 0; b < nb; b++) {
        glm::mat4 m = glm::translate(glm::mat4(1.0f), pos[b]) * glm::mat4_cast(rot[b]);
        m = glm::scale(m, scl[b]);
        int p = sd.bones[b].parent;
        g[b] = p >= 0 ? g[p] * m : m;
      }
      for (int j = 0; j < pb->joints; j++) {
        int b = skin.bind_bones[j];
        glm::mat4 bone = (b >= 0 && b < (int)nb) ? g[b] : glm::mat4(1.0f);
        pb->mats.push_back(to_mesh * bone * skin.inverse_binds[j]);
      }
    }
    pb->clips.push_back(c);
  }
  g_bytes += pb->mats.size() * sizeof(glm::mat4);
  return pb;
}

}  // namespace

void PoseBake::locate(int clip, float t, uint32_t* a, float* f) const {
  const Clip& c = clips[clip];
  if (c.frames <= 1 || c.length <= 0.0f) {
    *a = c.first;
    *f = 0.0f;
    return;
  }
  float x = std::clamp(t / c.length, 0.0f, 1.0f) * (float)(c.frames - 1);
  int i = std::min((int)x, c.frames - 2);
  *a = c.first + (uint32_t)(i * joints);
  *f = x - (float)i;
}

glm::mat4 PoseBake::sample(int clip, float t, int j) const {
  uint32_t a;
  float f;
  locate(clip, t, &a, &f);
  const glm::mat4& m0 = mats[a + j];
  if (f <= 0.0f) return m0;
  return m0 + (mats[a + joints + j] - m0) * f;
}

const PoseBake* PoseBake::for_mesh(const MeshInstance3D& mi) {
  if (!mi.is_skinned()) return nullptr;
  const Skeleton3D* sk = mi.skeleton.get();
  AnimationPlayer* p = sk->driver();
  if (!p || !p->poses_only(sk) || !p->library() || !sk->data()) return nullptr;
  const AnimationLibrary* lib = p->library().get();
  if (mi._bake && mi._bake_lib == lib && mi._bake_skin == mi.skin.get() && mi._bake_skel == sk) return mi._bake;
  mi._bake_lib = lib;
  mi._bake_skin = mi.skin.get();
  mi._bake_skel = sk;
  mi._bake = nullptr;
  if (mi.skin->inverse_binds.size() != mi.skin->bind_bones.size()) return nullptr;
  glm::mat4 to_mesh = glm::inverse(relative_to(&mi, sk));
  Entry& e = cache()[Key(lib, sk->data().get(), mi.skin.get())];
  if (!e.lib) {
    e.lib = p->library();
    e.skel = sk->data();
    e.skin = mi.skin;
  }
  for (auto& b : e.bakes)
    if (near(b->to_mesh, to_mesh)) return mi._bake = b.get();
  if (e.bakes.size() >= 4) return nullptr;  // placed many ways: not worth baking each
  e.bakes.push_back(bake(*lib, *sk->data(), *mi.skin, to_mesh));
  return mi._bake = e.bakes.back().get();
}

size_t PoseBake::total_bytes() { return g_bytes; }

bool PoseBake::enabled() {
  if (g_enabled < 0) {
    const char* v = std::getenv("PW_CPU_POSE");
    g_enabled = (v && *v && *v != '0') ? 0 : 1;
  }
  return g_enabled == 1;
}

void PoseBake::set_enabled(bool on) { g_enabled = on ? 1 : 0; }

}  // namespace pw
