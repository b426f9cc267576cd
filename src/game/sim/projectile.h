#pragma once
// A shot in flight: flies an arc from its launch point to its aim point in a fixed time, homes on a living
// target's head, and on arrival hits its target or everything in its splash. Steps itself every frame.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/node3d.h"
#include "game/sim/ids.h"

namespace pw {

class Battle;
class Enemy;

class Projectile : public Node3D {
 public:
  Projectile();
  // Shots come and go every step: their memory is reused (each shot is still built fresh, with a new token).
  static void* operator new(std::size_t n);
  static void operator delete(void* p, std::size_t n);

  Battle* b = nullptr;
  EntityId uid = 0;
  std::string kind = "arrow";
  // A meteor's rock (the view makes it glow).
  bool meteor = false;
  Ref<Enemy> target;
  Vec3 from{0.0f};
  Vec3 to{0.0f};
  double flight = 0.5;
  double t = 0.0;
  double dmg = 0.0;
  std::string dtype = "physical";
  Ref<Node> src;
  double arc = 1.0;
  double splash = 0.0;
  double pierce = 0.0;
  double poison = 0.0;
  std::function<void(Enemy*)> on_hit;
  bool ground_only = true;
  Vec3 _last{0.0f};
  bool _done = false;

  static double arc_of(const std::string& kind);

  void launch(Battle* battle, const std::string& k, const Vec3& from_pt, Enemy* tgt, const Vec3& to_pt,
              double flight_s);
  void process(double dt) override;
  // Advances the flight by dt (what the scene calls every frame).
  void step_flight(double dt);
  void _hit();
};

}  // namespace pw
