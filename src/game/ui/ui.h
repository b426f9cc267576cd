#pragma once
// The interface layer over the 3D view: one class, split by concern. ui.cpp holds the frame (sub-layers,
// toast, banner, the layer's own widgets, keyboard shortcuts), ui_hud.cpp the battle HUD and wave calls,
// ui_ring.cpp field taps and the build ring, ui_menu.cpp the title menu, world map, level dialog and pause,
// ui_shop.cpp the upgrade shop and settings, ui_results.cpp the results screen.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/ui/containers.h"
#include "engine/ui/ui_layer.h"
#include "engine/ui/widgets.h"
#include "game/sim/command.h"
#include "game/sim/event.h"

namespace pw {

class Main;
class Holder;
class Tower;
class Enemy;

class UI : public UILayer {
 public:
  // Palette.
  static const glm::vec4 GOLD, CREAM, SKY;
  static const std::vector<std::string>& FAMILIES();
  static const std::map<std::string, std::string>& FAMILY_COLOR();
  static const std::map<std::string, std::string>& ROUND_COL();

  UI();
  ~UI() override;

  Main* main = nullptr;
  // False hides the whole layer (--nohud); presses then all go to the field.
  bool visible = true;

  // Sub-layers, lowest first; `root` is the layer's own root control.
  Control* field = nullptr;
  Control* hud = nullptr;
  Control* panel = nullptr;
  Label* _toast_l = nullptr;
  PanelContainer* _toast_tag = nullptr;
  Label* _banner_l = nullptr;
  // The marker the title menu puts on the panel.
  bool panel_menu = false;

  // Which screen shows now, for tests, the autopilot and window resizes: "menu" (title menu), "map" (world
  // map), "level" (level dialog), "upgrades" (upgrade shop), "detail" (upgrade detail), "settings", "hud"
  // (battle), "pause", "results" or "encyclopedia"; empty before the first screen.
  std::string screen;
  // What the level dialog and the upgrade detail show, so a resize can build them again.
  int _level_shown = 1;
  std::string _detail_shown;
  // The last toast or banner text.
  std::string last_text;

  void enter_tree() override;
  void process(double dt) override;

  // --- frame ---
  // A player's command to the battle; what it caused shows at once, not a step later.
  CommandResult _submit(const BattleCommand& c);
  // The interface's part of a battle event (banners, toasts, floating gold and words, the lives plate).
  void battle_event(const BattleEvent& ev);
  virtual void toast(const std::string& text);
  virtual void banner(const std::string& text);
  virtual void wave_banner(int n, int total);
  glm::vec2 _vp() const;
  void _clear();
  ColorRect* _dim(float a = 0.55f);
  VBoxContainer* _center_panel(float w, float y = -1.0f);
  // The wooden dialog panel; it knows where it belongs, so a resize can put it back.
  class CenterPanel : public PanelContainer {
   public:
    UI* ui = nullptr;
    float top = -1.0f;  // below 0: centred vertically
    void place();
  };
  std::shared_ptr<StyleBoxFlat> _wood_box(float alpha = 0.96f) const;
  std::unique_ptr<Control> _ad_button(const std::string& placement, const std::string& text,
                                      std::function<void()> on_ok, int w = 0);
  std::unique_ptr<Button> _icon_button(std::shared_ptr<Texture2D> tex, std::function<void()> action,
                                       const std::string& colour, int sz = 104);
  std::unique_ptr<Button> _round_button(std::shared_ptr<Texture2D> tex, std::function<void()> action,
                                        const std::string& colour, int sz = 110);
  std::shared_ptr<Texture2D> _tex(const std::string& name);
  // Viewport pixels (camera projections, taps) to the layer's logical pixels.
  static glm::vec2 _to_logical(glm::vec2 viewport_px);

  // --- title menu, world map, level dialog and pause (ui_menu.cpp) ---
  virtual void show_menu();
  // Finds the faces and rasterises the title menu's title and subtitle for a window of `vp` pixels, on any thread,
  // before any interface exists (the first frame then only looks their glyphs up).
  static void warm_title_text(glm::vec2 vp, float user_scale, const std::string& language);
  void show_map();
  void show_level(int id);
  virtual void show_pause();
  // The world map's drawn background and level buttons (ui_menu.cpp).
  class _MapView;
  // The encyclopedia of towers and met enemies, opened from the world map (ui_encyclopedia.cpp); `tab` is
  // "towers" or "enemies".
  void show_encyclopedia(const std::string& tab = "towers");
  std::string _ency_tab = "towers";
  Ref<Control> _ency;  // the screen while it shows (an EncyScreen)
  // When set, the kinds shown as met instead of the progress record's (a preview's own copy).
  std::optional<std::set<std::string>> _ency_met;
  // --- upgrade shop and settings (ui_shop.cpp) ---
  void show_upgrades();
  void _up_detail(const std::string& id);
  // The shop's explanations: each tile's effect card (on hover, or pinned by a preview or test) and the way
  // back from a reset: "Undo" brings the reset purchases back, exactly, for UNDO_SECONDS.
  static constexpr double UNDO_SECONDS = 10.0;
  void _up_card(const std::string& id, bool pinned = true);  // "" hides the card
  std::string _up_card_for;                                  // the upgrade the card shows, "" when none
  bool _up_card_pinned = false;
  Ref<Control> _up_card_box;
  bool undo_reset();          // true when the purchases came back
  double undo_left() const;   // seconds the offer has left, 0 when there is none
  std::string _undo_ups;      // the "ups" list before the last reset, as written (JSON text)
  double _undo_until = -1.0;  // the tree's real time when the offer ends
  Ref<Button> _undo_b;
  void show_settings();
  std::unique_ptr<Control> _toggle(const std::string& caption, bool on, std::function<void(bool)> action);
  // Sound effects on or off, kept in the save store's "settings" section so the choice outlives the run.
  static void _set_sound(bool on);
  // Applies the kept settings (sound, language) from the save store; what is missing or malformed is ignored.
  static void _load_settings();
  // --- results (ui_results.cpp) ---
  virtual void show_results(bool win, int stars, bool record);

  // --- battle HUD (ui_hud.cpp) ---
  virtual void show_hud();
  void _build_hud();
  void _refresh_hud();
  virtual void lives_hit();
  virtual void float_gold(const Vec3& world, int n);
  virtual void float_word(const Vec3& world, const std::string& text);
  // Battle readability (ui_readability.cpp): with the merge setting, gold that rises within GOLD_MERGE_SECONDS
  // and GOLD_MERGE_RANGE (world units) of an earlier number adds to it; with damage numbers on, hits on one
  // enemy show as small numbers, summed over the same short window.
  static constexpr double GOLD_MERGE_SECONDS = 0.4;
  static constexpr float GOLD_MERGE_RANGE = 2.0f;
  struct Floating {
    Ref<Label> l;
    Vec3 at{0.0f};
    EntityId who = 0;
    int sum = 0;
    double t = 0.0;
  };
  std::vector<Floating> _gold_floats, _damage_floats;
  // Adds to a recent number near `world`; false when there is none to add to (the caller floats its own).
  bool _merge_gold(const Vec3& world, int n);
  void _remember_gold(Label* l, const Vec3& world, int n);
  void float_damage(const BattleEvent& ev);
  void _call_wave();
  void _update_wave_buttons();
  // Puts the HUD's four groups (plate, pause and speed, hero and spells, bonus gold) in their corners, as
  // game/data/hud_zones.h has them.
  void _place_hud();

  Control* _plate = nullptr;
  Button* _pause_b = nullptr;
  Label* _lives_l = nullptr;
  Label* _gold_l = nullptr;
  Label* _wave_l = nullptr;
  Button* _speed_b = nullptr;
  std::map<std::string, Button*> _spell_b;
  std::map<std::string, Label*> _spell_cd;
  Button* _hero_b = nullptr;
  Label* _hero_l = nullptr;
  ProgressBar* _hero_bar = nullptr;
  Ref<Control> _ad_gold_b;  // the bonus-gold advert button while shown
  struct WaveButton {
    Ref<Button> b;
    int flag = 0;  // index into the level's "flags"
    // Sideways step off a build spot it would cover.
    float dx = 0.0f;
  };
  std::vector<WaveButton> _wave_btns;
  int _last_gold = -1;

  // --- field information: the met record, enemy cards, the next-wave preview, spell aiming, the boss bar ---
  // A kind seen for the first time in a played battle goes into the saved progress record (and gets a
  // "New enemy" card).
  void _enemy_spawned(const BattleEvent& ev);
  // Every HUD frame: the preview of the hovered or long-pressed wave call, the enemy cards, the aim marks
  // and the boss's bar.
  void _update_field_info();
  // The card of an enemy: pinned (a tap) until the enemy goes or the next tap, else it follows the hover.
  void _open_enemy_card(Enemy* e, bool pinned);
  void _close_enemy_card();
  void _show_wave_preview(size_t button);
  void _hide_wave_preview();
  void _update_aim();
  void _update_boss_bar();
  Ref<Control> _enemy_card;
  Ref<Enemy> _card_enemy;
  bool _card_pinned = false;
  Ref<Control> _new_card;
  double _new_card_until = 0.0;
  std::vector<std::string> _new_kinds;  // met this battle, waiting for their card
  Ref<Control> _wave_pv;
  int _wave_pv_flag = -1;
  double _wave_down_since = -1.0;
  // A long press of a finger on a wave call shows the preview; the release that ends it calls nothing.
  bool _wave_long = false;
  Ref<Control> _boss_bar;
  Ref<Enemy> _boss_shown;
  Ref<Node3D> _aim;
  Ref<Node> _info_battle;  // the battle the above belong to
  static constexpr double LONG_PRESS = Control::LONG_PRESS;  // one hold time for every long press

  // --- field taps and the build ring (ui_ring.cpp) ---
  virtual void field_tap(const Vec2& pos);
  void _select_hero();
  void _spell(const std::string& sid);
  void open_ring(Holder* h);
  void close_ring();
  void _clear_field();
  void _refresh_ring_states();
  void _update_field_widgets();
  void _show_range(Tower* t);
  void _hide_range();

  struct Option {
    std::string text;
    std::string icon;
    std::string colour;
    std::function<void()> action;
    int price = -1;
    bool allowed = true;
    // Drawn over the button's corner so that no two options of a ring look alike; empty: none.
    std::string badge;
    // What the option's card describes: a tower type, or a power of the ring's tower.
    std::string card_tower, card_power;
  };
  Option _opt_build(const std::string& tid);
  // Rally limit of a barracks in world units (without the 0.3 of slack the rally tap allows).
  static double _rally_range(const Tower* t);

  std::string _mode;
  Ref<Control> _ring;
  Ref<Holder> _ring_holder;
  Ref<Node3D> _range_ring;
  struct RingCell {
    Ref<Button> b;
    Ref<Label> l;
    int price = -1;
    bool allowed = true;
    Ref<Control> badge;
    std::string card_tower, card_power;
  };
  std::vector<RingCell> _ring_cells;
  // The open ring's cells around its centre: left, top, right, bottom.
  glm::vec4 _ring_extent{0.0f};
  // How close the ring may come to the screen's edges, and to its top (the plate and pause button).
  static constexpr float EDGE = 10.0f, RING_TOP = 130.0f;

  // Info cards and the range disc of the ring (ui_ring.cpp; the figures and cards are info_card.h).
  // The options a spot's ring offers, in ring order (actions bound to the spot and its tower).
  std::vector<Option> _ring_options(Holder* h);
  // The badge of a tower type the ring offers as an upgrade: one for each type that has powers.
  static std::string _tower_badge(const std::string& tid);
  // Shows the card of ring cell i (a long press pins it until another option or the ring replaces it).
  void _show_ring_card(int cell, bool pinned = false);
  void _hide_ring_card();
  // Follows the hovered option every frame: its card, and the disc of the reach it describes.
  void _update_ring_card();
  void _show_disc(double radius_px);
  void _hide_disc();
  int _ring_card_cell = -1;
  bool _ring_card_pinned = false;
  Ref<Control> _ring_card;
  Ref<Node3D> _range_disc;

  // The tooltip tag over the hovered control.
  PanelContainer* _tip = nullptr;
  Label* _tip_l = nullptr;

  // --- keyboard shortcuts ---
  // Returns true when the key did something.
  bool _on_key(int key);

 private:
  void _on_viewport_resized();
  void _update_tooltip();
  Ref<Control> _tip_for;
  double _tip_since = 0.0;
  uint64_t _toast_gen = 0, _banner_gen = 0;
  int _lang_conn = -1, _rc_conn = -1, _size_conn = -1, _key_conn = -1;
  double _poll_t = 0.0;
  std::set<int> _keys_held;
  std::map<std::string, std::shared_ptr<Texture2D>> _tex_cache;
  std::shared_ptr<Texture2D> _coin, _star, _pause_tex, _gear, _home, _lock;
};

}  // namespace pw
