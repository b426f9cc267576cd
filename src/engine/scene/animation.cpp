/*
 * Plays animation clips on skeleton bones and plain nodes, with a crossfade from the clip before.
 * Starting a clip sets its time, advance steps it, and _pose records the result in _posed as
 * clips, times and a weight. write_pose then turns that record into bone and node values, either
 * at once or later when only skeletons are driven. The tracks reach their targets through _binds,
 * which _bind builds from the node tree and which runs parallel to the library's clips and tracks.
 * bone_global works out a single bone from the same record without writing anything.
 */
#include "engine/scene/animation.h"

#include "engine/core/scene_tree.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/node3d.h"
#include "engine/scene/skeleton.h"

namespace pw {

// When off, advance() still moves time and reports the end of clips, but records no pose and owes
// none.
bool AnimationPlayer::evaluate_poses = true;

int AnimationLibrary::find(const std::string& name) const {
  for (size_t i = 0; i < clips.size(); i++)
    if (clips[i].name == name) return (int)i;
  return -1;
}

void AnimationPlayer::set_library(std::shared_ptr<const AnimationLibrary> lib) {
  _lib = std::move(lib);
  // Loop flags are copied per player, so set_loop() does not touch the library, which may be
  // shared.
  _loop.clear();
  if (_lib)
    for (auto& c : _lib->clips) _loop.push_back(c.loop ? 1 : 0);
  _bound = false;
  _cur = _prev = -1;
  _cur_name.clear();
  _playing = false;
  // The recorded pose holds clip indices of the old library and would point at the wrong clips in
  // the new one.
  _posed = PoseState();
}

void AnimationPlayer::add_animation(Animation a) {
  // The library is shared and const, so the clip goes into a copy; other holders of the old one
  // see no change.
  auto lib = _lib ? std::make_shared<AnimationLibrary>(*_lib) : std::make_shared<AnimationLibrary>();
  std::string cur = _cur_name;
  int i = lib->find(a.name);
  // Read before the clip is moved from.
  char loop = a.loop ? 1 : 0;
  if (i >= 0)
    lib->clips[i] = std::move(a);
  else {
    lib->clips.push_back(std::move(a));
    i = (int)lib->clips.size() - 1;
  }
  auto loops = _loop;
  _lib = lib;
  // Flags changed by set_loop() survive for the other clips; only the added or replaced clip takes
  // its own flag.
  loops.resize(lib->clips.size(), 0);
  loops[i] = loop;
  _loop = loops;
  _bound = false;
  _cur = cur.empty() ? -1 : _lib->find(cur);
  // A running crossfade is dropped, while the current clip keeps its time.
  _prev = -1;
  _posed = PoseState();
}

std::vector<std::string> AnimationPlayer::get_animation_list() const {
  std::vector<std::string> out;
  if (_lib)
    for (auto& c : _lib->clips) out.push_back(c.name);
  return out;
}

const Animation* AnimationPlayer::get_animation(const std::string& name) const {
  int i = _lib ? _lib->find(name) : -1;
  // The pointer goes into the present library, so it should not be kept across set_library() or
  // add_animation().
  return i >= 0 ? &_lib->clips[i] : nullptr;
}

void AnimationPlayer::set_loop(const std::string& name, bool loop) {
  int i = _lib ? _lib->find(name) : -1;
  if (i >= 0) _loop[i] = loop ? 1 : 0;
}

bool AnimationPlayer::is_looping(const std::string& name) const {
  int i = _lib ? _lib->find(name) : -1;
  return i >= 0 && _loop[i];
}

double AnimationPlayer::current_animation_length() const { return _cur >= 0 ? _lib->clips[_cur].length : 0.0; }

void AnimationPlayer::play(const std::string& name, double custom_blend, double custom_speed) {
  if (name.empty()) {
    // An empty name resumes the current clip from where it stands.
    if (_cur >= 0) _playing = true;
    return;
  }
  int i = _lib ? _lib->find(name) : -1;
  if (i < 0) return;
  _start(i, name, custom_blend, custom_speed);
}

void AnimationPlayer::play_index(int clip, double custom_blend, double custom_speed) {
  if (!_lib || clip < 0 || clip >= (int)_lib->clips.size()) return;
  _start(clip, _lib->clips[clip].name, custom_blend, custom_speed);
}

void AnimationPlayer::_start(int i, const std::string& name, double custom_blend, double custom_speed) {
  double blend = custom_blend < 0.0 ? default_blend_time : custom_blend;
  if (_cur >= 0 && blend > 0.0) {
    // The clip that was current becomes the one to fade from. If a fade was already running, its
    // older clip is dropped, as only two clips are ever mixed.
    _prev = _cur;
    _prev_t = _cur_t;
    // A clip that was not playing is held still while it fades out.
    _prev_speed = _playing ? _cur_speed : 0.0;
    _blend_len = blend;
    _blend_t = 0.0;
  } else {
    _prev = -1;
  }
  _w = 1.0f;
  _cur = i;
  if (&name != &_cur_name) _cur_name = name;
  _cur_speed = custom_speed;
  _cur_t = custom_speed * speed_scale < 0.0 ? _lib->clips[i].length : 0.0;
  _playing = true;
  _starts++;
  // A step of no length poses the new clip at once. In a crossfade its weight is then 0, so the
  // old clip still shows in full.
  if (evaluate_poses) advance(0.0);
}

void AnimationPlayer::stop(bool keep_state) {
  _playing = false;
  _prev = -1;
  _w = 1.0f;
  if (!keep_state) _cur_t = 0.0;
}

void AnimationPlayer::seek(double seconds, bool update) {
  if (_cur < 0) return;
  _cur_t = std::clamp(seconds, 0.0, _lib->clips[_cur].length);
  if (update) {
    // advance() moves and poses only a playing clip, so the flag is raised for this one call and
    // then put back.
    bool was = _playing;
    _playing = true;
    advance(0.0);
    _playing = was;
  }
}

static double step_time(double t, double d, double len, bool loop, bool* ended) {
  t += d;
  *ended = false;
  if (len <= 0.0) {
    *ended = !loop;
    // A clip without length has only the time 0; unless it loops, it ends on its first step. This
    // also keeps fmod from dividing by zero.
    return 0.0;
  }
  if (loop) {
    // Wraps both ways. For a length of 2, 1.5 + 1.0 gives 0.5, and 0.25 - 0.5 gives -0.25, which
    // the next line lifts to 1.75.
    t = std::fmod(t, len);
    if (t < 0.0) t += len;
  } else if (t >= len) {
    t = len;
    *ended = true;
  } else if (t <= 0.0 && d < 0.0) {
    // Time 0 counts as the end only when stepping backwards; otherwise a clip would finish on the
    // zero step that starts it.
    t = 0.0;
    *ended = true;
  }
  return t;
}

void AnimationPlayer::advance(double dt) {
  SceneTree* tree = SceneTree::current();
  // With a tree whose pose_step is off, time moves on but posing is put off to a later step.
  bool pose_now = evaluate_poses && (!tree || tree->pose_step);
  if (!_playing || _cur < 0 || !_lib) {
    // A clip that ended on a step nobody drew still owes its last pose.
    if (_pose_pending && pose_now && _cur >= 0 && _lib) {
      _prev = -1;
      _w = 1.0f;
      _pose();
    }
    return;
  }
  const Animation& clip = _lib->clips[_cur];
  bool ended = false;
  _cur_t = step_time(_cur_t, dt * speed_scale * _cur_speed, clip.length, _loop[_cur], &ended);
  _w = 1.0f;
  if (_prev >= 0) {
    bool pe = false;
    _prev_t = step_time(_prev_t, dt * speed_scale * _prev_speed, _lib->clips[_prev].length, _loop[_prev], &pe);
    // The fade runs on plain dt, unaffected by the speed factors: 0.05 into a fade of 0.2 gives a
    // weight of 0.25.
    _blend_t += dt;
    if (_blend_t >= _blend_len)
      _prev = -1;
    else
      _w = (float)(_blend_t / _blend_len);
  }
  if (pose_now)
    _pose();
  else if (evaluate_poses)
    _pose_pending = true;
  // The signal comes last, once the state is settled, so that a handler may start another clip
  // without having it overwritten here.
  if (ended) {
    _playing = false;
    _prev = -1;
    _w = 1.0f;
    animation_finished.emit(_cur_name);
  }
}

// Records the pose of this step; writes it now unless the skeletons take it on demand.
void AnimationPlayer::_pose() {
  if (!_bound) _bind();
  _pose_pending = false;
  _posed.clip = _cur;
  _posed.t = (float)_cur_t;
  _posed.from = _prev;
  _posed.from_t = (float)_prev_t;
  // Without a clip to fade from, the current one must count in full.
  _posed.weight = _prev >= 0 ? _w : 1.0f;
  if (!_on_demand) {
    write_pose();
    return;
  }
  // On demand, the skeletons are only marked and told of the change; write_pose() clears the mark
  // when it writes the values.
  for (auto* s : _skels) {
    s->_owed = true;
    s->pose_changed();
  }
}

void AnimationPlayer::write_pose() {
  if (!_lib || _posed.clip < 0 || _posed.clip >= (int)_lib->clips.size()) return;
  if (!_bound) _bind();
  // The old clip is written in full first and the current one mixed over it: at weight 0.25, a
  // position going from 0 to 4 comes out as 1. A channel that only the old clip has keeps the old
  // clip's value.
  if (_posed.from >= 0) _apply(_posed.from, _posed.from_t, 1.0f);
  _apply(_posed.clip, _posed.t, _posed.weight);
  for (auto* s : _skels) {
    s->_owed = false;
    s->pose_changed();
  }
}

void AnimationPlayer::_bind() {
  // Set before the early returns, so a player without a library or root does not search again on
  // each pose until the flag is cleared.
  _bound = true;
  _binds.clear();
  _skels.clear();
  if (!_lib) return;
  Node* root = root_node ? root_node.get() : parent();
  if (!root) return;
  std::vector<Skeleton3D*> skels;
  std::vector<Node3D*> nodes;
  auto walk = [&](auto&& self, Node* n) -> void {
    if (auto* s = dynamic_cast<Skeleton3D*>(n)) skels.push_back(s);
    if (auto* n3 = dynamic_cast<Node3D*>(n)) nodes.push_back(n3);
    for (auto& c : n->children()) self(self, c.get());
  };
  walk(walk, root);
  for (auto& clip : _lib->clips) {
    std::vector<Target> ts(clip.tracks.size());
    for (size_t k = 0; k < clip.tracks.size(); k++) {
      const std::string& name = clip.tracks[k].target;
      // Bones go before nodes of the same name, and the first skeleton in tree order that has the
      // bone wins.
      for (auto* s : skels) {
        int b = s->find_bone(name);
        if (b >= 0) {
          ts[k].skel = s;
          ts[k].bone = b;
          if (std::find(_skels.begin(), _skels.end(), s) == _skels.end()) _skels.push_back(s);
          break;
        }
      }
      if (!ts[k].skel)
        for (auto* n : nodes)
          if (n->name() == name) {
            ts[k].node = n;
            break;
          }
    }
    // Tracks without a target keep an empty entry, so that indices into _binds match those of
    // clips and tracks.
    _binds.push_back(std::move(ts));
  }
  // Poses on demand only when nothing but bones moves: plain nodes must be written on every step.
  _on_demand = !_skels.empty();
  for (auto& ts : _binds)
    for (auto& t : ts)
      if (t.node) _on_demand = false;
  // A skeleton written on every step needs no driver, so one set by an earlier binding is cleared.
  for (auto* s : _skels) s->_driver = _on_demand ? Ref<AnimationPlayer>(this) : Ref<AnimationPlayer>();
}

namespace {

// Index of the last key at or before t (keys ascending), and the weight towards the next.
inline int key_at(const std::vector<float>& times, float t, float* f) {
  // There must be at least one key. At or outside the ends the weight is 0, which tells callers
  // not to read the key after the returned one.
  size_t n = times.size();
  if (n == 1 || t <= times[0]) {
    *f = 0.0f;
    return 0;
  }
  if (t >= times[n - 1]) {
    *f = 0.0f;
    return (int)n - 1;
  }
  // Keys are nearly always evenly spaced: guess from the spacing, step to the key, search only when far off.
  size_t i = (size_t)((t - times[0]) * (float)(n - 1) / (times[n - 1] - times[0]));
  // Keeps i + 1 a valid key even if rounding puts the guess on the last one. For keys at 0, 0.1,
  // 0.2, 0.3 and 0.4, t = 0.25 guesses 2.5, cut to 2.
  if (i > n - 2) i = n - 2;
  if (times[i] > t) {
    if (i > 0 && times[i - 1] <= t)
      i--;
    else
      i = std::upper_bound(times.begin(), times.end(), t) - times.begin() - 1;
  } else if (times[i + 1] <= t) {
    if (i + 2 < n && times[i + 2] > t)
      i++;
    else
      i = std::upper_bound(times.begin(), times.end(), t) - times.begin() - 1;
  }
  // Here times[i] <= t < times[i + 1]; for t = 0.25 between 0.2 and 0.3 the weight is 0.5.
  float span = times[i + 1] - times[i];
  *f = span > 0.0f ? (t - times[i]) / span : 0.0f;
  return (int)i;
}

// Cubic Hermite curve from p0 (s = 0) to p1 (s = 1) with end tangents m0 and m1. At s = 0.5 the
// factors are 0.5 for each point, 0.125 for m0 and -0.125 for m1.
template <class V>
inline V hermite(const V& p0, const V& m0, const V& p1, const V& m1, float s) {
  float s2 = s * s, s3 = s2 * s;
  return p0 * (2.0f * s3 - 3.0f * s2 + 1.0f) + m0 * (s3 - 2.0f * s2 + s) + p1 * (-2.0f * s3 + 3.0f * s2) +
         m1 * (s3 - s2);
}

// Curves are rare: kept out of line so the common linear path stays small enough to inline.
[[gnu::noinline]] glm::vec3 cubic_at(const std::vector<float>& ts, const std::vector<glm::vec3>& vs, int i, float f) {
  // Each key holds three values: incoming tangent, value, outgoing tangent. For i = 2 the curve
  // uses 7 and 8 of this key and 9 and 10 of the next. A weight of 0 must return here, as the last
  // key has no next one.
  if (f <= 0.0f) return vs[3 * i + 1];
  // Tangents are per unit of time, so they are scaled by the time between the keys.
  float td = ts[i + 1] - ts[i];
  return hermite(vs[3 * i + 1], vs[3 * i + 2] * td, vs[3 * i + 4], vs[3 * i + 3] * td, f);
}

[[gnu::noinline]] glm::quat cubic_at(const std::vector<float>& ts, const std::vector<glm::quat>& vs, int i, float f) {
  if (f <= 0.0f) return glm::normalize(vs[3 * i + 1]);
  float td = ts[i + 1] - ts[i];
  auto v4 = [](const glm::quat& q) { return glm::vec4(q.x, q.y, q.z, q.w); };
  // The curve is taken on the four components separately, which leaves the unit sphere, so the
  // result is normalised; one too short to divide by falls back to the key's value.
  glm::vec4 q = hermite(v4(vs[3 * i + 1]), v4(vs[3 * i + 2]) * td, v4(vs[3 * i + 4]), v4(vs[3 * i + 3]) * td, f);
  float len = glm::length(q);
  return len > 1e-12f ? glm::quat(q.w / len, q.x / len, q.y / len, q.z / len) : glm::normalize(vs[3 * i + 1]);
}

// Needs d well below 1, as slerp_short ensures, because the weights are divided by sin(th). For d
// = 0.7071 and f = 0.5, both weights are about 0.541.
[[gnu::noinline]] glm::quat slerp_wide(const glm::quat& a, const glm::quat& b, float d, float f) {
  float th = std::acos(std::min(d, 1.0f)), s = std::sin(th);
  float wa = std::sin((1.0f - f) * th) / s, wb = std::sin(f * th) / s;
  return glm::normalize(glm::quat(a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb));
}

// Spherical interpolation the short way round. Keys less than ten degrees apart (most keys of a baked clip)
// take the normalised lerp: it strays from the arc by at most 0.0012 degrees there, and skips the acos and sines.
inline glm::quat slerp_short(const glm::quat& a, glm::quat b, float f) {
  float d = glm::dot(a, b);
  // q and -q are the same rotation; flipping one when the dot product is negative takes the
  // shorter arc.
  if (d < 0.0f) b = -b, d = -d;
  if (d <= 0.99619f) return slerp_wide(a, b, d, f);  // cos(5 degrees): half the turn between the keys
  return glm::normalize(
      glm::quat(a.w + (b.w - a.w) * f, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f));
}

inline glm::vec3 sample_at(const std::vector<float>& ts, const std::vector<glm::vec3>& vs, Interp mode, float t) {
  float f;
  int i = key_at(ts, t, &f);
  if (mode == Interp::CUBIC) return cubic_at(ts, vs, i, f);
  // A mode that is neither CUBIC nor LINEAR holds each key's value until the next key.
  return f > 0.0f && mode == Interp::LINEAR ? glm::mix(vs[i], vs[i + 1], f) : vs[i];
}

inline glm::quat sample_at(const std::vector<float>& ts, const std::vector<glm::quat>& vs, Interp mode, float t) {
  float f;
  int i = key_at(ts, t, &f);
  if (mode == Interp::CUBIC) return cubic_at(ts, vs, i, f);
  return f > 0.0f && mode == Interp::LINEAR ? slerp_short(vs[i], vs[i + 1], f) : vs[i];
}

}  // namespace

glm::vec3 sample_track(const std::vector<float>& ts, const std::vector<glm::vec3>& vs, Interp mode, float t) {
  return sample_at(ts, vs, mode, t);
}

glm::quat sample_track(const std::vector<float>& ts, const std::vector<glm::quat>& vs, Interp mode, float t) {
  return sample_at(ts, vs, mode, t);
}

// One track's values at t, blended into a local pose with weight w.
static inline void apply_track(const AnimTrack& tr, float ft, float w, glm::vec3* pos, glm::quat* rot, glm::vec3* scl) {
  // A channel without keys leaves its output as it was, so partial tracks keep whatever the pose
  // held before.
  if (!tr.pos_times.empty()) {
    glm::vec3 v = sample_at(tr.pos_times, tr.pos_values, tr.pos_interp, ft);
    *pos = w >= 1.0f ? v : glm::mix(*pos, v, w);
  }
  if (!tr.rot_times.empty()) {
    glm::quat q = sample_at(tr.rot_times, tr.rot_values, tr.rot_interp, ft);
    *rot = w >= 1.0f ? q : glm::slerp(*rot, q, w);
  }
  if (!tr.scale_times.empty()) {
    glm::vec3 v = sample_at(tr.scale_times, tr.scale_values, tr.scale_interp, ft);
    *scl = w >= 1.0f ? v : glm::mix(*scl, v, w);
  }
}

void AnimationPlayer::_apply(int clip_i, double t, float w) {
  const Animation& clip = _lib->clips[clip_i];
  // Needs _bind() to have run for this library.
  const auto& binds = _binds[clip_i];
  float ft = (float)t;
  for (size_t k = 0; k < clip.tracks.size(); k++) {
    const AnimTrack& tr = clip.tracks[k];
    const Target& tg = binds[k];
    if (tg.skel) {
      apply_track(tr, ft, w, &tg.skel->pose_position[tg.bone], &tg.skel->pose_rotation[tg.bone],
                  &tg.skel->pose_scale[tg.bone]);
    } else if (tg.node) {
      // Rotation is written to quat, so the node is switched to it.
      tg.node->use_quat = true;
      apply_track(tr, ft, w, &tg.node->position, &tg.node->quat, &tg.node->scale);
    }
  }
}

glm::mat4 AnimationPlayer::bone_global(const Skeleton3D* skel, int bone) const {
  std::vector<int> chain;
  // Gathers the bones from this one up to its root, where the parent is negative. A bone out of
  // range leaves the chain empty and gives the identity.
  for (int b = bone; b >= 0 && b < skel->bone_count(); b = skel->data()->bones[b].parent) chain.push_back(b);
  glm::mat4 m(1.0f);
  for (int k = (int)chain.size() - 1; k >= 0; k--) {
    int b = chain[k];
    // Works on copies that start from the skeleton's present values, so channels without a track
    // keep them, as they do in write_pose().
    glm::vec3 pos = skel->pose_position[b], scl = skel->pose_scale[b];
    glm::quat rot = skel->pose_rotation[b];
    // The same writes write_pose() makes to this bone, in the same order.
    auto one = [&](int clip_i, float t, float w) {
      const Animation& clip = _lib->clips[clip_i];
      const auto& binds = _binds[clip_i];
      for (size_t i = 0; i < clip.tracks.size(); i++)
        if (binds[i].skel == skel && binds[i].bone == b) apply_track(clip.tracks[i], t, w, &pos, &rot, &scl);
    };
    if (_lib && _bound && _posed.clip >= 0) {
      if (_posed.from >= 0) one(_posed.from, _posed.from_t, 1.0f);
      one(_posed.clip, _posed.t, _posed.weight);
    }
    glm::mat4 l = glm::scale(glm::translate(glm::mat4(1.0f), pos) * glm::mat4_cast(rot), scl);
    // The chain is walked from its end, the root, so each parent's matrix is ready before its
    // child is multiplied on.
    m = k == (int)chain.size() - 1 ? l : m * l;
  }
  return m;
}

}  // namespace pw
