#pragma once
// Named clips that pose a model's skeleton bones (or move its plain nodes), played with cross-fades.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace pw {

class Node3D;
class Skeleton3D;

// How values between two keys are found: hold the earlier key, blend (spherically for rotations), or a cubic
// Hermite curve through the keys with the tangents stored beside each value.
enum class Interp : uint8_t { LINEAR, STEP, CUBIC };

// Keys of one bone or node: position, rotation and scale, each with its own times (seconds, ascending) and mode.
// CUBIC values hold three entries per key: in-tangent, value, out-tangent (tangents per second).
struct AnimTrack {
  std::string target;  // bone name, or the name of a Node3D under the player's root
  Interp pos_interp = Interp::LINEAR, rot_interp = Interp::LINEAR, scale_interp = Interp::LINEAR;
  std::vector<float> pos_times;
  std::vector<glm::vec3> pos_values;
  std::vector<float> rot_times;
  std::vector<glm::quat> rot_values;
  std::vector<float> scale_times;
  std::vector<glm::vec3> scale_values;
};

struct Animation {
  std::string name;
  double length = 0.0;  // seconds
  bool loop = false;    // default; each player may change it for itself
  std::vector<AnimTrack> tracks;
};

// The clips of one model, shared by every copy of it.
struct AnimationLibrary {
  std::vector<Animation> clips;
  int find(const std::string& name) const;
};

// Values of a track at time t as the glTF sampler modes define them (clamped to the first and last key).
glm::vec3 sample_track(const std::vector<float>& times, const std::vector<glm::vec3>& values, Interp mode, float t);
glm::quat sample_track(const std::vector<float>& times, const std::vector<glm::quat>& values, Interp mode, float t);

class AnimationPlayer : public Node {
 public:
  explicit AnimationPlayer(std::string name = "AnimationPlayer") : Node(std::move(name)) {}

  void set_library(std::shared_ptr<const AnimationLibrary> lib);
  const std::shared_ptr<const AnimationLibrary>& library() const { return _lib; }
  // Adds (or replaces) a clip; the player then holds its own copy of the library.
  void add_animation(Animation a);

  bool has_animation(const std::string& name) const { return _lib && _lib->find(name) >= 0; }
  // Index of a clip in the library (-1 when unknown): callers that start clips often resolve names once.
  int clip_index(const std::string& name) const { return _lib ? _lib->find(name) : -1; }
  std::vector<std::string> get_animation_list() const;
  const Animation* get_animation(const std::string& name) const;
  // Loop flag of a clip for this player only (the shared library is not changed).
  void set_loop(const std::string& name, bool loop);
  bool is_looping(const std::string& name) const;

  // Starts a clip, cross-fading from the current pose over `custom_blend` seconds (negative: default_blend_time).
  // The clip runs at speed_scale * custom_speed. Playing the running clip again restarts it. An empty name
  // resumes the current clip; an unknown name does nothing.
  void play(const std::string& name = "", double custom_blend = -1.0, double custom_speed = 1.0);
  // The same by clip index; an index out of range does nothing.
  void play_index(int clip, double custom_blend = -1.0, double custom_speed = 1.0);
  void stop(bool keep_state = false);
  bool is_playing() const { return _playing; }
  // The clip playing (or last played, once a one-shot clip has ended: then is_playing() is false).
  const std::string& current_animation() const { return _cur_name; }
  double current_animation_position() const { return _cur_t; }
  double current_animation_length() const;
  void seek(double seconds, bool update = true);
  // Playback rate that stays in force across play() calls.
  double speed_scale = 1.0;
  double default_blend_time = 0.0;
  // How many times a clip was started (for tests and the debug overlay).
  uint64_t start_count() const { return _starts; }

  // The node whose subtree holds the animated skeleton and nodes; nullptr: the player's parent.
  Ref<Node> root_node;

  Signal<const std::string&> animation_finished;

  // Advances time and poses the model; process() calls this with the frame's step.
  void advance(double dt);
  void process(double dt) override { advance(dt); }

  // When false, time still advances (gameplay timing is the same) but no pose is written (headless runs).
  static bool evaluate_poses;
  bool _pose_pending = false;

  // What the last posing step showed: a clip and its time, faded in over the clip it started from.
  struct PoseState {
    int clip = -1;
    float t = 0.0f;
    int from = -1;  // -1: no fade
    float from_t = 0.0f;
    float weight = 1.0f;  // of `clip`
  };
  // A player whose clips move only bones of one skeleton poses it on demand: a step records the state above,
  // and the bones are written only when someone reads them (Skeleton3D::sync_pose), or never when the figure is
  // posed from baked frames on the GPU. Null before the first posing step and for players that write plain nodes.
  const PoseState* pose_on_demand() const { return _on_demand && _posed.clip >= 0 ? &_posed : nullptr; }
  // True when this player poses on demand and moves nothing but bones of `skel`.
  bool poses_only(const Skeleton3D* skel) const { return _on_demand && _skels.size() == 1 && _skels[0] == skel; }
  // Writes the recorded pose into the skeletons (what a player that does not pose on demand did on its step).
  void write_pose();
  // One bone's transform relative to its skeleton for the recorded pose, without posing the others.
  glm::mat4 bone_global(const Skeleton3D* skel, int bone) const;

 private:
  struct Target {
    Skeleton3D* skel = nullptr;
    int bone = -1;
    Node3D* node = nullptr;
  };
  void _bind();
  void _apply(int clip, double t, float weight);
  void _pose();
  void _start(int clip, const std::string& name, double custom_blend, double custom_speed);

  std::shared_ptr<const AnimationLibrary> _lib;
  std::vector<char> _loop;                  // per clip
  std::vector<std::vector<Target>> _binds;  // per clip, per track
  bool _bound = false;
  std::vector<Skeleton3D*> _skels;  // skeletons touched, to mark their pose changed

  std::string _cur_name;
  int _cur = -1;
  double _cur_t = 0.0, _cur_speed = 1.0;
  int _prev = -1;
  double _prev_t = 0.0, _prev_speed = 1.0;
  double _blend_len = 0.0, _blend_t = 0.0;
  float _w = 1.0f;  // weight of the current clip while fading
  bool _on_demand = false;
  PoseState _posed;
  bool _playing = false;
  uint64_t _starts = 0;
};

}  // namespace pw
