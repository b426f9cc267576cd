// Menus and dialogs: a plain title menu, pause screen and results screen that keep the game playable until
// the full screens (world map, level dialog, shop, settings) replace them.
#include <algorithm>

#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "game/battle.h"
#include "game/db.h"
#include "game/main.h"
#include "game/meta.h"
#include "game/ui.h"

namespace pw {

// Builds the title menu, the pause screen and the results screen for the UI. Each one clears what
// was shown, sets the screen name, then fills a centred column with labels and buttons. The button
// callbacks go through main, which is checked for null when pressed rather than when built. The
// menu and the results also clear the field and hide the hud, while the pause screen does neither,
// so the halted battle can be resumed.
void UI::show_menu() {
  _clear();
  _clear_field();
  screen = "menu";
  hud->visible = false;
  panel_menu = true;
  Language& l = Language::get();
  VBoxContainer* box = _center_panel(760);
  box->add_child(UIKit::label(l.tr("TITLE"), 84, GOLD));
  box->add_child(UIKit::label(l.tr("SUBTITLE"), 34, CREAM));
  // The upper bound is at least 1, since std::clamp needs low <= high even when the database has
  // no levels. With 7 unlocked of 5 levels this gives 5; with 0 levels it gives 1.
  int last = std::clamp(Meta::get().unlocked_levels(), 1, std::max(1, DB::get().level_count()));
  auto play = UIKit::button(l.tr("PLAY"), [this, last] {
    if (main) main->start_level(last);
  }, 520, "green");
  play->set_name("Play");
  box->add_child(std::move(play));
}

void UI::show_pause() {
  _clear();
  screen = "pause";
  Language& l = Language::get();
  _dim();
  VBoxContainer* box = _center_panel(640);
  box->add_child(UIKit::label(l.tr("PAUSED"), 72, GOLD));
  auto resume = UIKit::button(l.tr("RESUME"), [this] {
    if (main) main->resume();
  }, 520, "green");
  resume->set_name("Resume");
  box->add_child(std::move(resume));
  box->add_child(UIKit::button(l.tr("RESTART"), [this] {
    if (main) main->start_level(main->level_id);
  }, 520, "blue"));
  box->add_child(UIKit::button(l.tr("QUIT_MAP"), [this] {
    if (main) main->to_menu();
  }, 520, "red"));
}

// The stars and the record matter only for a win. Retry and Map are added after either result.
void UI::show_results(bool win, int stars, bool record) {
  _clear();
  _clear_field();
  screen = "results";
  hud->visible = false;
  Language& l = Language::get();
  _dim();
  VBoxContainer* box = _center_panel(760);
  box->add_child(UIKit::label(l.tr(win ? "VICTORY" : "DEFEAT"), 84, win ? GOLD : UIKit::hex("#ff8a8a")));
  if (win) {
    auto row = std::make_unique<HBoxContainer>();
    row->alignment = BoxContainer::Align::CENTER;
    row->size_flags_h = Control::SHRINK_CENTER;
    for (int i = 0; i < 3; i++) {
      auto* s = row->make_child<TextureRect>(_tex("ic_power"));
      s->custom_minimum_size = {96, 96};
      // Three icons are laid out whatever the score, and the unearned ones are dimmed: with 2
      // stars only i = 2 is darkened.
      if (i >= stars) s->modulate = {0.25f, 0.25f, 0.3f, 0.8f};
    }
    box->add_child(std::move(row));
    if (record) box->add_child(UIKit::label(l.tr("NEW_BEST"), 40, GOLD));
    auto next = UIKit::button(l.tr("CONTINUE"), [this] {
      if (main) main->start_level(main->next_level());
    }, 560, "green");
    next->set_name("Continue");
    box->add_child(std::move(next));
  } else if (main && !main->revived) {
    // Offered after a defeat only while this run has not been revived yet.
    box->add_child(_ad_button("revive", l.tr("AD_REVIVE"), [this] {
      if (main) main->revive();
    }, 820));
  }
  auto retry = UIKit::button(l.tr("RETRY"), [this] {
    if (main) main->start_level(main->level_id);
  }, 560, "blue");
  retry->set_name("Retry");
  box->add_child(std::move(retry));
  box->add_child(UIKit::button(l.tr("MAP"), [this] {
    if (main) main->to_menu();
  }, 560, "grey"));
}

}  // namespace pw
