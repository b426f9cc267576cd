// A new player's first hour with the mouse alone, headless: title menu -> world map -> level 1 on casual -> battle
// (spots tapped on the field, towers picked in the ring, waves called with their buttons) -> victory ->
// the shop, one upgrade bought -> level 2 won the same way. Every step is a press at a screen point.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/rng.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/remote_config.h"
#include "engine/platform/viewport.h"
#include "engine/ui/ui_layer.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/sim/holder.h"
#include "game/sim/tower.h"
#include "game/ui/ui.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

template <class T>
void find_all(Node* n, const std::string& name, std::vector<T*>& out) {
  for (auto& c : n->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (auto* cc = dynamic_cast<Control*>(c.get()); cc && !cc->visible) continue;
    if (c->name() == name)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    find_all(c.get(), name, out);
  }
}

struct Journey : ::testing::Test {
  TempDir dir{"journey"};
  std::unique_ptr<SceneTree> tree;
  Main* main = nullptr;
  UI* ui = nullptr;

  void SetUp() override {
    // Every enemy, soldier and tower draws its own seed: fix them so the journey is the same every run.
    Rng::seed_process(20261230);
    load_shipped_data();
    Kit::get().save().load(dir.str() + "/save.json");
    Meta::get().setup(Kit::get().save());
    Kit::get().analytics.set_path(dir.str() + "/analytics.jsonl");
    Viewport::main().set_size({1920, 1080});
    Language::get().set_current("en");
    RemoteConfig::get().set(json::object());
    Adverts::get().reset();
    tree = std::make_unique<SceneTree>();
    auto m = std::make_unique<Main>();
    main = m.get();
    tree->root()->add_child(std::move(m));
    ui = main->ui;
    steps(2);
  }
  void TearDown() override {
    tree.reset();
    Kit::get().analytics.set_path("");
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) tree->step();
  }
  // A click at a viewport point, delivered as the window does: controls first, the field gets the rest.
  void click(glm::vec2 at) {
    auto& vp = Viewport::main();
    for (auto type : {InputEvent::Type::MOUSE_DOWN, InputEvent::Type::MOUSE_UP}) {
      InputEvent ev;
      ev.type = type;
      ev.pos = at;
      vp.input.emit(ev);
      if (!ev.consumed) vp.unhandled_input.emit(ev);
    }
    steps(1);
  }
  Button* live_button(Control* under, const std::string& name) {
    std::vector<Button*> all;
    find_all(under, name, all);
    return all.empty() ? nullptr : all[0];
  }
  glm::vec2 centre(Control* c) {
    ui->layout();
    return glm::vec2(c->global_xf() * glm::vec3(c->size * 0.5f, 1.0f)) * UILayer::screen_scale();
  }
  bool press(const std::string& name) {
    steps(20);
    Button* b = live_button(ui->root, name);
    if (!b) {
      ADD_FAILURE() << "no button " << name << " on screen " << ui->screen;
      return false;
    }
    click(centre(b));
    return true;
  }
  glm::vec2 on_screen(const Vec3& world) { return main->cam->unproject_position(world, Viewport::main().size()); }

  // Taps a spot and presses the ring option at `index` when it is enabled; closes the ring otherwise.
  bool ring_choice(Holder* h, size_t index) {
    click(on_screen(h->global_position()));
    std::vector<Button*> opts;
    find_all(ui->field, "RoundButton", opts);
    bool ok = index < opts.size() && !opts[index]->disabled;
    if (ok) click(centre(opts[index]));
    // A tap on empty ground closes whatever is left open.
    if (ui->_ring) click(on_screen(Vec3(0.0f, 0.0f, 11.0f)));
    return ok;
  }

  // Plays the battle in front of us with clicks only: spots nearest the road get towers in a fixed order,
  // then the cheapest first upgrade; waves are called while the field is quiet.
  void play_battle() {
    static const size_t PLAN[] = {1, 0, 2, 0, 1, 2, 0, 2, 0};  // ring order: archer, barracks, mage, artillery
    Battle* b = main->battle.get();
    ASSERT_TRUE(b);
    std::vector<Holder*> spots;
    for (auto& r : b->holders) spots.push_back(r.get());
    // Spots near the middle of the field first.
    std::stable_sort(spots.begin(), spots.end(), [](Holder* x, Holder* y) {
      return glm::length(Vec2(x->position.x, x->position.z)) < glm::length(Vec2(y->position.x, y->position.z));
    });
    press("Speed");  // x2
    size_t next_spot = 0;
    for (int t = 0; t < 60 * 900 && !b->over; t += 15) {
      steps(15);
      if (b->over) break;
      std::vector<Button*> calls;
      find_all(ui->field, "WaveCall", calls);
      if (!calls.empty() && (b->next_group == 0 || b->enemies.size() < 5)) click(centre(calls[0]));
      if (next_spot < spots.size() && (b->towers.size() < 5 || b->gold > 400)) {
        if (ring_choice(spots[next_spot], PLAN[next_spot % 9])) next_spot++;
      } else {
        for (Holder* h : spots)
          if (h->tower && jget(h->tower->d, "next").is_array() && ring_choice(h, 0)) break;
      }
    }
  }
};

}  // namespace

TEST_F(Journey, MenuToTwoWonLevelsAndAnUpgradeWithTheMouseAlone) {
  EXPECT_EQ(ui->screen, "menu");
  press("Play");
  press("Level1");
  // A first-time player picks the gentle difficulty; it is stored at once.
  press("Diff_casual");
  EXPECT_EQ(Meta::get().difficulty(), "casual");
  press("Battle");
  ASSERT_EQ(main->state, Main::State::BATTLE);
  play_battle();
  ASSERT_EQ(main->state, Main::State::RESULT);
  ASSERT_TRUE(live_button(ui->panel, "Continue")) << "level 1 was lost";
  int won = Meta::get().stars_of(1);
  EXPECT_GE(won, 1);
  press("Continue");
  EXPECT_EQ(ui->screen, "map");

  press("Upgrades");
  EXPECT_EQ(ui->screen, "upgrades");
  std::string first = DB::get().meta["classes"][0]["items"][0]["id"];
  press("Up_" + first);
  press("Buy");
  EXPECT_TRUE(Meta::get().has_up(first));
  press("Map");
  press("Level2");
  press("Battle");
  ASSERT_EQ(main->level_id, 2);
  play_battle();
  ASSERT_EQ(main->state, Main::State::RESULT);
  EXPECT_TRUE(live_button(ui->panel, "Continue")) << "level 2 was lost";
  EXPECT_GE(Meta::get().stars_of(2), 1);
}
