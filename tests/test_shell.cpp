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
#include "game/shell/preview.h"
#include "game/sim/battle.h"
#include "game/ui/ui.h"
#include "game/view/battle_view.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {
// Drives the shell's Main node through menu, battle, pause, results and revive in a real scene
// tree, then checks the command line from parsing up to the exit status of a whole run. The
// fixture points the save and the analytics at a temporary folder and fixes the window size; a
// test then calls boot() and reads Main's state directly. Kit, Meta and the viewport are shared by
// the whole process, so the save has to be loaded before Meta is set up on it. The command-line
// tests do without the fixture and work on argument lists and exit codes.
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
  // Kept apart from SetUp so that each test picks its own arguments. The tree takes ownership of
  // Main; the raw pointer is taken before the move and is valid until the tree is reset.
  void boot(std::vector<std::string> args = {}) {
    tree = std::make_unique<SceneTree>();
    auto m = std::make_unique<Main>(std::move(args));
    main = m.get();
    tree->root()->add_child(std::move(m));
  }
  // The tree goes first, while the temporary folder still exists, and main dangles from then on.
  // Clearing the analytics path keeps later tests from logging into a folder that is gone.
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
  // Stored before the level starts, because the start is what applies it: speed 2 gives a time
  // scale of 2.0 below.
  Meta::get().m()["speed"] = 2;
  main->start_level(2);
  EXPECT_EQ(main->state, Main::State::BATTLE);
  EXPECT_EQ(tree->time_scale, 2.0);
  EXPECT_EQ(Kit::get().analytics.last["event"], "level_start");
  EXPECT_EQ(Kit::get().analytics.last["level"], 2);
  EXPECT_EQ(Kit::get().analytics.last["diff"], "normal");
  // A handle that does not keep the battle alive. It is used again after the revive, which shows
  // that a revive continues this same battle instead of making a new one.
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
  first->_finish(false);
  main->view->present();
  EXPECT_EQ(main->state, Main::State::RESULT);
  EXPECT_EQ(main->ui->screen, "results");
  EXPECT_EQ(Kit::get().analytics.last["event"], "run");
  // The seconds are cut, not rounded: 42.9 is logged as 42.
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
  first->_finish(false);
  // As after the other finishes here, the view presents before the shell's state is looked at.
  main->view->present();
  // The revive was spent on the first loss, so this call changes nothing and the results stay up.
  main->revive();
  EXPECT_EQ(main->state, Main::State::RESULT);

  // A win records stars; a retry makes a new battle and frees the old one at the end of the frame.
  main->start_level(1);
  Ref<Battle> second = main->battle;
  second->_finish(true);  // 20 lives: three stars
  main->view->present();
  EXPECT_EQ(Meta::get().stars_of(1), 3);
  main->start_level(1);
  // Starting a level clears the flag, so the new battle has its own revive.
  EXPECT_FALSE(main->revived);
  tree->step();
  // The handle turns false once the battle is freed, which needs the step above; start_level alone
  // only replaces it.
  EXPECT_FALSE(second);
  EXPECT_TRUE(main->battle);

  main->pause();
  // Leaves straight from a paused battle without resume(), so to_menu() itself has to lift the
  // pause and bring the time scale to 1.
  main->to_menu();
  EXPECT_EQ(main->state, Main::State::MENU);
  EXPECT_FALSE(tree->paused);
  EXPECT_EQ(tree->time_scale, 1.0);
}

TEST_F(ShellFixture, CameraFitKeepsHeightFromAspect13) {
  boot();
  double p = Main::PITCH * M_PI / 180.0;
  // The boundary belongs to the wide side: 1300 / 1000 = 1.3 still keeps the height at size 24,
  // while 1000 / 1000 = 1.0 below switches to keeping the width at size 19.
  Viewport::main().set_size({1300, 1000});  // exactly 1.3
  tree->step();
  EXPECT_EQ(main->cam->keep_aspect, Camera3D::KeepAspect::KEEP_HEIGHT);
  EXPECT_EQ(main->cam->size, 24.0f);
  // The camera sits 60 units from the point (y 0, z 0.6), raised by the pitch: the sine gives its
  // height and the cosine its distance along z.
  EXPECT_NEAR(main->cam->position.y, 60 * std::sin(p), 1e-4);
  EXPECT_NEAR(main->cam->position.z, 0.6 + 60 * std::cos(p), 1e-4);
  Viewport::main().set_size({1000, 1000});
  tree->step();
  EXPECT_EQ(main->cam->keep_aspect, Camera3D::KeepAspect::KEEP_WIDTH);
  EXPECT_EQ(main->cam->size, 19.0f);
  // The viewport outlives the test, so the usual size is put back.
  Viewport::main().set_size({1920, 1080});
}

TEST(CommandLine, MistypedOptionsAndMalformedValuesAreRefused) {
  // Each refusal is one line that names the argument and points to --help.
  struct Case {
    std::vector<std::string> args;
    const char* error;  // a part of the refusal
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--levle=3", "--autotest=5"}, "unknown option --levle"},
      {{"--lev=3"}, "unknown option --lev"},  // no abbreviations
      {{"-x"}, "unexpected argument '-x'"},
      {{"5"}, "unexpected argument '5'"},
      {{"--autotest", "5"}, "unexpected argument '5'"},  // its seconds only through "="
      {{"--level=abc"}, "--level=abc: expected a level number"},
      {{"--level=4294967297"}, "--level=4294967297: no such level"},
      {{"--level=99999999999999999999"}, "no such level"},
      {{"--level=0"}, "no such level"},
      {{"--level= 3"}, "expected a level number"},
      {{"--level"}, "--level needs a value"},
      {{"--shots", "--nohud"}, "--shots needs a value"},
      {{"--seed=-1"}, "--seed=-1: expected a whole number"},
      {{"--seed=18446744073709551616"}, "fits 64 bits"},
      {{"--quit-after=x"}, "--quit-after=x: expected seconds"},
      {{"--quit-after=nan"}, "expected seconds"},
      {{"--autotest=-3"}, "--autotest=-3: expected seconds"},
      {{"--autotest="}, "--autotest=: expected seconds"},
      {{"--shot-times=1,,2"}, "expected seconds separated"},
      {{"--capture-size=1280"}, "expected WIDTHxHEIGHT"},
      {{"--capture-size=0x720"}, "expected WIDTHxHEIGHT"},
      {{"--save-dir="}, "--save-dir=: expected a folder"},
      {{"--menushot="}, "expected a file path"},
      {{"--media=1"}, "--media takes no value"},
      {{"--headless=yes"}, "--headless takes no value"},
  };
  // Some rows sit on number limits: 4294967297 is 2^32 + 1 and would wrap to level 1 in 32 bits,
  // and 18446744073709551616 is 2^64, one more than 64 bits hold. The row with --shots and --nohud
  // shows that a following option is not swallowed as a value.
  for (const Case& c : cases) {
    Options o = parse_options(c.args);
    EXPECT_NE(o.error.find(c.error), std::string::npos) << c.args[0] << " gave: " << o.error;
    EXPECT_NE(o.error.find("(see --help)"), std::string::npos) << c.args[0];
    EXPECT_EQ(o.error.find('\n'), std::string::npos);
  }
  // A long value is cut in the line, with its length.
  Options o = parse_options({"--" + std::string(5000, 'q')});
  EXPECT_LT(o.error.size(), 140u);
  // 5002 is the two dashes plus 5000 letters: the length counts the whole argument, not the part
  // shown.
  EXPECT_NE(o.error.find("(5002 characters)"), std::string::npos);
}

TEST(CommandLine, BothValueFormsAndTheShellsOwnRules) {
  Options o = parse_options({"--seed",
                             "5",
                             "--level",
                             "3",
                             "--autotest=5=3",
                             "--shots",
                             "/tmp/s",
                             "--media",
                             "--screen=map",
                             "--screen",
                             "hud",
                             "--level=4",
                             "--shot-prefix=",
                             "--autotestx",
                             "--save-dir",
                             "/tmp/a=b",
                             "--record",
                             "r.json",
                             "--replay=p.json",
                             "--model-info=m.glb",
                             "--model-shot",
                             "m.png",
                             "--shot-ext=jpg=x",
                             "--menushot=/tmp/a=b.png"});
  // An empty error is how the parser reports success.
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(*o.seed, 5u);
  EXPECT_EQ(*o.level, 4);  // the last one wins, as in the shell's pass over the arguments
  EXPECT_TRUE(o.autotest);
  EXPECT_EQ(o.save_dir, "/tmp/a=b");  // our own options keep the whole value
  EXPECT_EQ(o.record, "r.json");
  EXPECT_EQ(o.replay, "p.json");
  EXPECT_EQ(o.shots, "/tmp/s");
  EXPECT_EQ(o.menushot, "/tmp/a=b.png");  // a path keeps its "="; the autopilot's values end at the next one
  // A repeated --screen adds to the list, whereas a repeated --level replaces the earlier value.
  EXPECT_EQ(o.screens, std::vector<std::string>({"map", "hud"}));
  // The shell gets every one of its options in order, in the "=" form, "--autotest..." as typed.
  EXPECT_EQ(o.game_args,
            std::vector<std::string>({"--level=3", "--autotest=5=3", "--shots=/tmp/s", "--media", "--screen=map",
                                      "--screen=hud", "--level=4", "--shot-prefix=", "--autotestx", "--record=r.json",
                                      "--replay=p.json", "--model-info=m.glb", "--model-shot=m.png", "--shot-ext=jpg",
                                      "--menushot=/tmp/a=b.png"}));
  EXPECT_TRUE(parse_options({"-h"}).help);
  EXPECT_DOUBLE_EQ(parse_options({"--quit-after", "2.5"}).quit_after, 2.5);
}

TEST(CommandLine, HelpListsEveryOptionOfTheTable) {
  std::string help = usage_text();
  for (const OptionInfo& o : option_table())
    EXPECT_NE(help.find(std::string("  ") + o.name), std::string::npos) << o.name;
  // The help's text is wrapped, so compare the names with the white space folded away.
  std::string flat;
  for (char c : help)
    if (c != '\n' && c != ' ') flat += c;
  // A name must touch a comma or a closing quote, so one that merely occurs inside another word
  // does not count. Folding turns a list broken after "map," into "map,hud".
  for (const std::string& s : Preview::SCREENS())
    EXPECT_TRUE(flat.find(s + ",") != std::string::npos || flat.find(s + "\"") != std::string::npos ||
                flat.find("," + s) != std::string::npos)
        << s;
}

TEST(CommandLine, RefusedRunsExitWithStatus2BeforeAnythingStarts) {
  TempDir saves("app-refused");
  const std::string sd = "--save-dir=" + saves.str();
  // One capture spans the three runs, so the messages are searched for in their joined output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_app({"--levle=3", "--headless", "--autotest=5", sd}), 2);
  EXPECT_EQ(run_app({"--headless", sd}), 2);  // nothing would ever end it
  // --media does not count as something that ends a headless run.
  EXPECT_EQ(run_app({"--headless", "--media", sd}), 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unknown option --levle"), std::string::npos) << err;
  EXPECT_NE(err.find("--headless needs something to do"), std::string::npos) << err;
  EXPECT_FALSE(files::file_exists(saves.str() + "/save.json"));
}

TEST(CommandLine, BrokenDataAndUnknownLevelsExitWithStatus2) {
  TempDir dir("app");
  // The test breaks a data file, so it works on a copy and leaves the shipped data alone.
  copy_data(dir.path);
  TempDir saves("app-save");
  // 99 is a well-formed number but not a level. With --quit-after=0 a run that wrongly accepted it
  // would end and fail the check instead of hanging.
  EXPECT_EQ(run_app({"--headless", "--save-dir=" + saves.str(), "--level=99", "--quit-after=0"}), 2);
  write_text(dir.path / "data" / "towers.json", "{");
  EXPECT_EQ(run_app({"--headless", "--data-dir=" + dir.str(), "--save-dir=" + saves.str(), "--quit-after=0"}), 2);
  // The override from --data-dir outlasts its run; without this reset the next run would read the
  // broken copy.
  files::set_data_override("");
  // The counterpart to the refusals: with good data and the same save folder the run ends with 0
  // and leaves a save.
  EXPECT_EQ(run_app({"--headless", "--save-dir=" + saves.str(), "--quit-after=1"}), 0);
  EXPECT_TRUE(files::file_exists(saves.str() + "/save.json"));
}
