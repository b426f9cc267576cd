#pragma once
// The root of everything that steps: fixed 1/60 s steps times the time scale, pause, timers, tweens, freeing.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/tween.h"

namespace pw {

class SceneTimer {
 public:
  double time_left = 0.0;
  bool process_always = true;
  bool ignore_time_scale = false;
  Signal<> timeout;
  bool done = false;
};

class SceneTree {
 public:
  static constexpr double STEP = 1.0 / 60.0;

  SceneTree();
  ~SceneTree();
  static SceneTree* current() { return _current; }

  Node* root() const { return _root.get(); }

  bool paused = false;
  double time_scale = 1.0;
  // False on the steps of a drawn frame that are not its last: nothing will see their skeleton poses.
  bool pose_step = true;

  // One fixed simulation step: nodes, then timers and tweens, then the free queue.
  void step();
  // Runs as many fixed steps as real time asks (capped so a stall does not spiral); returns the count.
  int advance_real(double real_seconds, int max_steps = 8);

  // Game time stepped so far (scaled) and steps taken.
  double game_time() const { return _game_time; }
  double real_time() const { return _real_time; }
  uint64_t frames() const { return _frames; }

  std::shared_ptr<SceneTimer> create_timer(double seconds, std::function<void()> on_timeout = nullptr,
                                           bool process_always = true, bool ignore_time_scale = false);
  // A new tween, optionally bound to a node (stops and pauses with it).
  Tween& create_tween(Node* bound = nullptr);

  // Frees queued nodes now (the end of a frame does this by itself).
  void flush_free_queue();

  // Told when the application goes to the background.
  Signal<> app_paused;
  // After every step, for listeners outside the node tree.
  Signal<double> stepped;

 private:
  friend class Node;
  void _queue_free(Node* n);
  void _forget(Node* n) {
    if (_walking) _gone.push_back(n);
  }
  void _collect(Node* n, ProcessMode inherited);

  static SceneTree* _current;
  std::unique_ptr<Node> _root;
  std::vector<std::shared_ptr<NodeToken>> _free_queue;
  std::vector<std::pair<Node*, ProcessMode>> _walk;
  std::vector<Node*> _gone;  // nodes that left the tree or died while the step walked
  bool _walking = false;
  std::vector<std::shared_ptr<SceneTimer>> _timers;
  std::vector<std::unique_ptr<Tween>> _tweens, _new_tweens;
  double _game_time = 0.0, _real_time = 0.0, _accum = 0.0;
  uint64_t _frames = 0;
};

}  // namespace pw
