// The game shell run headless: start-up, the state table, speed, pause, revive, results, camera fit.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "app/options.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/viewport.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/ui/ui.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {
struct ShellFixture : ::testing::Test {
  TempDir dir{"shell"};
  std::unique_ptr<SceneTree> tree;
  Main* main = nullptr;
  void SetUp() override {
    load_shipped_data();
    Kit::get().save().load(dir.str() + "/save.json");
    Meta::get().setup(Kit::get().save());
    Kit::get().analytics.set_path(dir.str() + "/analytics.jsonl");
    Viewport::main().set_size({1920, 1080});
  }
  void boot(std::vector<std::string> args = {}) {
    tree = std::make_unique<SceneTree>();
    auto m = std::make_unique<Main>(std::move(args));
    main = m.get();
    tree->root()->add_child(std::move(m));
  }
  void TearDown() override {
    tree.reset();
    Kit::get().analytics.set_path("");
  }
};
}  // namespace

TEST_F(ShellFixture, StartsInTheMenuOverAStillLevelOneBackdrop) {
  boot({"--level=2"});
  EXPECT_EQ(main->state, Main::State::MENU);
  EXPECT_EQ(main->level_id, 2);  // kept for the autopilot and previews
  ASSERT_TRUE(main->battle);
  EXPECT_EQ(main->battle->level_id, 1);
  EXPECT_FALSE(main->battle->running);
  EXPECT_EQ(main->ui->screen, "menu");
  ASSERT_TRUE(main->cam);
  EXPECT_EQ(main->cam->size, 24.0f);
}

TEST_F(ShellFixture, StateTable) {
  boot();
  Meta::get().m()["speed"] = 2;
  main->start_level(2);
  EXPECT_EQ(main->state, Main::State::BATTLE);
  EXPECT_EQ(tree->time_scale, 2.0);
  EXPECT_EQ(Kit::get().analytics.last["event"], "level_start");
  EXPECT_EQ(Kit::get().analytics.last["level"], 2);
  EXPECT_EQ(Kit::get().analytics.last["diff"], "normal");
  Ref<Battle> first = main->battle;

  main->pause();
  EXPECT_TRUE(tree->paused);
  EXPECT_EQ(main->ui->screen, "pause");
  main->resume();
  EXPECT_FALSE(tree->paused);
  main->set_speed(1);
  EXPECT_EQ(tree->time_scale, 1.0);

  // A loss: results, the "run" event, and a save on disk.
  first->t_total = 42.9;
  first->lives = 0;
  first->ended.emit(false, 0);
  EXPECT_EQ(main->state, Main::State::RESULT);
  EXPECT_EQ(main->ui->screen, "results");
  EXPECT_EQ(Kit::get().analytics.last["event"], "run");
  EXPECT_EQ(Kit::get().analytics.last["sec"], 42);
  EXPECT_EQ(Kit::get().analytics.last["stars"], 0);
  EXPECT_TRUE(files::file_exists(dir.str() + "/save.json"));
  main->pause();  // only in a battle
  EXPECT_FALSE(tree->paused);

  // One revive per start, with exactly 5 lives.
  main->revive();
  EXPECT_EQ(main->state, Main::State::BATTLE);
  EXPECT_EQ(first->lives, 5);
  EXPECT_TRUE(first->running);
  first->ended.emit(false, 0);
  main->revive();
  EXPECT_EQ(main->state, Main::State::RESULT);

  // A win records stars; a retry makes a new battle and frees the old one at the end of the frame.
  main->start_level(1);
  Ref<Battle> second = main->battle;
  second->ended.emit(true, 3);
  EXPECT_EQ(Meta::get().stars_of(1), 3);
  main->start_level(1);
  EXPECT_FALSE(main->revived);
  tree->step();
  EXPECT_FALSE(second);
  EXPECT_TRUE(main->battle);

  main->pause();
  main->to_menu();
  EXPECT_EQ(main->state, Main::State::MENU);
  EXPECT_FALSE(tree->paused);
  EXPECT_EQ(tree->time_scale, 1.0);
}

TEST_F(ShellFixture, CameraFitKeepsHeightFromAspect13) {
  boot();
  double p = Main::PITCH * M_PI / 180.0;
  Viewport::main().set_size({1300, 1000});  // exactly 1.3
  tree->step();
  EXPECT_EQ(main->cam->keep_aspect, Camera3D::KeepAspect::KEEP_HEIGHT);
  EXPECT_EQ(main->cam->size, 24.0f);
  EXPECT_NEAR(main->cam->position.y, 60 * std::sin(p), 1e-4);
  EXPECT_NEAR(main->cam->position.z, 0.6 + 60 * std::cos(p), 1e-4);
  Viewport::main().set_size({1000, 1000});
  tree->step();
  EXPECT_EQ(main->cam->keep_aspect, Camera3D::KeepAspect::KEEP_WIDTH);
  EXPECT_EQ(main->cam->size, 19.0f);
  Viewport::main().set_size({1920, 1080});
}

TEST(CommandLine, BadValuesWarnAndUnknownOptionsAreNamed) {
  Options o = parse_options({"--level=abc", "--bogus", "--seed=12", "--quit-after=x", "--autotest=600", "--media"});
  EXPECT_FALSE(o.level);
  EXPECT_EQ(*o.seed, 12u);
  EXPECT_LT(o.quit_after, 0);
  ASSERT_EQ(o.warnings.size(), 3u);
  EXPECT_NE(o.warnings[1].find("--bogus"), std::string::npos);
  EXPECT_EQ(o.game_args, std::vector<std::string>({"--autotest=600", "--media"}));
}

TEST(CommandLine, BrokenDataAndUnknownLevelsExitWithStatus2) {
  TempDir dir("app");
  copy_data(dir.path);
  TempDir saves("app-save");
  EXPECT_EQ(run_app({"--headless", "--save-dir=" + saves.str(), "--level=99", "--quit-after=0"}), 2);
  write_text(dir.path / "data" / "towers.json", "{");
  EXPECT_EQ(run_app({"--headless", "--data-dir=" + dir.str(), "--save-dir=" + saves.str(), "--quit-after=0"}), 2);
  files::set_data_override("");
  EXPECT_EQ(run_app({"--headless", "--save-dir=" + saves.str(), "--quit-after=1"}), 0);
  EXPECT_TRUE(files::file_exists(saves.str() + "/save.json"));
}
