/*
 * Samples animation clips into per-joint dual quaternions with a stretch, so a skinned mesh can be
 * posed from a clip index and a time. for_mesh() finds or makes the bake in a process-wide cache
 * keyed by library, skeleton data and skin, and remembers the answer on the mesh. make() only lays
 * out where each clip's frames go; ready() fills one clip on first use and has to succeed before
 * its data is read. locate() turns a time into a frame pair and a blend, which joint() evaluates
 * on the CPU.
 */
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

// Stays -1 until enabled() reads the environment or set_enabled() decides first; then 0 or 1.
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
  // The skeleton is not an ancestor of the node, so the two are related through world space.
  return glm::inverse(skel->global_transform()) * from->global_transform();
}

// Rotation (polar decomposition), stretch and translation of an affine matrix; false for a mirroring one.
bool split(const glm::mat4& m, PoseBake::Joint* out) {
  glm::mat3 a(m);
  // Near-zero determinants are refused along with negative ones: a uniform scale of 0.0001 is
  // already at the limit.
  if (glm::determinant(a) <= 1e-12f) return false;
  glm::mat3 r = a;
  glm::mat3 ata = glm::transpose(a) * a;
  float off = std::max({std::abs(ata[0][1]), std::abs(ata[0][2]), std::abs(ata[1][2])});
  // Columns at right angles (nearly every joint): the rotation is the columns made unit, no iteration needed.
  bool square = off <= 1e-7f * (ata[0][0] + ata[1][1] + ata[2][2]);
  if (square) r = glm::mat3(a[0] / std::sqrt(ata[0][0]), a[1] / std::sqrt(ata[1][1]), a[2] / std::sqrt(ata[2][2]));
  // Averaging a matrix with its inverse transpose converges on its rotation part. It stops once no
  // column moves by 1e-7, or after 30 rounds.
  for (int i = 0; i < 30 && !square; i++) {
    glm::mat3 next = 0.5f * (r + glm::inverse(glm::transpose(r)));
    float d = 0.0f;
    for (int c = 0; c < 3; c++) d = std::max(d, glm::length(next[c] - r[c]));
    r = next;
    if (d < 1e-7f) break;
  }
  // What remains after undoing the rotation is the stretch. It is symmetric but for rounding, so
  // mirrored entries are averaged and six numbers hold it.
  glm::mat3 st = glm::transpose(r) * a;
  glm::quat q = glm::normalize(glm::quat_cast(r));
  glm::vec3 t(m[3]);
  // The dual part is half the product of the translation, as a quaternion with w = 0, and the
  // rotation.
  glm::quat d = glm::quat(0.0f, t.x, t.y, t.z) * q * 0.5f;
  out->real = glm::vec4(q.x, q.y, q.z, q.w);
  out->dual = glm::vec4(d.x, d.y, d.z, d.w);
  out->stretch_a = glm::vec4(st[0][0], st[1][1], st[2][2], 0.5f * (st[0][1] + st[1][0]));
  out->stretch_b = glm::vec4(0.5f * (st[0][2] + st[2][0]), 0.5f * (st[1][2] + st[2][1]), 0.0f, 0.0f);
  return true;
}

// Frames per second for a clip: when every key sits on one grid (the usual baked export), a whole number of
// frames per key step, so each key is a frame and no frame blends across a key's turn; else RATE.
float frame_rate(const Animation& clip) {
  if (clip.length <= 0.0) return 0.0f;
  double step = 0.0;
  auto each = [&](auto&& f) {
    for (const AnimTrack& t : clip.tracks)
      for (const auto* ts : {&t.pos_times, &t.rot_times, &t.scale_times})
        for (float k : *ts) f(k);
  };
  for (const AnimTrack& t : clip.tracks)
    for (const auto* ts : {&t.pos_times, &t.rot_times, &t.scale_times})
      for (size_t i = 1; i < ts->size(); i++) {
        double d = (*ts)[i] - (*ts)[i - 1];
        // The smallest gap between neighbouring keys is the candidate grid step; gaps up to 1e-4
        // count as duplicate keys.
        if (d > 1e-4 && (step == 0.0 || d < step)) step = d;
      }
  bool grid = step > 1.0 / 240.0;
  if (grid)
    each([&](float k) {
      double q = k / step;
      if (std::abs(q - std::round(q)) > 1e-3) grid = false;
    });
  // A clip shorter than 1/60 s gets a higher rate, so that its length still spans one whole frame
  // step.
  if (!grid) return (float)std::max(PoseBake::RATE, 1.0 / clip.length);
  // Keys 1/24 s apart give 2.5 frames per key, rounded up to 3, so the rate is 72. The small
  // subtraction keeps 1/30 s keys at 2 frames when rounding lands just above.
  double per_key = std::ceil(step * PoseBake::RATE - 1e-3);
  return (float)(per_key / step);
}

}  // namespace

std::unique_ptr<PoseBake> PoseBake::make(const AnimationLibrary& lib, const SkeletonData& sd, const Skin& skin,
                                         const glm::mat4& to_mesh) {
  auto pb = std::make_unique<PoseBake>();
  pb->joints = (int)skin.bind_bones.size();
  pb->to_mesh = to_mesh;
  pb->lib = &lib;
  pb->skel = &sd;
  pb->skin = &skin;
  for (const Animation& clip : lib.clips) {
    Clip c;
    // Offsets cover every clip, baked or not, so they do not move when a clip is baked later.
    c.first = pb->total;
    c.rate = frame_rate(clip);
    // Both ends are frames: one second at 60 gives 61. A clip with no length keeps a single frame.
    c.frames = (c.rate > 0.0f ? (int)std::ceil(clip.length * c.rate - 1e-3) : 0) + 1;
    pb->total += (uint32_t)(c.frames * pb->joints);
    pb->clips.push_back(std::move(c));
  }
  return pb;
}

bool PoseBake::ready(int clip_i) const {
  const Clip& c = clips[clip_i];
  // A failure is remembered as well, so a clip that cannot be baked is not sampled again.
  if (c.state) return c.state > 0;
  const Animation& clip = lib->clips[clip_i];
  const SkeletonData& sd = *skel;
  size_t nb = sd.bones.size();
  std::vector<glm::vec3> pos(nb), scl(nb);
  std::vector<glm::quat> rot(nb);
  std::vector<glm::mat4> g(nb);
  std::vector<int> bone_of(clip.tracks.size());
  for (size_t k = 0; k < clip.tracks.size(); k++) bone_of[k] = sd.find_bone(clip.tracks[k].target);
  c.data.reserve((size_t)c.frames * joints);
  for (int f = 0; f < c.frames; f++) {
    float t = c.frames > 1 ? (float)(f / (double)c.rate) : 0.0f;  // keys hold their last value past the end
    // Start each frame from the rest pose: a bone without a track, or a track without one of the
    // three channels, keeps its rest value there.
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
      // Relies on parents coming before their children in the bone list, since g[p] must already
      // hold this frame's matrix.
      g[b] = p >= 0 ? g[p] * m : m;
    }
    for (int j = 0; j < joints; j++) {
      int b = skin->bind_bones[j];
      glm::mat4 bone = (b >= 0 && b < (int)nb) ? g[b] : glm::mat4(1.0f);
      Joint pj;
      if (!split(to_mesh * bone * skin->inverse_binds[j], &pj)) {
        // One bad joint rejects the whole clip, and the frames made so far are released.
        c.data = {};
        c.state = -1;
        return false;
      }
      c.data.push_back(pj);
    }
  }
  c.state = 1;
  return true;
}

void PoseBake::locate(int clip, float t, uint32_t* a, float* f) const {
  const Clip& c = clips[clip];
  if (c.frames <= 1) {
    *a = c.first;
    *f = 0.0f;
    return;
  }
  float x = std::clamp(t * c.rate, 0.0f, (float)(c.frames - 1));
  // Capped so that a next frame exists. With 61 frames at rate 60, t = 1 gives x = 60, i = 59 and
  // a blend of 1, which is exactly the last frame.
  int i = std::min((int)x, c.frames - 2);
  *a = c.first + (uint32_t)(i * joints);
  *f = x - (float)i;
}

glm::mat4 PoseBake::joint(int clip, float t, int j) const {
  // The same arithmetic as the vertex shader's joint().
  uint32_t a;
  float f;
  if (!ready(clip)) return glm::mat4(1.0f);
  locate(clip, t, &a, &f);
  const Clip& c = clips[clip];
  // locate() counts joints over the whole layout, while data starts at this clip's own frame 0.
  a -= c.first;
  const Joint& p = c.data[a + j];
  glm::vec4 r = p.real, d = p.dual, sa = p.stretch_a, sb = p.stretch_b;
  if (f > 0.0f) {
    const Joint& n = c.data[a + joints + j];
    // A quaternion and its negative are the same rotation; flipping the sign takes the shorter
    // arc. The dual part must use the same sign.
    float k = glm::dot(r, n.real) < 0.0f ? -f : f;
    r = r * (1.0f - f) + n.real * k;
    d = d * (1.0f - f) + n.dual * k;
    sa = glm::mix(sa, n.stretch_a, f);
    sb = glm::mix(sb, n.stretch_b, f);
  }
  float len = glm::length(r);
  r /= len;
  // Both halves are divided by the real part's length, or the translation would be scaled by the
  // blend.
  d /= len;
  glm::vec3 rv(r), dv(d);
  // Undoes the packing in split(): twice the dual part times the conjugate of the real part.
  glm::vec3 tr = 2.0f * (r.w * dv - d.w * rv + glm::cross(rv, dv));
  glm::mat3 rot = glm::mat3_cast(glm::quat(r.w, r.x, r.y, r.z));
  glm::mat3 st(sa.x, sa.w, sb.x, sa.w, sa.y, sb.y, sb.x, sb.y, sa.z);
  glm::mat3 m = rot * st;
  return glm::mat4(glm::vec4(m[0], 0.0f), glm::vec4(m[1], 0.0f), glm::vec4(m[2], 0.0f), glm::vec4(tr, 1.0f));
}

const PoseBake* PoseBake::for_mesh(const MeshInstance3D& mi) {
  if (!mi.is_skinned()) return nullptr;
  const Skeleton3D* sk = mi.skeleton.get();
  AnimationPlayer* p = sk->driver();
  if (!p || !p->poses_only(sk) || !p->library() || !sk->data()) return nullptr;
  const AnimationLibrary* lib = p->library().get();
  if (mi._bake_lib == lib && mi._bake_skin == mi.skin.get() && mi._bake_skel == sk) return mi._bake;
  mi._bake_lib = lib;
  mi._bake_skin = mi.skin.get();
  mi._bake_skel = sk;
  // Set before the checks below, so a refusal is remembered too and the lookup is not repeated
  // until one of the three pointers changes.
  mi._bake = nullptr;
  if (mi.skin->inverse_binds.size() != mi.skin->bind_bones.size()) return nullptr;
  glm::mat4 to_mesh = glm::inverse(relative_to(&mi, sk));
  Entry& e = cache()[Key(lib, sk->data().get(), mi.skin.get())];
  // The bakes keep raw pointers to these three, so the entry takes shared ownership before the
  // first bake is made.
  if (!e.lib) {
    e.lib = p->library();
    e.skel = sk->data();
    e.skin = mi.skin;
  }
  for (auto& b : e.bakes)
    if (near(b->to_mesh, to_mesh)) return mi._bake = b.get();
  if (e.bakes.size() >= 4) return nullptr;  // placed many ways: not worth baking each
  e.bakes.push_back(make(*lib, *sk->data(), *mi.skin, to_mesh));
  return mi._bake = e.bakes.back().get();
}

bool PoseBake::enabled() {
  if (g_enabled < 0) {
    const char* v = std::getenv("PW_CPU_POSE");
    // Unset, empty or starting with '0' leaves GPU posing on; other values turn it off.
    g_enabled = (v && *v && *v != '0') ? 0 : 1;
  }
  return g_enabled == 1;
}

void PoseBake::set_enabled(bool on) { g_enabled = on ? 1 : 0; }

}  // namespace pw
