// The results screen: victory or defeat, the star reveal, counted kills and lives, and the ways on.
#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "engine/ui/font.h"
#include "game/data/db.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/ui/ui.h"
#include "game/ui/ui_fit.h"

#include <cmath>

namespace pw {

// Replaces the current screen with a results panel built top to bottom in one column: heading,
// level line, stars and record note after a win, counts, then buttons. The battle is only read for
// its kills and lives. Star reveals and button presses run after this returns, so their callbacks
// hold refs or this and check them again instead of using the locals here.
void UI::show_results(bool win, int stars, bool record) {
  _clear();
  // Also resets the ring and card refs, so later ring updates return early instead of touching
  // widgets queued for deletion.
  _clear_field();
  screen = "results";
  hud->visible = false;
  _dim();
  VBoxContainer* box = _center_panel(900);
  Language& l = Language::get();
  // Without main or a battle the screen still builds: level 1 and zero counts.
  Battle* b = main ? main->battle.get() : nullptr;
  int level = main ? main->level_id : 1;

  auto head = UIKit::label(l.tr(win ? "VICTORY" : "DEFEAT"), 96, win ? GOLD : UIKit::hex("#ff7a6a"));
  head->display = true;
  head->set_name("Heading");
  head->align = Label::Align::CENTER;
  head->outline_size = 22;
  box->add_child(std::move(head));

  const json& lv = DB::get().levels;
  // Level ids start at 1 and the array at 0, so level 3 reads lv[2]. An id outside the array gives
  // an empty object instead of a bad index. The reference keeps the ternary's temporary alive
  // until the function ends.
  const json& entry = lv.is_array() && level >= 1 && level <= (int)lv.size() ? lv[(size_t)level - 1] : json::object();
  auto sub = UIKit::label(l.trf("LEVEL_N", {std::to_string(level)}) + "  ·  " + DB::get().name_of(entry), 36, CREAM);
  sub->align = Label::Align::CENTER;
  sub->outline_size = 8;
  box->add_child(std::move(sub));

  if (win) {
    auto* row = box->make_child<HBoxContainer>();
    row->set_name("Stars");
    row->alignment = BoxContainer::Align::CENTER;
    row->separation = 12;
    row->mouse_filter = Control::MouseFilter::IGNORE;
    SceneTree* t = tree() ? tree() : SceneTree::current();
    for (int k = 0; k < 3; k++) {
      auto* s = row->make_child<TextureRect>(_star);
      s->set_name("Star" + std::to_string(k));
      s->keep_aspect = false;
      s->custom_minimum_size = {110, 110};
      // All three stars start dark, and unearned ones stay so: with stars at 2, Star2 is never
      // revealed.
      s->modulate = {0.12f, 0.12f, 0.12f, 0.6f};
      if (k >= stars) continue;
      Ref<Control> r(s);
      auto reveal = [r] {
        Control* c = r.get();
        if (!c) return;
        c->modulate = glm::vec4(1.0f);
        // Scaling works around the star's middle, taken from its size at the moment of the reveal.
        c->pivot_offset = c->size * 0.5f;
        c->scale = glm::vec2(1.6f);
        Kit::get().sound->play("coin");
      };
      // With no tree there is no tween to bring the scale back from 1.6, so the star is lit and
      // set to full size at once.
      if (!t) {
        reveal();
        s->scale = glm::vec2(1.0f);
        continue;
      }
      // Each star on its own timeline bound to the star, so a screen that goes stops it.
      Tween& tw = t->create_tween(s);
      // The reveals are staggered: the stars wait 0.4, 0.75 and 1.1 seconds.
      tw.tween_interval(0.4 + 0.35 * k);
      tw.tween_callback(reveal);
      // Reveal sets the scale to 1.6 first, and this step takes it down to 1.0.
      tw.tween_value<glm::vec2>([r] { return r ? r->scale : glm::vec2(1.0f); },
                                [r](const glm::vec2& v) {
                                  if (Control* c = r.get()) c->scale = v;
                                },
                                glm::vec2(1.0f), 0.25)
          .set_trans(Trans::BACK);
    }
    // Sits inside the win branch, so a defeat shows no record note even if the flag is set.
    if (record) {
      auto nb = UIKit::label(l.tr("NEW_BEST"), 34, UIKit::hex("#7be07b"));
      nb->set_name("NewBest");
      nb->align = Label::Align::CENTER;
      nb->outline_size = 8;
      box->add_child(std::move(nb));
    }
  }

  auto* counts = box->make_child<HBoxContainer>();
  counts->set_name("Counts");
  counts->alignment = BoxContainer::Align::CENTER;
  counts->separation = 40;
  counts->mouse_filter = Control::MouseFilter::IGNORE;
  auto count = [&](const char* key, int value, glm::vec4 colour, const char* name) {
    auto* pair = counts->make_child<HBoxContainer>();
    pair->separation = 14;
    pair->mouse_filter = Control::MouseFilter::IGNORE;
    auto cap = UIKit::label(l.tr(key), 32, SKY);
    cap->outline_size = 8;
    pair->add_child(std::move(cap));
    auto num = UIKit::label("0", 40, colour);
    num->set_name(name);
    num->outline_size = 8;
    // Room for the final count from the start, so the row does not shift while the number counts up.
    num->custom_minimum_size.x = std::ceil(Font::get().measure(std::to_string(value), 40) + 16);
    // add_child takes ownership and hands back the label, which then counts from 0 to the value.
    UIKit::count_up(pair->add_child(std::move(num)), 0, value);
  };
  count("KILLS", b ? b->kills : 0, CREAM, "Kills");
  // Lives below zero show as 0.
  count("LIVES", b ? std::max(b->lives, 0) : 0, UIKit::hex("#ff9b9b"), "Lives");

  // Returns the added control, since the caller's unique_ptr is empty after the move; Continue
  // needs it for its pulse.
  auto add = [box](std::unique_ptr<Control> c, const char* name) {
    c->set_name(name);
    c->size_flags_h = Control::SHRINK_CENTER;
    return box->add_child(std::move(c));
  };
  if (win) {
    Control* cont = add(UIKit::button(
                            l.tr("CONTINUE"),
                            [this] {
                              if (!main) return;
                              main->to_menu();
                              show_map();
                            },
                            820, "green"),
                        "Continue");
    UIKit::pulse(cont);
    add(UIKit::button(
            l.tr("RETRY"),
            [this] {
              // The level id is read when the button is pressed, not when the screen is built.
              if (main) main->start_level(main->level_id);
            },
            820, "blue"),
        "Retry");
  } else {
    // The revive offer appears only after a defeat, and not once main->revived is set.
    if (main && !main->revived)
      add(_ad_button(
              "revive", l.tr("AD_REVIVE"),
              [this] {
                if (main) main->revive();
              },
              820),
          "Revive");
    add(UIKit::button(
            l.tr("RETRY"),
            [this] {
              if (main) main->start_level(main->level_id);
            },
            820, "green"),
        "Retry");
    add(UIKit::button(
            l.tr("MAP"),
            [this] {
              if (!main) return;
              main->to_menu();
              show_map();
            },
            820, "blue"),
        "Map");
  }
  // Comes last because it must find every button already in the panel.
  fit_button_texts(panel);
}

}  // namespace pw
