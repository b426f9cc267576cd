#pragma once
// Which build spot or hero a screen point lands on, and where on the ground: questions of the camera, asked by
// the interface of the battle's state.
#include "engine/core/node3d.h"

namespace pw {

class Battle;
class Holder;
class Soldier;
class Enemy;
class Camera3D;

// What a screen tap lands on: a build spot, the hero, or nothing.
struct Pick {
  Holder* holder = nullptr;
  Soldier* hero = nullptr;
  bool empty() const { return !holder && !hero; }
};

Pick pick(const Battle& b, const Vec2& screen, const Camera3D* cam);
// The living enemy whose body is nearest a screen point, within `bound` pixels, or null.
Enemy* pick_enemy(const Battle& b, const Vec2& screen, const Camera3D* cam, double bound = 60.0);
// The ground point (y = 0) under a screen point.
Vec3 ground_at(const Vec2& screen, const Camera3D* cam);

}  // namespace pw
