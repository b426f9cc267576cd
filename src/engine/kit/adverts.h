#pragma once
// The rewarded-advert service. Desktop builds have no advert network: "showing" an advert puts up a
// full-screen card with a countdown and reports success when it runs out; closing the card early reports
// failure. Waits and rewards come from the remote configuration ("ad_wait", "ad_reward", "ad_cooldown",
// "ad_seconds"). Placements: "bonus_gold" and "revive".
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/node.h"

namespace pw {

class Control;
class SceneTree;
class Label;
class Button;

class Adverts {
 public:
  static Adverts& get();
  static const std::vector<std::string>& PLACEMENTS();

  // Whole seconds until the placement can show (0: now); -1 when it is not offered.
  int seconds_until_ready(const std::string& placement) const;
  // The reward the configuration sets for the placement, or -1 when it sets none.
  int reward(const std::string& placement) const;
  // Shows an advert (the scene tree is paused meanwhile); `done(true)` once it ran to the end, `done(false)` when it
  // was closed early or could not show (not offered, not ready, already showing, nowhere to show it).
  void show(const std::string& placement, std::function<void(bool)> done);
  bool showing() const { return _card.valid(); }
  // Closes the card early (a failure).
  void close() {
    if (showing()) _finish(false);
  }
  // Seconds the card runs.
  double card_seconds() const;

  // Where the card goes: the interface's root. Without one no advert can show.
  Ref<Control> host;
  // The open card and its close button (tests press it).
  Ref<Control> card() const { return _card; }
  Ref<Button> close_button() const { return _close; }

  // Clock used for waits; tests move it.
  std::function<double()> now = [] {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  };
  // Forgets every shown advert (tests).
  void reset();

 private:
  void _finish(bool ok);
  double _start = -1.0;
  std::map<std::string, double> _last_shown;
  Ref<Control> _card;
  Ref<Button> _close;
  Ref<Label> _count;
  std::string _placement;
  std::function<void(bool)> _done;
  double _left = 0.0;
  SceneTree* _tree = nullptr;
  bool _was_paused = false;
  uint64_t _gen = 0;
};

}  // namespace pw
