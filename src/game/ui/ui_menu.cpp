// The title menu over the backdrop battle, the world map, the level dialog and the pause screen.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/remote_config.h"
#include "engine/kit/ui_kit.h"
#include "engine/platform/open_url.h"
#include "engine/ui/font.h"
#include "game/data/db.h"
#include "game/data/hud_zones.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/ui/ui.h"
#include "game/ui/ui_fit.h"
#include "game/ui/ui_map_view.h"
#include "game/ui/ui_settings.h"

namespace pw {

namespace {

// Formats one int through a printf-style pattern. The pattern must hold exactly one int
// conversion, as "  (%d)" does. Output past 63 characters is cut by snprintf rather than
// overrunning the buffer.
std::string fmt_int(const char* f, int v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// "UPGRADES", with the free stars when there are any.
std::string upgrades_text() {
  std::string t = Language::get().tr("UPGRADES");
  int free = Meta::get().free_stars();
  // With 3 free stars the label reads "UPGRADES  (3)" in English; with none it stays the bare
  // word.
  if (free >= 1) t += fmt_int("  (%d)", free);
  return t;
}

// Earned stars over the most that can be earned, at three per level: 7 stars with 12 levels gives
// "7 / 36". Shared by the title menu and the map.
std::string star_count_text() {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d / %d", Meta::get().total_stars(), 3 * DB::get().level_count());
  return buf;
}

// A summary too long for one line breaks at its middle separator, so no line starts or ends with a dot.
std::string balanced_lines(const std::string& text, float size, float width) {
  static const std::string SEP = "  \u00b7  ";
  Font& f = Font::get();
  // Text that already fits, or that has no separator to break at, comes back unchanged.
  if (f.measure(text, size) <= width) return text;
  std::vector<size_t> at;
  for (size_t p = text.find(SEP); p != std::string::npos; p = text.find(SEP, p + SEP.size())) at.push_back(p);
  if (at.empty()) return text;
  // Tries each separator and keeps the one whose wider half is narrowest. With parts 100, 300, 100
  // and 100 wide (separators ignored), the breaks give wider halves of 500, 400 and 500, so the
  // second wins. On a tie the earlier break stays, because the test is strictly less.
  size_t best = at[0];
  float best_w = 1e9f;
  for (size_t p : at) {
    float w = std::max(f.measure(text.substr(0, p), size), f.measure(text.substr(p + SEP.size()), size));
    if (w < best_w) best_w = w, best = p;
  }
  // The chosen separator is dropped and a line break takes its place; the others stay in their
  // lines. Only one break is made, so a half can still be wider than the limit.
  return text.substr(0, best) + "\n" + text.substr(best + SEP.size());
}

// Level ids count from 1 while the array counts from 0: id 1 reads element 0. An id out of range,
// or levels that are not an array, gives a shared empty object, so the returned reference is valid
// either way.
const json& level_entry(int id) {
  static const json none = json::object();
  const json& lv = DB::get().levels;
  if (!lv.is_array() || id < 1 || id > (int)lv.size()) return none;
  return lv[(size_t)id - 1];
}

}  // namespace

// --- title menu ---

void UI::warm_title_text(glm::vec2 vp, float user_scale, const std::string& language) {
  // The interface's scale as the layer will work it out, with the floor this UI sets.
  const float s = scale_for(vp, user_scale, hud::SCALE_FLOOR, {hud::FLOOR_CANVAS_W, hud::FLOOR_CANVAS_H});
  Language& l = Language::get();
  // An empty language means the current one is to be used.
  if (!language.empty() && language != l.current()) return;  // the shell switches it later: other letters
  Canvas2D c;
  c.begin(glm::ivec2(vp));
  // The sizes and outlines show_menu gives them (a label draws half its outline size on each side).
  Font::display().draw(c, {0, 0}, l.tr("TITLE"), 132, GOLD, s, 26 * 0.5f);
  // Size 42 and outline 12 repeat the subtitle's values in show_menu, as 132 and 26 do the
  // title's. Change them in both places together.
  Font::get().draw(c, {0, 0}, l.tr("SUBTITLE"), 42, CREAM, s, 12 * 0.5f);
}

// Builds the whole title screen anew from the current viewport size, so every position here holds
// only for that size. The column goes down from Play through Upgrades and Settings, then the
// optional update button and news, to Quit.
void UI::show_menu() {
  _clear();
  panel_menu = true;
  screen = "menu";
  hud->visible = false;
  _clear_field();
  Language& l = Language::get();
  glm::vec2 vp = _vp();

  auto* shade = panel->make_child<ColorRect>(glm::vec4(0.0f, 0.0f, 0.0f, 0.18f));
  shade->set_name("Shade");
  shade->full_rect = true;
  shade->mouse_filter = Control::MouseFilter::PASS;
  shade->veil = true;

  auto stars = UIKit::icon_text(_star, star_count_text(), 46, GOLD);
  stars->set_name("StarCount");
  stars->position = {40, 34};
  panel->add_child(std::move(stars));

  auto gear = _icon_button(
      _gear, [this] { show_settings(); }, "blue");
  gear->set_name("Gear");
  gear->position = {vp.x - 140, 30};
  panel->add_child(std::move(gear));

  auto title = UIKit::label(l.tr("TITLE"), 132, GOLD);
  title->display = true;
  title->set_name("Title");
  title->outline_size = 26;
  title->align = Label::Align::CENTER;
  // The title starts at 12% of the height and the subtitle 150 below it. At a height of 1080 that
  // is about 130 and 280.
  title->position = {0, 0.12f * vp.y};
  title->size = {vp.x, 160};
  // The title pointer is empty once moved, so the animation is given what add_child returns.
  UIKit::pop_in(panel->add_child(std::move(title)));

  auto sub = UIKit::label(l.tr("SUBTITLE"), 42, CREAM);
  sub->set_name("Subtitle");
  sub->outline_size = 12;
  sub->align = Label::Align::CENTER;
  sub->position = {0, 0.12f * vp.y + 150};
  sub->size = {vp.x, 60};
  panel->add_child(std::move(sub));

  auto* col = panel->make_child<VBoxContainer>();
  col->set_name("MenuColumn");
  col->separation = 18;
  col->custom_minimum_size = {640, 0};
  // Centres the 640 wide column, floored to a whole pixel: a width of 1921 gives 640, not 640.5.
  col->position = {std::floor((vp.x - 640) * 0.5f), 0.47f * vp.y};

  auto play = UIKit::button(
      l.tr("PLAY"), [this] { show_map(); }, 640, "green");
  play->set_name("Play");
  play->custom_minimum_size.y = 140;
  play->font_size = 64;
  UIKit::pulse(col->add_child(std::move(play)));

  // Two buttons of 310 and the gap of 20 add up to the column's 640, so the row lines up with
  // Play.
  auto* row = col->make_child<HBoxContainer>();
  row->separation = 20;
  auto ups = UIKit::button(
      upgrades_text(), [this] { show_upgrades(); }, 310, "blue");
  ups->set_name("Upgrades");
  row->add_child(std::move(ups));
  auto set = UIKit::button(
      l.tr("SETTINGS"), [this] { show_settings(); }, 310, "yellow");
  set->set_name("Settings");
  row->add_child(std::move(set));

  RemoteConfig& rc = RemoteConfig::get();
  if (rc.update_available()) {
    auto up = UIKit::button(
        l.tr("UPDATE_AVAIL"), [] { platform::open_url(RemoteConfig::get().update_url()); }, 640, "red");
    up->set_name("Update");
    col->add_child(std::move(up));
  }
  if (!rc.news().empty()) {
    // News comes from outside and may be long: on a dark tag that reads over the battle, in the room left
    // above the brand line (a smaller size first, then cut with an ellipsis).
    auto* tag = col->make_child<PanelContainer>();
    tag->set_name("NewsTag");
    tag->mouse_filter = Control::MouseFilter::IGNORE;
    tag->style->bg_color = {0.12f, 0.07f, 0.04f, 0.55f};
    tag->style->corner_radius = 16;
    tag->style->set_margins(18, 8, 18, 10);
    // Room between the rows above and the Quit row below.
    float used = 140 + 18 + 84 + 18 + (rc.update_available() ? 84 + 18 : 0) + 84 + 18;
    // Worked at a height of 1080 with no update button: the rows take 362, the column starts at
    // 507.6, and 996 - 869.6 - 18 leaves 108.4. With the update button only 6.4 would remain, so
    // the floor of 60 applies. A change to a button height or the separation must be carried into
    // this sum.
    float room = std::max(60.0f, (vp.y - 84.0f) - (0.47f * vp.y + used) - 18.0f);
    // The column's width less the tag's left and right margins of 18 each.
    float w = 640 - 36;
    Font& f = Font::get();
    std::string text = rc.news();
    float fs = 30.0f;
    // The 18 taken off is the tag's top and bottom margins, 8 and 10. With room 108.4 and a line
    // height of 40, two lines fit.
    auto lines_fit = [&](float size) { return (int)std::floor((room - 18.0f) / f.line_height(size)); };
    while (fs > 24.0f && (int)f.wrap(text, fs, w).size() > lines_fit(fs)) fs -= 2.0f;
    // Wrapped again at the size the loop settled on, which is 30, 28, 26 or 24. At 24 the text may
    // still be too long, and the cut below deals with that.
    std::vector<std::string> lines = f.wrap(text, fs, w);
    // At least one line is kept, even where the room holds none, so the index below stays in
    // range.
    int keep = std::max(1, lines_fit(fs));
    if ((int)lines.size() > keep) {
      std::string last = lines[(size_t)keep - 1];
      // Drop whole letters (UTF-8: continuation bytes, then the letter's first byte) until the ellipsis fits.
      while (!last.empty() && f.measure(last + "\u2026", fs) > w) {
        while (!last.empty() && ((unsigned char)last.back() & 0xC0) == 0x80) last.pop_back();
        // For "é", bytes C3 A9, the inner loop has removed A9 and this removes C3. A plain ASCII
        // letter has no continuation byte, so only this step runs.
        if (!last.empty()) last.pop_back();
      }
      // No space or stray comma before the ellipsis.
      while (!last.empty() && (last.back() == ' ' || last.back() == ',' || last.back() == ';' || last.back() == ':'))
        last.pop_back();
      lines.resize((size_t)keep);
      lines.back() = last + "\u2026";
      text.clear();
      // Joined with spaces, not line breaks, because the label wraps the text itself, at the same
      // size and width.
      for (size_t i = 0; i < lines.size(); i++) text += (i ? " " : "") + lines[i];
    }
    auto news = UIKit::label(text, fs, CREAM);
    news->set_name("News");
    news->autowrap = true;
    news->align = Label::Align::CENTER;
    news->mouse_filter = Control::MouseFilter::IGNORE;
    news->custom_minimum_size = {w, 0};
    tag->add_child(std::move(news));
  }
  // Quitting asks first (so does Escape here): a stray click must not end the game.
  auto quit = UIKit::button(
      l.tr("QUIT"), [this] { settings_ui::show_quit_confirm(*this); }, 310, "red");
  quit->set_name("Quit");
  quit->size_flags_h = Control::SHRINK_CENTER;
  col->add_child(std::move(quit));
  settings_ui::watch_title_menu(*this);

  auto brand = UIKit::brand_line(28);
  brand->outline_size = 8;
  brand->align = Label::Align::CENTER;
  brand->position = {0, vp.y - 80};
  brand->size = {vp.x, 60};
  panel->add_child(std::move(brand));
  // Comes last, when every button is already under the panel it is handed.
  fit_button_texts(panel);
}

// --- world map ---

void UI::show_map() {
  _clear();
  screen = "map";
  // The highest unlocked level is the one to expect, held to the last level that exists: 13
  // unlocked of 12 gives 12.
  if (main) main->expect_level(std::min(Meta::get().unlocked_levels(), DB::get().level_count()));
  hud->visible = false;
  _dim(0.35f);
  glm::vec2 vp = _vp();
  Language& l = Language::get();

  auto view = std::make_unique<_MapView>();
  // The view gets its links, textures and size before it is handed to the panel, since the local
  // pointer is empty after the move.
  view->ui = this;
  view->STAR = _star;
  view->LOCK = _lock;
  view->position = {60, 120};
  // Leaves 60 at each side and 120 above and below. At 1920 by 1080 the view is 1800 by 840 and
  // spans 120 to 960, between the top row, which ends at 114, and the bottom row, which starts at
  // 964.
  view->size = {vp.x - 120, vp.y - 240};
  UIKit::pop_in(panel->add_child(std::move(view)));

  auto* top = panel->make_child<HBoxContainer>();
  top->set_name("MapTop");
  top->separation = 20;
  top->position = {60, 24};
  top->size = {vp.x - 120, 90};
  auto home = _icon_button(
      _home, [this] { show_menu(); }, "blue", 92);
  home->set_name("Home");
  home->size_flags_v = Control::SHRINK_CENTER;
  top->add_child(std::move(home));
  auto head = UIKit::label(l.tr("MAP_TITLE"), 56, GOLD);
  head->display = true;
  head->align = Label::Align::CENTER;
  head->outline_size = 14;
  // Expanding makes the heading take the width left between the Home button and the star count,
  // which pushes the count to the right edge.
  head->size_flags_h = Control::FILL | Control::EXPAND;
  top->add_child(std::move(head));
  auto stars = UIKit::icon_text(_star, star_count_text(), 44, GOLD);
  stars->set_name("StarCount");
  stars->size_flags_v = Control::SHRINK_CENTER;
  top->add_child(std::move(stars));

  auto* bottom = panel->make_child<HBoxContainer>();
  bottom->set_name("MapBottom");
  bottom->alignment = BoxContainer::Align::CENTER;
  bottom->position = {0, vp.y - 116};
  bottom->size = {vp.x, 104};
  auto ups = UIKit::button(
      upgrades_text(), [this] { show_upgrades(); }, 420, "blue");
  ups->set_name("Upgrades");
  ups->size_flags_v = Control::SHRINK_CENTER;
  bottom->add_child(std::move(ups));
  // The encyclopedia sits apart in the corner, so the row keeps its centred button where it was.
  auto ency = UIKit::button(
      l.tr("ENCY_TITLE"), [this] { show_encyclopedia(); }, 420, "yellow");
  ency->set_name("Encyclopedia");
  // Ends 60 from the right edge, in line with the map view. The vertical offset centres it within
  // the bottom row's 104: a button 84 high moves down by 10.
  ency->position = {vp.x - 60 - 420, vp.y - 116 + std::floor((104 - ency->get_combined_minimum_size().y) * 0.5f)};
  panel->add_child(std::move(ency));
  fit_button_texts(panel);
}

// --- level dialog ---

void UI::show_level(int id) {
  _clear();
  screen = "level";
  _level_shown = id;
  if (main) main->expect_level(id);
  hud->visible = false;
  _dim(0.6f);
  VBoxContainer* box = _center_panel(900);
  Language& l = Language::get();
  Meta& meta = Meta::get();
  const json& d = level_entry(id);

  auto head = UIKit::label(l.trf("LEVEL_N", {std::to_string(id)}) + "  ·  " + DB::get().name_of(d), 54, GOLD);
  head->align = Label::Align::CENTER;
  head->outline_size = 12;
  box->add_child(std::move(head));

  auto* stars = box->make_child<HBoxContainer>();
  stars->alignment = BoxContainer::Align::CENTER;
  stars->mouse_filter = Control::MouseFilter::IGNORE;
  int st = meta.stars_of(id);
  for (int k = 0; k < 3; k++) {
    auto* s = stars->make_child<TextureRect>(_star);
    s->keep_aspect = false;
    s->custom_minimum_size = {72, 72};
    // With 2 stars earned, the first two pictures keep their own colours and the third turns into
    // a dark, half transparent shape.
    s->modulate = k < st ? glm::vec4(1.0f) : glm::vec4(0.1f, 0.1f, 0.1f, 0.5f);
  }

  // The values are passed in the order groups, paths, holders, cash, which the LEVEL_INFO text has
  // to follow in each language.
  std::string info_text = l.trf("LEVEL_INFO", {std::to_string(jint(d, "groups")), std::to_string(jint(d, "paths")),
                                               std::to_string(jint(d, "holders")), std::to_string(jint(d, "cash"))});
  // Balanced to 800, a little under the label's 820, so a half that fits is not wrapped again.
  // Autowrap remains for a half that is still too long.
  auto info = UIKit::label(balanced_lines(info_text, 32, 800), 32, CREAM);
  info->set_name("Info");
  info->align = Label::Align::CENTER;
  info->autowrap = true;
  info->custom_minimum_size = {820, 0};
  box->add_child(std::move(info));

  auto cap = UIKit::label(l.tr("DIFFICULTY"), 34, SKY);
  cap->align = Label::Align::CENTER;
  box->add_child(std::move(cap));

  auto* diffs = box->make_child<HBoxContainer>();
  diffs->set_name("Difficulty");
  diffs->alignment = BoxContainer::Align::CENTER;
  // Three buttons of 260 and two gaps of 20 make 820, the width of the Battle and Back buttons
  // below.
  diffs->separation = 20;
  std::string cur = meta.difficulty();
  for (const char* dname : {"casual", "normal", "veteran"}) {
    std::string key = "DIFF_";
    // Builds the translation key, "casual" giving "DIFF_CASUAL". The cast is needed because
    // toupper is undefined for negative char values.
    for (const char* p = dname; *p; p++) key += (char)std::toupper((unsigned char)*p);
    std::string dn = dname;
    auto b = UIKit::button(
        l.tr(key),
        [this, id, dn] {
          // The choice is stored and the save marked as changed before the dialog is rebuilt,
          // because show_level reads the difficulty again to decide which button is green.
          Meta::get().m()["difficulty"] = dn;
          Kit::get().save().mark_changed();
          show_level(id);
        },
        260, dn == cur ? "green" : "blue");
    b->set_name("Diff_" + dn);
    diffs->add_child(std::move(b));
  }

  auto battle = UIKit::button(
      l.tr("BATTLE"),
      [this, id] {
        if (main) main->start_level(id);
      },
      820, "green");
  battle->set_name("Battle");
  battle->custom_minimum_size.y = 120;
  battle->font_size = 54;
  battle->size_flags_h = Control::SHRINK_CENTER;
  UIKit::pulse(box->add_child(std::move(battle)));

  auto back = UIKit::button(
      l.tr("BACK"), [this] { show_map(); }, 820, "blue");
  back->set_name("Back");
  back->size_flags_h = Control::SHRINK_CENTER;
  box->add_child(std::move(back));
  fit_button_texts(panel);
}

// --- pause ---

void UI::show_pause() {
  // Unlike the menu, map and level screens, this one leaves the HUD's visibility as it is.
  _clear();
  screen = "pause";
  _dim();
  // As wide as the other dialogs, with buttons of their width.
  VBoxContainer* box = _center_panel(900);
  Language& l = Language::get();

  auto head = UIKit::label(l.tr("PAUSED"), 64, GOLD);
  head->align = Label::Align::CENTER;
  head->outline_size = 14;
  box->add_child(std::move(head));

  // Gives each pause button its name and centring, then hands ownership to the box, so the buttons
  // appear in the order of these calls.
  auto add = [box](std::unique_ptr<Button> b, const char* name) {
    b->set_name(name);
    b->size_flags_h = Control::SHRINK_CENTER;
    box->add_child(std::move(b));
  };
  add(UIKit::button(
          l.tr("RESUME"),
          [this] {
            if (main) main->resume();
          },
          820, "green"),
      "Resume");
  add(UIKit::button(
          l.tr("RESTART"),
          [this] {
            // The level id is read when the button is pressed, not when the dialog is built.
            if (main) main->start_level(main->level_id);
          },
          820, "yellow"),
      "Restart");
  SoundPlayer& sp = *Kit::get().sound;
  add(UIKit::button(
          l.tr("SOUND") + ": " + l.tr(sp.enabled ? "ON" : "OFF"),
          [this] {
            // The label's ON or OFF is fixed when the button is made, so after the switch the
            // whole screen is built again to show the new state.
            _set_sound(!Kit::get().sound->enabled);
            show_pause();
          },
          820, "blue"),
      "Sound");
  add(UIKit::button(
          l.tr("QUIT_MAP"),
          [this] {
            // The map is built after main has gone to its menu state, so the map is the screen the
            // player ends on. It opens even when there is no main.
            if (main) main->to_menu();
            show_map();
          },
          820, "red"),
      "QuitMap");
  fit_button_texts(panel);
}

}  // namespace pw
