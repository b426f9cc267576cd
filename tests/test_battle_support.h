#pragma once
// Shared set-up for the battle tests: the shipped catalogue, fixture levels under fixtures/battle, a scene tree.
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/view/battle_view.h"
#include "test_support.h"

namespace pwtest {

// Loads a fixture level into the catalogue's level cache under `id` and returns it.
inline const nlohmann::ordered_json& fixture_level(const std::string& name, int id) {
  std::ifstream in(std::string(PW_TEST_FIXTURES) + "/battle/" + name + ".json");
  auto lv = nlohmann::ordered_json::parse(in);
  lv["id"] = id;
  pw::DB::get()._level_cache[id] = lv;
  return pw::DB::get()._level_cache[id];
}

inline void set_ups(std::initializer_list<const char*> ups) {
  auto& m = pw::Meta::get().m();
  m["ups"] = nlohmann::ordered_json::array();
  for (const char* u : ups) m["ups"].push_back(u);
}

struct BattleFixture : ::testing::Test {
  std::unique_ptr<pw::SceneTree> tree;
  pw::Battle* b = nullptr;
  pw::BattleView* view = nullptr;

  void SetUp() override {
    static bool loaded = false;
    if (!loaded) {
      load_shipped_data();
      loaded = true;
    }
    // Fixture figures are the records' own: "normal" scales nothing here, whatever the shipped balance says.
    pw::DB::get().rules["difficulty"]["normal"] = nlohmann::ordered_json{{"enemy_hp", 1.0}, {"soldier_hp", 1.0}};
    set_ups({});
    tree = std::make_unique<pw::SceneTree>();
  }
  void TearDown() override { tree.reset(); }

  pw::Battle* start(const std::string& fixture, bool play = true, int id = 901) {
    fixture_level(fixture, id);
    b = tree->root()->make_child<pw::Battle>();
    b->setup.progress = pw::Progress(pw::Meta::get().m());
    b->start(id, play);
    view = tree->root()->make_child<pw::BattleView>();
    view->attach(b);
    return b;
  }
  // Owns these upgrades from now on, in the running battle too (it reads a copy of the progress record).
  void set_ups(std::initializer_list<const char*> ups) {
    pwtest::set_ups(ups);
    if (b) b->setup.progress = pw::Progress(pw::Meta::get().m());
  }
  // The view's part of a node by name (a spot's "Pad" and "Flag", a tower's "Look", a figure's "Body").
  static pw::Node3D* part(pw::Node* n, const char* name) {
    return n ? dynamic_cast<pw::Node3D*>(n->find_child(name)) : nullptr;
  }
  bool flag_shown(pw::Node* spot) {
    view->present();
    pw::Node3D* f = part(spot, "Flag");
    return f && f->visible;
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) tree->step();
  }
};

}  // namespace pwtest
