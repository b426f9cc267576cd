#pragma once
// A bare battle with build spots for tower tests: towers are placed through the battle's own placement, stepped by
// hand; shots are read back from the battle's children.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/sim/holder.h"
#include "game/sim/projectile.h"
#include "game/sim/tower.h"
#include "game/view/battle_view.h"
#include "test_enemy_support.h"

namespace pwtest {

struct TowerWorld : ::testing::Test, UnitWorld {
  static constexpr double DT = 1.0 / 60.0;

  // A tower of type tid on a fresh spot at world point p, rally point `rally`, placed for free.
  pw::Tower* build(const std::string& tid, const pw::Vec3& p = pw::Vec3(0, 0, -2),
                   const pw::Vec3& rally = pw::Vec3(0, 0, 0)) {
    auto* h = b->make_child<pw::Holder>();
    h->position = p;
    h->rally = rally;
    b->holders.push_back(pw::Ref<pw::Holder>(h));
    return b->_build(h, tid, 0);
  }
  // Owns these upgrades from now on (the battle reads a copy of the progress record).
  void ups(std::initializer_list<const char*> ids) {
    auto& m = pw::Meta::get().m();
    m["ups"] = json::array();
    for (const char* u : ids) m["ups"].push_back(u);
    b->setup.progress = pw::Progress(m);
  }
  // What the view shows of a tower: its model first, then the artillery base and the ice.
  pw::Node3D* look(pw::Tower* t) {
    view->present();
    return view->look_of(t->uid);
  }
  pw::Node3D* ice(pw::Tower* t) {
    pw::Node3D* l = look(t);
    return l ? dynamic_cast<pw::Node3D*>(l->find_child("Ice", false)) : nullptr;
  }
  // Changes an upgrade's parameter in the loaded catalogue (reloaded by every world).
  static void up_param(const char* id, const char* key, double v) {
    for (auto& c : pw::DB::get().meta["classes"])
      for (auto& it : c["items"])
        if (it["id"] == id) it["params"][key] = v;
  }
  // Live shots launched so far (not yet landed).
  std::vector<pw::Projectile*> shots(const std::string& kind = "") const {
    std::vector<pw::Projectile*> out;
    for (auto& c : b->children())
      if (auto* p = dynamic_cast<pw::Projectile*>(c.get()))
        if (!p->is_queued_for_deletion() && (kind.empty() || p->kind == kind)) out.push_back(p);
    return out;
  }
  // An enemy of record id standing still at world x on the centre lane (or another sub-lane).
  pw::Enemy* at_x(const std::string& id, double wx, int sub = 1) { return spawn(id, dist_at_x(wx), sub); }
  void ticks(pw::Tower* t, int n) {
    for (int i = 0; i < n; i++) t->tick(DT);
  }
};

}  // namespace pwtest
