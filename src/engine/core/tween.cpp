/*
 * Runs queued steps in order, with the tweeners inside one step running side by side. Each
 * advance() call checks the bound node and pause state, then drives the current step, and returns
 * false once the tween has ended.
 */
#include "engine/core/tween.h"

namespace pw {

void Tween::_push(std::unique_ptr<Tweener> t) {
  // Defaults are copied at this point, so changing them later affects only tweeners added
  // afterwards.
  t->trans = _trans;
  t->ease_type = _ease;
  // An explicit chain request wins over both parallel flags, and the first tweener always opens a
  // step.
  bool join = !_steps.empty() && !_next_chain && (_next_parallel || _parallel_default);
  if (join)
    _steps.back().push_back(std::move(t));
  else {
    _steps.emplace_back();
    _steps.back().push_back(std::move(t));
  }
  _next_parallel = _next_chain = false;
}

IntervalTweener& Tween::tween_interval(double d) {
  auto t = std::make_unique<IntervalTweener>(d);
  auto& r = *t;
  _push(std::move(t));
  return r;
}

CallbackTweener& Tween::tween_callback(std::function<void()> f) {
  auto t = std::make_unique<CallbackTweener>(std::move(f));
  auto& r = *t;
  _push(std::move(t));
  return r;
}

void Tween::_start_step(size_t i) {
  for (auto& t : _steps[i]) {
    t->elapsed = 0.0;
    t->done = false;
    t->start();
  }
}

bool Tween::advance(double scaled_dt, double real_dt, bool tree_paused) {
  if (_dead) return false;
  // When the bound node is gone the tween ends without emitting finished.
  if (_has_bound && !_bound) {
    _dead = true;
    return false;
  }
  bool paused;
  switch (_pause_mode) {
    case PauseMode::PROCESS:
      paused = false;
      break;
    case PauseMode::STOP:
      paused = tree_paused;
      break;
    default:
      paused = _has_bound ? !_bound->can_process() : tree_paused;
      break;
  }
  if (paused) return true;
  if (_steps.empty()) {
    _finished = true;
    finished.emit();
    return false;
  }
  double dt = _ignore_time_scale ? real_dt : scaled_dt;
  // Steps that finish within this frame hand the rest of the frame to the next one only on the next frame,
  // which keeps callbacks in order and is exact enough at 60 steps a second.
  while (true) {
    if (!_started_cur) {
      _start_step(_cur);
      _started_cur = true;
    }
    bool all = true;
    for (auto& t : _steps[_cur]) {
      if (t->done) continue;
      if (t->step(dt))
        t->done = true;
      else
        all = false;
    }
    if (_dead) return false;  // a callback killed us
    if (!all) return true;
    _cur++;
    _started_cur = false;
    // The next step starts in this same call but with no time, so callbacks can follow at once
    // while intervals begin from zero.
    dt = 0.0;
    if (_cur >= _steps.size()) {
      _loops_done++;
      // A loop count of 0 repeats without end.
      if (_loops != 0 && _loops_done >= _loops) {
        _finished = true;
        finished.emit();
        return false;
      }
      _cur = 0;
      // Waiting for the next call keeps an endless loop of instant steps from hanging the frame.
      return true;
    }
  }
}

}  // namespace pw
