/*
 * Shows one advert at a time as a countdown card laid over a paused scene tree. A placement is
 * ready once the clock has passed its first wait and its cooldown, both read from the remote
 * configuration at each question. A successful show() builds the card and starts a tween that
 * counts down. The tween's end, the close button and close() meet in _finish(), which restores the
 * pause state, drops the card and then reports the result.
 */
#include "engine/kit/adverts.h"

#include <algorithm>
#include <cmath>

#include "engine/core/files.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/remote_config.h"
#include "engine/kit/ui_kit.h"
#include "engine/ui/containers.h"
#include "engine/ui/widgets.h"

namespace pw {

Adverts& Adverts::get() {
  static Adverts a;
  return a;
}

const std::vector<std::string>& Adverts::PLACEMENTS() {
  static const std::vector<std::string> p = {"bonus_gold", "revive"};
  return p;
}

void Adverts::reset() {
  _start = -1.0;
  _last_shown.clear();
}

// The first wait and the cooldown give two ready times and the later one wins. With an ad_wait of
// 30 first asked at clock 100, the placement is ready at 130; asked at 110.5 it has 19.5 s left
// and returns 20.
int Adverts::seconds_until_ready(const std::string& placement) const {
  const auto& pl = PLACEMENTS();
  if (std::find(pl.begin(), pl.end(), placement) == pl.end()) return -1;
  const RemoteConfig& rc = RemoteConfig::get();
  double wait = rc.per_placement("ad_wait", placement, 0.0);
  if (wait < 0.0) return -1;
  double t = now();
  // The first wait counts from the first question, which comes early in the run.
  auto* self = const_cast<Adverts*>(this);
  if (self->_start < 0.0) self->_start = t;
  double ready = _start + wait;
  auto it = _last_shown.find(placement);
  if (it != _last_shown.end())
    ready = std::max(ready, it->second + std::max(0.0, rc.per_placement("ad_cooldown", placement, 0.0)));
  double left = ready - t;
  if (left <= 0.0) return 0;
  // Rounding up keeps 0 for "ready now", and the cap keeps the cast within int.
  return (int)std::min(std::ceil(left), 1e9);
}

int Adverts::reward(const std::string& placement) const {
  double r = RemoteConfig::get().per_placement("ad_reward", placement, -1.0);
  if (r < 0.0) return -1;
  return (int)std::min(r, 1e9);
}

double Adverts::card_seconds() const { return std::clamp(RemoteConfig::get().number("ad_seconds", 5.0), 0.5, 60.0); }

void Adverts::show(const std::string& placement, std::function<void(bool)> done) {
  Control* h = host.get();
  SceneTree* tree = h ? h->tree() : nullptr;
  if (!h || !tree || showing() || seconds_until_ready(placement) != 0) {
    if (done) done(false);
    return;
  }
  _placement = placement;
  _done = std::move(done);
  _left = card_seconds();
  // The button and tween callbacks keep this number, so one left over from a finished card no
  // longer matches and does nothing.
  uint64_t gen = ++_gen;

  // A dark full-screen card that takes every press, with the game's picture, a countdown and a close button.
  auto* card = h->make_child<ColorRect>(glm::vec4(0.03f, 0.03f, 0.06f, 0.94f));
  card->set_name("AdvertCard");
  card->full_rect = true;
  card->mouse_filter = Control::MouseFilter::STOP;
  auto* centre = card->make_child<CenterContainer>();
  centre->full_rect = true;
  auto* col = centre->make_child<VBoxContainer>();
  col->separation = 24;
  auto* pic = col->make_child<TextureRect>(Texture2D::load(files::resolve("assets/ui/pathwarden.png")));
  pic->custom_minimum_size = {360, 360};
  auto cnt = UIKit::label(std::to_string((int)std::ceil(_left)), 96, UIKit::theme().accent);
  _count = Ref<Label>(col->add_child(std::move(cnt)));
  auto close = UIKit::button(
      "\u2715",
      [this, gen] {
        if (gen == _gen) _finish(false);
      },
      100, "grey");
  close->set_name("Close");
  Button* cb = card->add_child(std::move(close));
  cb->size = {100, 100};
  _close = Ref<Button>(cb);
  _card = Ref<Control>(card);
  // Keeps the close button in the top right corner as the window changes.
  Ref<Control> cr(card);
  card->resized.connect([cr, this] {
    if (Control* c = cr.get())
      if (Button* b = _close.get()) b->position = {c->size.x - 140, 40};
  });
  UIKit::pop_in(col);
  // The game stands still while the advert plays, as it does when a handheld's advert takes the screen.
  _tree = tree;
  _was_paused = tree->paused;
  tree->paused = true;

  // Real seconds, running through pauses and speed changes.
  Tween& t = tree->create_tween(card);
  t.set_pause_mode(Tween::PauseMode::PROCESS).set_ignore_time_scale(true);
  // The value is the seconds left, so 4.2 reads "5"; the floor of 1 stops a "0" showing before the
  // card goes.
  t.tween_method(
      [this, gen](const double& v) {
        if (gen != _gen) return;
        _left = v;
        if (Label* l = _count.get()) l->text = std::to_string(std::max(1, (int)std::ceil(v)));
      },
      _left, 0.0, _left);
  t.tween_callback([this, gen] {
    if (gen == _gen) _finish(true);
  });
}

// State is cleared before `done` runs, and the callback is moved out first, so `done` may call
// show() again without its new card or callback being wiped.
void Adverts::_finish(bool ok) {
  _gen++;
  // The pointer is compared with the current tree before use, because the scene tree may have been
  // replaced meanwhile.
  if (_tree == SceneTree::current() && _tree) _tree->paused = _was_paused;
  _tree = nullptr;
  if (Control* c = _card.get()) c->queue_free();
  _card.reset();
  _close.reset();
  _count.reset();
  // Only an advert that ran to its end starts the cooldown.
  if (ok) _last_shown[_placement] = now();
  auto done = std::move(_done);
  _done = nullptr;
  if (done) done(ok);
}

}  // namespace pw
