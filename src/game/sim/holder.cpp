// A build spot: where it is, its rally point and the tower on it.
#include "game/sim/holder.h"

#include "game/data/db.h"
#include "game/sim/tower.h"

namespace pw {

void Holder::setup(const json& h) {
  hid = jstr(h, "id", "");
  px = Vec2((float)jnum(h, "x", 0.0), (float)jnum(h, "y", 0.0));
  position = DB::px_to_world(px.x, px.y);
  if (jhas(h, "rx"))
    rally = DB::px_to_world(jnum(h, "rx", 0.0), jnum(h, "ry", 0.0));
  else
    rally = position + Vec3(0.0f, 0.0f, 2.0f);
}

void Holder::set_tower(Tower* t) { tower = Ref<Tower>(t); }

}  // namespace pw
