#include "engine/core/scene_tree.h"

#include <algorithm>

namespace pw {

SceneTree* SceneTree::_current = nullptr;

SceneTree::SceneTree() {
  _root = std::make_unique<Node>("root");
  _root->process_mode = ProcessMode::PAUSABLE;
  _root->_set_tree(this);
  _current = this;
}

SceneTree::~SceneTree() {
  _tweens.clear();
  _new_tweens.clear();
  _root.reset();
  if (_current == this) _current = nullptr;
}

void SceneTree::_queue_free(Node* n) { _free_queue.push_back(n->token()); }

// The effective process mode travels down with the walk, so no node looks up its ancestors.
// Subtrees where nothing steps (meshes, bars, props) are learned once and skipped until a child is added.
void SceneTree::_collect(Node* n, ProcessMode inherited) {
  if (n->_subtree_inert) return;
  ProcessMode m = n->process_mode == ProcessMode::INHERIT ? inherited : n->process_mode;
  if (!n->_inert && (m == ProcessMode::ALWAYS || (m == ProcessMode::PAUSABLE && !paused))) _walk.push_back({n, m});
  bool inert = n->_inert;
  for (auto& c : n->_children) {
    _collect(c.get(), m);
    inert = inert && c->_subtree_inert;
  }
  n->_subtree_inert = inert;
}

void SceneTree::step() {
  double real_dt = STEP;
  double dt = STEP * time_scale;
  _frames++;
  _real_time += real_dt;
  if (!paused) _game_time += dt;

  // Walk a snapshot: nodes added this frame step from the next one, nodes freed meanwhile are skipped.
  // Raw pointers are safe here: a node that leaves the tree or dies during the walk reports itself (_forget).
  _walk.clear();
  _gone.clear();
  _collect(_root.get(), ProcessMode::PAUSABLE);
  _walking = true;
  for (size_t i = 0; i < _walk.size(); i++) {
    Node* n = _walk[i].first;
    if (!_gone.empty() && std::find(_gone.begin(), _gone.end(), n) != _gone.end()) continue;
    // A pause set during the walk stops the pausable nodes still to come.
    if (!n->_tree || (paused && _walk[i].second != ProcessMode::ALWAYS)) continue;
    n->process(dt);
  }
  _walking = false;
  _walk.clear();
  _gone.clear();

  for (size_t i = 0; i < _timers.size(); i++) {
    auto t = _timers[i];
    if (t->done) continue;
    if (paused && !t->process_always) continue;
    t->time_left -= t->ignore_time_scale ? real_dt : dt;
    // A hair of slack so that n steps of 1/60 s reach a timer of n/60 s despite rounding.
    if (t->time_left <= 1e-9) {
      t->done = true;
      t->timeout.emit();
    }
  }
  _timers.erase(std::remove_if(_timers.begin(), _timers.end(), [](auto& t) { return t->done; }), _timers.end());

  for (auto& t : _new_tweens) _tweens.push_back(std::move(t));
  _new_tweens.clear();
  for (size_t i = 0; i < _tweens.size(); i++)
    if (!_tweens[i]->advance(dt, real_dt, paused)) _tweens[i]->kill();
  _tweens.erase(
      std::remove_if(_tweens.begin(), _tweens.end(), [](auto& t) { return !t->is_valid() || !t->is_running(); }),
      _tweens.end());

  stepped.emit(dt);
  flush_free_queue();
}

void SceneTree::flush_free_queue() {
  // Freeing may queue more (a destructor freeing a sibling): loop until calm.
  while (!_free_queue.empty()) {
    auto q = std::move(_free_queue);
    _free_queue.clear();
    for (auto& tok : q) {
      Node* n = tok->node;
      if (!n) continue;
      if (n->_parent)
        n->_parent->remove_child(n);  // returned owner dies here
      else if (n == _root.get())
        continue;
    }
  }
}

int SceneTree::advance_real(double real_seconds, int max_steps) {
  _accum += real_seconds;
  int due = std::min((int)(_accum / STEP), max_steps);
  int n = 0;
  while (_accum >= STEP && n < max_steps) {
    pose_step = n + 1 >= due;
    step();
    _accum -= STEP;
    n++;
  }
  pose_step = true;
  if (n == max_steps) _accum = std::min(_accum, STEP);
  return n;
}

std::shared_ptr<SceneTimer> SceneTree::create_timer(double seconds, std::function<void()> on_timeout,
                                                    bool process_always, bool ignore_time_scale) {
  auto t = std::make_shared<SceneTimer>();
  t->time_left = seconds;
  t->process_always = process_always;
  t->ignore_time_scale = ignore_time_scale;
  if (on_timeout) t->timeout.connect(std::move(on_timeout));
  _timers.push_back(t);
  return t;
}

Tween& SceneTree::create_tween(Node* bound) {
  auto t = std::make_unique<Tween>();
  if (bound) t->bind_node(bound);
  Tween& r = *t;
  _new_tweens.push_back(std::move(t));
  return r;
}

}  // namespace pw
