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
  std::vector<std::string> get_animation_list() const;
  const Animation* get_animation(const std::string& name) const;
  // Loop flag of a clip for this player only (the shared library is not changed).
  void set_loop(const std::string& name, bool loop);
  bool is_looping(const std::string& name) const;

  // Starts a clip, cross-fading from the current pose over `custom_blend` seconds (negative: default_blend_time).
  // The clip runs at speed_scale * custom_speed. Playing the running clip again restarts it. An empty name
  // resumes the current clip; an unknown name does nothing.
  void play(const std::string& name = "", double custom_blend = -1.0, double custom_speed = 1.0);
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

 private:
  struct Target {
    Skeleton3D* skel = nullptr;
    int bone = -1;
    Node3D* node = nullptr;
  };
  void _bind();
  void _apply(int clip, double t, float weight);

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
  bool _playing = false;
  uint64_t _starts = 0;
};

}  // namespace pw
