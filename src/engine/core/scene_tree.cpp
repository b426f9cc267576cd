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

void SceneTree::_enter(Node* n) {
  if (n->_inert || n->_pending || n->_slot >= 0) return;
  n->_pending = true;
  _pending.push_back(n);
}

void SceneTree::_forget(Node* n) {
  if (n->_slot >= 0) {
    if ((size_t)n->_slot < _steppers.size() && _steppers[(size_t)n->_slot] == n) {
      _steppers[(size_t)n->_slot] = nullptr;
      _holes++;
    }
    n->_slot = -1;
  }
  if (n->_pending) {
    n->_pending = false;
    for (Node*& p : _pending)
      if (p == n) p = nullptr;
  }
}

// Preorder: an ancestor comes before its descendants, and siblings in the order they were added.
bool SceneTree::_before(const Node* a, const Node* b) {
  if (a == b) return false;
  int da = 0, db = 0;
  for (const Node* p = a->_parent; p; p = p->_parent) da++;
  for (const Node* p = b->_parent; p; p = p->_parent) db++;
  while (da > db) {
    a = a->_parent, da--;
    if (a == b) return false;  // b is an ancestor of the original a
  }
  while (db > da) {
    b = b->_parent, db--;
    if (a == b) return true;
  }
  while (a->_parent != b->_parent) a = a->_parent, b = b->_parent;
  return a->_seq < b->_seq;
}

void SceneTree::_sync_steppers() {
  if (_holes) {
    size_t w = 0;
    for (Node* n : _steppers)
      if (n) _steppers[w++] = n;
    _steppers.resize(w);
    _holes = 0;
  }
  if (!_pending.empty()) {
    size_t w = 0;
    for (Node* n : _pending)
      if (n) {
        n->_pending = false;
        _pending[w++] = n;
      }
    _pending.resize(w);
    std::sort(_pending.begin(), _pending.end(), _before);
    if (_pending.empty()) {
      // every newcomer left again before its first frame
    } else if (_steppers.empty() || _before(_steppers.back(), _pending.front())) {
      _steppers.insert(_steppers.end(), _pending.begin(), _pending.end());
    } else if (_pending.size() <= 8) {
      for (Node* n : _pending) _steppers.insert(std::upper_bound(_steppers.begin(), _steppers.end(), n, _before), n);
    } else {
      _merged.clear();
      _merged.reserve(_steppers.size() + _pending.size());
      std::merge(_steppers.begin(), _steppers.end(), _pending.begin(), _pending.end(), std::back_inserter(_merged),
                 _before);
      _steppers.swap(_merged);
    }
    _pending.clear();
  }
  // The effective mode of a node is its own unless it inherits; neighbours in the list often share a parent.
  _modes.resize(_steppers.size());
  const Node* last_parent = nullptr;
  ProcessMode parent_mode = ProcessMode::PAUSABLE;
  for (size_t i = 0; i < _steppers.size(); i++) {
    Node* n = _steppers[i];
    n->_slot = (int32_t)i;
    if (n->process_mode != ProcessMode::INHERIT) {
      _modes[i] = n->process_mode;
      continue;
    }
    if (n->_parent != last_parent) {
      last_parent = n->_parent;
      parent_mode = last_parent ? last_parent->_effective_mode() : ProcessMode::PAUSABLE;
    }
    _modes[i] = parent_mode;
  }
}

void SceneTree::step() {
  double real_dt = STEP;
  double dt = STEP * time_scale;
  _frames++;
  _real_time += real_dt;
  if (!paused) _game_time += dt;

  // The list as the frame began: nodes added during it step from the next one, nodes that leave are skipped.
  _sync_steppers();
  const bool paused_then = paused;
  const size_t n_step = _steppers.size();
  for (size_t i = 0; i < n_step; i++) {
    Node* n = _steppers[i];
    if (!n) continue;
    ProcessMode m = _modes[i];
    if (m == ProcessMode::DISABLED) continue;
    // A pause set during the walk stops the pausable nodes still to come.
    if (m != ProcessMode::ALWAYS && (paused_then || paused)) continue;
    n->process(dt);
    // A node whose class has no step of its own leaves the list after its first call.
    if (_steppers[i] == n && n->_inert) {
      _steppers[i] = nullptr;
      n->_slot = -1;
      _holes++;
    }
  }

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
  // Freeing may queue more (a destructor freeing a sibling): loop until calm. The outer call reuses one kept
  // buffer, so a frame that frees something allocates nothing for the queue; a call from inside a destructor
  // takes its own.
  std::vector<std::shared_ptr<NodeToken>> own;
  std::vector<std::shared_ptr<NodeToken>>& q = _flushing ? own : _freeing;
  const bool outer = !_flushing;
  _flushing = true;
  while (!_free_queue.empty()) {
    q.clear();
    q.swap(_free_queue);
    for (auto& tok : q) {
      Node* n = tok->node;
      if (!n) continue;
      if (n->_parent)
        n->_parent->remove_child(n);  // returned owner dies here
      else if (n == _root.get())
        continue;
    }
  }
  q.clear();
  if (outer) _flushing = false;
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
