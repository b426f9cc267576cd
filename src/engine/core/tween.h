#pragma once
// Property animation: steps run one after another; tweeners within a step run side by side.
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/easing.h"
#include "engine/core/node.h"
#include "engine/core/node_pool.h"
#include "engine/core/signal.h"

namespace pw {

class SceneTree;

// One animated piece of a tween: a value, a wait or a call.
class Tweener {
 public:
  virtual ~Tweener() = default;
  // Made and freed with every death fade: kept in the small pools.
  static void* operator new(std::size_t n) { return small_take(n); }
  static void operator delete(void* p, std::size_t n) { small_give(p, n); }
  Tweener& set_trans(Trans t) {
    trans = t;
    return *this;
  }
  Tweener& set_ease(Ease e) {
    ease_type = e;
    return *this;
  }
  Tweener& set_delay(double d) {
    delay = d;
    return *this;
  }
  // Called once when the step holding this tweener begins.
  virtual void start() {}
  // Advances by dt; returns true when finished.
  virtual bool step(double dt) = 0;

  Trans trans = Trans::LINEAR;
  Ease ease_type = Ease::IN_OUT;
  double delay = 0.0;
  double elapsed = 0.0;
  bool done = false;
};

template <class V>
class ValueTweener : public Tweener {
 public:
  ValueTweener(std::function<V()> get, std::function<void(const V&)> set, V to, double dur)
      : _get(std::move(get)), _set(std::move(set)), _to(to), _dur(dur) {}
  ValueTweener& from(V v) {
    _from = v;
    _has_from = true;
    return *this;
  }
  void start() override {
    if (!_has_from && _get) _from = _get();
  }
  bool step(double dt) override {
    elapsed += dt;
    double t = elapsed - delay;
    if (t < 0.0) return false;
    double k = _dur <= 0.0 ? 1.0 : glm::min(t / _dur, 1.0);
    double e = ease(k, trans, ease_type);
    _set(_from + (_to - _from) * static_cast<float>(e));
    return k >= 1.0;
  }

 private:
  std::function<V()> _get;
  std::function<void(const V&)> _set;
  V _from{}, _to{};
  double _dur;
  bool _has_from = false;
};

template <>
inline bool ValueTweener<double>::step(double dt) {
  elapsed += dt;
  double t = elapsed - delay;
  if (t < 0.0) return false;
  double k = _dur <= 0.0 ? 1.0 : glm::min(t / _dur, 1.0);
  double e = ease(k, trans, ease_type);
  _set(_from + (_to - _from) * e);
  return k >= 1.0;
}

class IntervalTweener : public Tweener {
 public:
  explicit IntervalTweener(double d) : _d(d) {}
  bool step(double dt) override {
    elapsed += dt;
    return elapsed >= _d;
  }

 private:
  double _d;
};

class CallbackTweener : public Tweener {
 public:
  explicit CallbackTweener(std::function<void()> f) : _f(std::move(f)) {}
  bool step(double dt) override {
    elapsed += dt;
    if (elapsed < delay) return false;
    if (_f) _f();
    return true;
  }

 private:
  std::function<void()> _f;
};

class Tween {
 public:
  // Tweens bound to a node stop with it (and pause with it); unbound ones follow the tree's pause.
  enum class PauseMode { BOUND, STOP, PROCESS };
  static void* operator new(std::size_t n) { return small_take(n); }
  static void operator delete(void* p, std::size_t n) { small_give(p, n); }

  Tween& bind_node(Node* n) {
    _bound = Ref<Node>(n);
    _has_bound = n != nullptr;
    return *this;
  }
  Tween& set_parallel(bool p = true) {
    _parallel_default = p;
    return *this;
  }
  // The next tweener joins the step of the previous one.
  Tween& parallel() {
    _next_parallel = true;
    return *this;
  }
  // The next tweener starts a new step even in parallel mode.
  Tween& chain() {
    _next_chain = true;
    return *this;
  }
  Tween& set_trans(Trans t) {
    _trans = t;
    return *this;
  }
  Tween& set_ease(Ease e) {
    _ease = e;
    return *this;
  }
  // 0 loops forever.
  Tween& set_loops(int n = 0) {
    _loops = n;
    return *this;
  }
  Tween& set_pause_mode(PauseMode m) {
    _pause_mode = m;
    return *this;
  }
  Tween& set_ignore_time_scale(bool v = true) {
    _ignore_time_scale = v;
    return *this;
  }

  template <class V>
  ValueTweener<V>& tween_value(std::function<V()> get, std::function<void(const V&)> set, V to, double dur) {
    auto t = std::make_unique<ValueTweener<V>>(std::move(get), std::move(set), to, dur);
    auto& ref = *t;
    _push(std::move(t));
    return ref;
  }
  ValueTweener<double>& tween_method(std::function<void(const double&)> set, double from, double to, double dur) {
    auto& t = tween_value<double>(nullptr, std::move(set), to, dur);
    t.from(from);
    return t;
  }
  IntervalTweener& tween_interval(double d);
  CallbackTweener& tween_callback(std::function<void()> f);

  void kill() { _dead = true; }
  bool is_running() const { return !_dead && !_finished; }
  bool is_valid() const { return !_dead; }

  Signal<> finished;

  // Advances by the frame's time; returns false once the tween is over.
  bool advance(double scaled_dt, double real_dt, bool tree_paused);

 private:
  void _push(std::unique_ptr<Tweener> t);
  void _start_step(size_t i);

  using Step = std::vector<std::unique_ptr<Tweener>, SmallAlloc<std::unique_ptr<Tweener>>>;
  std::vector<Step, SmallAlloc<Step>> _steps;
  size_t _cur = 0;
  bool _started_cur = false;
  bool _parallel_default = false, _next_parallel = false, _next_chain = false;
  Trans _trans = Trans::LINEAR;
  Ease _ease = Ease::IN_OUT;
  int _loops = 1, _loops_done = 0;
  PauseMode _pause_mode = PauseMode::BOUND;
  bool _ignore_time_scale = false;
  Ref<Node> _bound;
  bool _has_bound = false;
  bool _dead = false, _finished = false;
};

}  // namespace pw
