// Which build spot or hero a screen point lands on, and where on the ground.
#include "game/view/picking.h"
#include "engine/scene/camera3d.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"

#include <cmath>

namespace pw {

Pick pick(const Battle& b, const Vec2& screen, const Camera3D* cam) {
  Pick best;
  if (!cam) return best;
  double bound = 95.0;
  for (const Ref<Holder>& ref : b.holders) {
    Holder* h = ref.get();
    if (!h) continue;
    Vec3 p = h->global_position() + Vec3(0.0f, h->tower ? 1.0f : 0.3f, 0.0f);
    double d = glm::distance(cam->unproject_position(p), screen);
    // The bound shrinks to each nearer spot, so the nearest one under 95 wins and the first keeps
    // a tie.
    if (d < bound) {
      best.holder = h;
      bound = d;
    }
  }
  Soldier* hr = b.hero.get();
  if (hr && !hr->dead) {
    Vec3 p = hr->global_position() + Vec3(0.0f, 0.8f, 0.0f);
    double d = glm::distance(cam->unproject_position(p), screen);
    // The hero may be almost 20 farther than the spot and still win, but must be under 70: with
    // the spot at 60, a hero at 69 is picked (69 < 80); with it at 40, a hero at 65 is not (60 is
    // the limit).
    if (d < 70.0 && d < bound + 20.0) {
      best.holder = nullptr;
      best.hero = hr;
    }
  }
  return best;
}

Enemy* pick_enemy(const Battle& b, const Vec2& screen, const Camera3D* cam, double bound) {
  if (!cam) return nullptr;
  Enemy* best = nullptr;
  for (const Ref<Enemy>& ref : b.enemies) {
    Enemy* e = ref.get();
    if (!e || e->dead) continue;
    // Between the feet and the head: the middle of the body as it stands on screen.
    Vec3 mid = (e->global_position() + e->head_pos()) * 0.5f;
    double d = glm::distance(cam->unproject_position(mid), screen);
    if (d < bound) {
      best = e;
      bound = d;
    }
  }
  return best;
}

Vec3 ground_at(const Vec2& screen, const Camera3D* cam) {
  if (!cam) return Vec3(0.0f);
  Vec3 o = cam->project_ray_origin(screen);
  Vec3 n = cam->project_ray_normal(screen);
  if (std::fabs(n.y) < 0.0001f) return Vec3(0.0f);
  // Solves o.y + t * n.y = 0 for the plane y = 0: from height 10 with n.y = -0.5, t is 20. The
  // test above keeps a nearly level ray out of this division.
  float t = -o.y / n.y;
  return o + n * t;
}

}  // namespace pw
