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
  // False for a run that never draws (headless): views and layouts skip what only a picture needs.
  static inline bool drawn = true;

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
  // A node joined the tree: it steps from the next frame on. One that left or died steps no more.
  void _enter(Node* n);
  void _forget(Node* n);
  // Start of a frame: newcomers merged in tree order, gaps closed, each node's process mode resolved.
  void _sync_steppers();
  static bool _before(const Node* a, const Node* b);

  static SceneTree* _current;
  std::unique_ptr<Node> _root;
  std::vector<std::shared_ptr<NodeToken>> _free_queue, _freeing;
  bool _flushing = false;
  // The nodes that step, in tree order (null where one left since the frame began), with the process mode
  // each had when the frame began; and the ones that joined since.
  std::vector<Node*> _steppers;
  std::vector<ProcessMode> _modes;
  std::vector<Node*> _pending, _merged;
  size_t _holes = 0;
  std::vector<std::shared_ptr<SceneTimer>> _timers;
  std::vector<std::unique_ptr<Tween>> _tweens, _new_tweens;
  double _game_time = 0.0, _real_time = 0.0, _accum = 0.0;
  uint64_t _frames = 0;
};

}  // namespace pw
