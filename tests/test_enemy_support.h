#pragma once
// A bare battle for unit tests: the shipped catalogue plus test records, one straight road of three sub-lanes,
// no level, no waves. Units are stepped by hand; the tree steps tweens, projectiles and freeing.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/soldier.h"
#include "game/view/battle_view.h"
#include "test_support.h"

namespace pwtest {

using pw::json;

// Remembers every burst so tests can check kinds and scales.
struct RecordingFx : pw::EffectsKit {
  struct Burst {
    std::string kind;
    float scale;
  };
  std::vector<Burst> bursts;
  void burst(pw::Node*, const pw::Vec3&, const std::string& kind, const pw::Color&, float scale) override {
    bursts.push_back({kind, scale});
  }
};

// A straight lane along map x at map y, from x0 to x1.
inline pw::Lane straight_lane(float y, float x0 = 0.0f, float x1 = 1024.0f) {
  pw::Lane ln;
  ln.px = {pw::Vec2(x0, y), pw::Vec2(x1, y)};
  ln.cum = {0.0f, x1 - x0};
  ln.len = x1 - x0;
  return ln;
}

struct UnitWorld {
  pw::SceneTree tree;
  pw::Battle* b = nullptr;
  pw::BattleView* view = nullptr;
  RecordingFx* fx = nullptr;

  UnitWorld() {
    load_shipped_data();
    pw::Meta::get().m() = json{{"difficulty", "normal"}, {"ups", json::array()}};
    pw::DB::get().rules["enemy_speed_factor"] = 1.0;
    // Unit figures are the records' own: "normal" scales nothing here, whatever the shipped balance says.
    pw::DB::get().rules["difficulty"]["normal"] = json{{"enemy_hp", 1.0}, {"soldier_hp", 1.0}};
    auto rec = std::make_unique<RecordingFx>();
    fx = rec.get();
    pw::Kit::get().fx = std::move(rec);
    b = tree.root()->make_child<pw::Battle>();
    b->setup.progress = pw::Progress(pw::Meta::get().m());
    view = tree.root()->make_child<pw::BattleView>();
    view->attach(b);
    // Map y 384 is world z 0; the centre lane (index 1) runs along world x.
    b->lanes = {{straight_lane(404), straight_lane(384), straight_lane(364)}};
  }
  // After a change to the progress record: the battle reads a copy of it.
  void progress_changed() { b->setup.progress = pw::Progress(pw::Meta::get().m()); }
  ~UnitWorld() { pw::Kit::get().fx = std::make_unique<pw::EffectsKit>(); }

  // A plain enemy record; tests add keys on top.
  static json plain(double hp = 1000, double speed = 30) {
    return json{{"hp", hp},        {"armor", 0.0}, {"magic_armor", 0.0}, {"speed", speed},
                {"flying", false}, {"gold", 0},    {"lives", 1},         {"look", "orc_grunt"}};
  }
  void def(const std::string& id, const json& rec) { pw::DB::get().enemies[id] = rec; }

  pw::Enemy* spawn(const std::string& id, double dist, int sub = 1) {
    return b->spawn_enemy(id, 0, b->lane_of(0, sub), dist);
  }
  // Map distance along the centre lane that sits at world x.
  static double dist_at_x(double wx) { return wx * pw::DB::PX + 512.0; }

  pw::Soldier* soldier(const std::string& sid, const pw::Vec3& at, const std::string& kind = "barracks") {
    auto* s = b->make_child<pw::Soldier>();
    s->setup(b, sid, sid == "hero" ? "hero" : sid, at, kind);
    s->set_global_position(at);  // drop the set-up jitter so distances are exact
    s->uid = b->new_id();
    b->soldiers.push_back(pw::Ref<pw::Soldier>(s));
    return s;
  }

  // Steps the tree and the given units for `secs` seconds at 60 frames per second.
  template <class... U>
  void run(double secs, const U&... units) {
    int n = (int)(secs * 60.0 + 0.5);
    for (int i = 0; i < n; i++) {
      (tick_if_alive(units), ...);
      tree.step();
    }
  }
  template <class U>
  static void tick_if_alive(U* u) {
    if (u) u->tick(pw::SceneTree::STEP);
  }
  template <class U>
  static void tick_if_alive(const pw::Ref<U>& u) {
    if (U* p = u.get()) p->tick(pw::SceneTree::STEP);
  }
};

}  // namespace pwtest
