#pragma once
// The view of one battle: the ground, the spots' pads, the gates, a body on every figure, the look of every
// tower and shot, and the presenter that turns the battle's events into sounds and effects. It reads the battle
// and never changes it; the shell hears every event after it (banners, toasts, the end of the battle).
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/core/node3d.h"
#include "engine/scene/material.h"
#include "game/sim/event.h"
#include "game/sim/ids.h"

namespace pw {

class Battle;
class Terrain;
class Unit;
class Actor;
class Tower;

class BattleView : public Node3D {
 public:
  BattleView() : Node3D("BattleView") {}

  // Dresses the battle (ground, pads, gates) and follows it from now on.
  void attach(Battle* b, bool minimal_ground = false);
  void process(double dt) override;
  // Bodies and looks for what appeared, then every event in order. Called once a step, after the battle's.
  void present();

  Battle* battle() const { return _battle.get(); }
  Terrain* terrain = nullptr;
  // Heard after the view has shown an event (the shell: banners, toasts, results).
  std::function<void(const BattleEvent&)> on_event;

  // The body the view put on a figure, or null.
  Unit* body_of(EntityId who) const;
  // The node that shows a tower (model, base and ice), or null.
  Node3D* look_of(EntityId tower) const;

 private:
  void _sync();
  void _dress_actor(Actor& a, bool hero);
  void _dress_tower(Tower& t);
  void _show(const BattleEvent& ev);
  void _ray(const BattleEvent& ev);
  void _sync_burns();
  Ref<Battle> _battle;
  std::unordered_map<EntityId, Ref<Unit>> _bodies;
  struct TowerLook {
    Ref<Node3D> node;
    std::string type;
    Node3D* ice = nullptr;
  };
  std::unordered_map<EntityId, TowerLook> _towers;
  std::unordered_map<EntityId, Ref<Node3D>> _shields;
  // A glowing mark on every burning patch of ground, fading with the fire that is left.
  struct BurnMark {
    Ref<Node3D> disc;
    StandardMaterialPtr mat;
  };
  std::unordered_map<EntityId, BurnMark> _burns;
};

}  // namespace pw
