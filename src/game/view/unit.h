#pragma once
// The body of an animated figure: the model from its look, animation by action name with a lock for one-shot
// actions, turning, a floating health bar, the head point and the death fade. The battle view puts one on every
// figure of the battle and keeps it in step with what the figure shows (sync).
#include <map>
#include <memory>
#include <string>

#include "engine/core/node3d.h"
#include "engine/scene/animation.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_instance.h"
#include "game/view/looks.h"

namespace pw {

class Battle;
class Actor;

class Unit : public Node3D {
 public:
  explicit Unit(std::string name = "Unit") : Node3D(std::move(name)) {}

  // The battle this unit belongs to (an ancestor, so it outlives the unit); set by the owner, may stay null.
  Battle* battle = nullptr;

  const Looks::Look* look = nullptr;
  // Body pivot and its first animation player; both live inside this unit's own subtree.
  Node3D* body = nullptr;
  AnimationPlayer* anim = nullptr;
  AnimMap anims;
  double height = 1.0;
  double hover = 0.0;
  std::string cur_anim;
  Node3D* bar_root = nullptr;
  MeshInstance3D* bar_fg = nullptr;
  double _lock_t = 0.0;

  void setup_body(const std::string& look_id, double scale_mul = 1.0);
  void play(const std::string& action, bool force = false, double speed = 1.0);
  void act(const std::string& action, double lock = 0.5, double speed = 1.0);
  void loop_anim(const std::string& action, double dt);
  void face(const Vec3& dir);
  void make_bar(double width = 0.9);
  void set_bar(double f, const Color& c);
  void set_bar(double f, const std::string& hex);
  Vec3 head_pos() const;
  void die_fx(double secs = 1.1);
  // Follows what the figure shows: its action, turns, bar, and pops. The body sits at the figure's origin.
  void sync(const Actor& a);

  // Shared by every bar for the life of the process.
  static std::shared_ptr<StandardMaterial> _bar_bg;
  static std::map<std::string, std::shared_ptr<StandardMaterial>> _bar_fg;
  static std::shared_ptr<StandardMaterial> _bar_mat(const Color& c);
  // "#rrggbb" or "#rrggbbaa" (the '#' is optional); white for anything else.
  static Color color_from_hex(const std::string& hex);
  // Eight hex digits, red, green, blue, alpha.
  static std::string hex_key(const Color& c);

 private:
  // The clip an action resolves to (-1 when nothing can play); the last action asked is remembered.
  int _resolve(const std::string& action);
  std::string _asked;
  int _asked_clip = -1, _cur_clip = -1;
  bool _asked_valid = false;
  uint32_t _seen_serial = 0, _seen_turns = 0;
  double _seen_rate = 1.0, _seen_bar_w = 0.0, _seen_bar_f = -1.0;
  Color _seen_bar_c{-1.0f};
};

}  // namespace pw
