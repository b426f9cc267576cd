// Battle state, frame loop order, lanes and queries, gates, and the wave scheduler.
#include <cmath>
#include <map>
#include <vector>

#include "engine/scene/camera3d.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/view/picking.h"
#include "test_battle_support.h"

using namespace pw;
using pwtest::BattleFixture;

namespace {
// The fixed length of one simulation step, used to place delays just before or after a given
// frame.
constexpr double DT = SceneTree::STEP;
}

// ---------------------------------------------------------------- frame loop

TEST_F(BattleFixture, WaveSpawnsAdvanceInTheirFrameEnemySpawnsInTheNext) {
  start("waves");
  // An enemy that lays one egg in its first frame, then never again.
  DB::get().enemies["test_layer"] = DB::get().enemies["goblin"];
  // The first cooldown is far shorter than a step, so the egg is due in the layer's first frame.
  // The 1000 s that follow keep a second egg out of the test.
  DB::get().enemies["test_layer"]["eggs"] = {
      {"cooldown", 0.0001}, {"min_cd", 1000}, {"max_cd", 1000}, {"spawn", "goblin"}, {"count", 1}};
  b->call_wave();
  steps(1);
  ASSERT_EQ(b->enemies.size(), 1u);
  EXPECT_GT(b->enemies[0]->dist, 0.0) << "spawned by the scheduler in step 5, walked in step 6 of the same frame";

  Enemy* layer = b->spawn_enemy("test_layer", 0, b->lane_of(0, 1), 200.0);
  ASSERT_NE(layer, nullptr);
  steps(1);
  ASSERT_EQ(b->enemies.size(), 3u);
  Enemy* egg = b->enemies[2].get();
  EXPECT_EQ(egg->id, "goblin");
  // 190 is 10 behind the 200 where the layer was placed. The value is exact because the egg has
  // not walked yet; the next step has to move it.
  EXPECT_DOUBLE_EQ(egg->dist, 190.0) << "spawned during step 6: not in that step's copy";
  steps(1);
  EXPECT_GT(egg->dist, 190.0);
  // DB::get() hands out shared data, so the made-up type is removed again for whatever uses it
  // next.
  DB::get().enemies.erase("test_layer");
}

TEST_F(BattleFixture, DeferredCallsCountInBattleTimeAndWaitWhileOver) {
  start("waves");
  std::vector<std::string> log;
  b->later(0.0, [&] {
    log.push_back("a");
    // Registered during the pass: not in its copy, runs next frame even with 0 seconds.
    b->later(0.0, [&] { log.push_back("b"); });
  });
  // The extra nanosecond puts the call just past two steps, so it is still waiting after the
  // second and falls due in the third running frame.
  b->later(2 * DT + 1e-9, [&] { log.push_back("c"); });
  steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  // Set by hand so that the pending call "c" meets an ended battle: 30 frames would be ample to
  // run it.
  b->over = true;
  steps(30);
  EXPECT_EQ(log.size(), 2u) << "an ended battle runs no deferred call";
  b->over = false;  // a revive
  steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(b->_later.empty());
}

TEST_F(BattleFixture, BackdropNeverAdvancesAndHasNoHero) {
  // The second argument false starts the battle as a backdrop: no hero, and steps that leave its
  // clock at zero.
  start("waves", false);
  EXPECT_FALSE(b->hero.valid());
  b->later(0.0, [] { FAIL(); });
  steps(5);
  EXPECT_DOUBLE_EQ(b->t_total, 0.0);
}

TEST_F(BattleFixture, StartReadsLevelAndFallbacks) {
  start("waves");
  EXPECT_EQ(b->gold, 500);
  EXPECT_EQ(b->lives, 20);
  EXPECT_EQ(b->lives_max, 20);
  EXPECT_TRUE(b->locked.empty());
  EXPECT_FALSE(b->spell_locked[0] || b->spell_locked[1]);
  ASSERT_EQ(b->holders.size(), 2u);
  EXPECT_EQ(b->holders[0]->hid, "1");
  ASSERT_TRUE(b->hero.valid());
  EXPECT_EQ(b->hero->kind, "hero");
  EXPECT_EQ(b->soldiers.size(), 1u);
}

TEST_F(BattleFixture, LossAnnouncedOnceWhenSeveralEscapeInOneFrame) {
  start("loss");
  int calls = 0;
  bool last_win = true;
  b->ended.connect([&](bool win, int stars) {
    calls++;
    last_win = win;
    EXPECT_EQ(stars, 0);
  });
  const Lane* ln = b->lane_of(0, 1);
  // All three stand 0.01 short of the end, so they escape in the same step. That is the case where
  // a loss could be announced once for each of them.
  for (int i = 0; i < 3; i++) b->spawn_enemy("goblin", 0, ln, ln->len - 0.01);
  steps(3);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(last_win);
  EXPECT_EQ(b->lives, 0);
  EXPECT_TRUE(b->over);
  EXPECT_FALSE(b->running);
  EXPECT_EQ(b->escaped["goblin"], 3) << "every escape is booked, the loss only once";
  // An enemy that escapes when already dead does nothing.
  Enemy* e = b->spawn_enemy("goblin", 0, ln, 0.0);
  e->dead = true;
  b->enemy_escaped(e);
  EXPECT_EQ(calls, 1);
}

TEST_F(BattleFixture, WinNeedsEveryGroupStartedAndTheFieldClear) {
  start("empty");
  std::vector<std::pair<bool, int>> got;
  b->ended.connect([&](bool w, int s) { got.push_back({w, s}); });
  steps(1);
  ASSERT_EQ(got.size(), 1u) << "no groups: won in the first running frame";
  EXPECT_TRUE(got[0].first);
  EXPECT_EQ(got[0].second, 1) << "7 lives is below two stars";

  // The first battle has been won, so a fresh tree and battle are needed. The handler was
  // connected to the old battle and has to be connected again to the new one.
  tree = std::make_unique<SceneTree>();
  start("loss");
  got.clear();
  b->ended.connect([&](bool w, int s) { got.push_back({w, s}); });
  b->call_wave();
  steps(90);  // the one goblin is out, the runner waits out its "next", the goblin still walks
  EXPECT_EQ(b->next_group, 1);
  EXPECT_TRUE(b->runners.empty());
  EXPECT_EQ(b->enemies.size(), 1u);
  // The last group has started and no runner is left, yet one living goblin is enough to hold the
  // win back.
  EXPECT_TRUE(got.empty());
  b->enemies[0]->die(nullptr);
  EXPECT_EQ(b->kills, 1);
  // The 3 is the goblin's reward, paid even though die was given no killer.
  EXPECT_EQ(b->gold, 500 + 3);
  steps(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].first);
  EXPECT_EQ(got[0].second, 1);
}

// The cutoffs are 18 lives for three stars and 10 for two. stars() gives 1 even for 0 lives, so it
// does not tell a win from a loss; a lost battle announces 0 stars through ended.
TEST_F(BattleFixture, StarsAtTheThresholds) {
  start("empty", false);
  struct C {
    int lives, stars;
  } cases[] = {{20, 3}, {18, 3}, {17, 2}, {10, 2}, {9, 1}, {0, 1}};
  for (auto c : cases) {
    b->lives = c.lives;
    EXPECT_EQ(b->stars(), c.stars) << c.lives;
  }
}

TEST_F(BattleFixture, SoldierRegistryKeepsReturningKinds) {
  start("empty", false);
  Soldier* bar = b->make_child<Soldier>();
  bar->setup(b, "barracks_1", "barracks_1", Vec3(0), "barracks");
  b->add_soldier(bar);
  Soldier* re = b->make_child<Soldier>();
  re->setup(b, "re_0", "re_0", Vec3(0), "re");
  b->add_soldier(re);
  // Calls the bookkeeping directly. The barracks soldier must stay registered so that it can come
  // back, while the "re" one leaves the list for good.
  b->soldier_died(bar);
  b->soldier_died(re);
  ASSERT_EQ(b->soldiers.size(), 1u);
  EXPECT_EQ(b->soldiers[0].get(), bar);
}

// ---------------------------------------------------------------- lanes and queries

TEST(Lanes, SampleClampsBisectsAndSurvivesZeroLengthSegments) {
  Lane ln;
  // The repeated point makes a segment of length zero, with 100 twice in cum. Interpolating over
  // it would divide by zero, which the isfinite check would catch. Distance 125 is 25 into the
  // last 50, hence (100, 25).
  ln.px = {Vec2(0, 0), Vec2(100, 0), Vec2(100, 0), Vec2(100, 50)};
  ln.cum = {0.0f, 100.0f, 100.0f, 150.0f};
  ln.len = 150.0;
  struct C {
    double s;
    Vec2 want;
  } cases[] = {{-5, {0, 0}},     {0, {0, 0}},      {50, {50, 0}},   {100, {100, 0}},
               {125, {100, 25}}, {150, {100, 50}}, {999, {100, 50}}};
  for (auto c : cases) {
    Vec2 p = Enemy::sample(ln, c.s);
    EXPECT_NEAR(p.x, c.want.x, 1e-4) << c.s;
    EXPECT_NEAR(p.y, c.want.y, 1e-4) << c.s;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
  // A single point has no segment to interpolate on, so any distance has to give that point.
  Lane one;
  one.px = {Vec2(7, 9)};
  one.cum = {0.0f};
  for (double s : {-1.0, 0.0, 10.0}) EXPECT_EQ(Enemy::sample(one, s), Vec2(7, 9));
}

TEST_F(BattleFixture, LanesKeepSinglePrecisionCumAndDoubleLengthAndLimitIndexes) {
  start("gates_inside", false);
  ASSERT_EQ(b->lanes.size(), 2u);
  const Lane& l = b->lanes[0][0];
  // Exact comparison of floats works here because these whole numbers have exact float values.
  EXPECT_EQ(l.cum, (std::vector<float>{0.0f, 200.0f, 500.0f}));
  EXPECT_DOUBLE_EQ(l.len, 500.0);
  // Both indexes are limited separately: path -1 becomes 0 and sub 5 the last lane, then path 7
  // becomes the last path and sub -3 becomes 0. Comparing addresses shows that the stored lane is
  // returned, not a copy.
  EXPECT_EQ(b->lane_of(-1, 5), &b->lanes[0].back());
  EXPECT_EQ(b->lane_of(7, -3), &b->lanes[1][0]);
}

TEST_F(BattleFixture, GatesForARoadThatStaysInsideAndForAShortRoad) {
  start("gates_inside", false);
  ASSERT_EQ(b->gates.size(), 2u);
  Vec3 d0 = DB::px_to_world(560, 300);  // 40 before the end of a 500-long road
  EXPECT_NEAR(b->gates[0].position.x, d0.x, 1e-4);
  EXPECT_NEAR(b->gates[0].position.z, d0.z, 1e-4);
  EXPECT_NEAR(b->gates[0].scale.x, 1.6f, 1e-6);
  // Walking +x on the map faces world +x.
  EXPECT_NEAR(b->gates[0].rotation.y, M_PI / 2, 1e-4);
  // The second road (100 long) places its own door, so the hero starts at its beginning.
  Vec3 h = DB::px_to_world(200, 200);
  EXPECT_NEAR(b->hero_spawn.x, h.x, 1e-4);
  EXPECT_NEAR(b->hero_spawn.z, h.z, 1e-4);
}

TEST_F(BattleFixture, TwoRoadsThroughOneDoorShareItAndTheEarlierPlacesTheHero) {
  start("gates_shared", false);
  // Both roads reach the same door, so the second one must not add a gate on top of the first.
  EXPECT_EQ(b->gates.size(), 1u);
  Vec3 h = DB::px_to_world(934, 384);  // 190 before the gate point at x 1124 on the first road
  EXPECT_NEAR(b->hero_spawn.x, h.x, 1e-3);
  EXPECT_NEAR(b->hero_spawn.z, h.z, 1e-3);
}

TEST_F(BattleFixture, EnemyQueriesSkipDeadFlyingAndBosses) {
  start("empty", false);
  const Lane* ln = b->lane_of(0, 1);
  // The distances are chosen so that each filter matters: the dead goblin at 611 is ahead of the
  // living one at 600, and the flyer at 612 is ahead of both. A query that forgot a filter would
  // return the wrong enemy.
  Enemy* near_end = b->spawn_enemy("goblin", 0, ln, 600.0);
  Enemy* fly = b->spawn_enemy("stingbee", 0, ln, 612.0);
  Enemy* boss = b->spawn_enemy("boss_siege", 0, ln, 590.0);
  Enemy* dead = b->spawn_enemy("goblin", 0, ln, 611.0);
  ASSERT_TRUE(near_end && fly && boss && dead);
  ASSERT_TRUE(fly->flying);
  ASSERT_TRUE(boss->boss);
  dead->dead = true;
  Vec3 c = DB::px_to_world(500, 384);  // distance 600 on a road starting at map x -100
  EXPECT_EQ(b->first_enemy(c, 3.0, false), near_end);
  EXPECT_EQ(b->first_enemy(c, 3.0, true), fly);
  // Makes the flyer the strongest by far, so the ground-only query has to leave it out to arrive
  // at the boss. The fourth argument then leaves out bosses as well.
  fly->hp = 1e6;
  EXPECT_EQ(b->strongest_enemy(c, 3.0, false), boss);
  EXPECT_EQ(b->strongest_enemy(c, 3.0, false, true), near_end);
  EXPECT_EQ(b->strongest_enemy(c, 3.0, true, true), fly);
  EXPECT_EQ(b->enemies_near(c, 3.0).size(), 3u);
  // With a radius this small just the goblin standing on the spot is left; the boss is 10 map
  // pixels away and the flyer 12.
  EXPECT_EQ(b->enemies_near(c, 0.05).size(), 1u);
  EXPECT_EQ(b->count_enemies(json::array({"goblin", "boss_siege"})), 2);
  // Only a flying enemy in range: the ground-only query finds nothing.
  Vec3 far = DB::px_to_world(1000, 384);
  Enemy* lone = b->spawn_enemy("stingbee", 0, ln, 1000.0 + 100.0);
  ASSERT_TRUE(lone);
  EXPECT_EQ(b->first_enemy(far, 0.5, false), nullptr);
}

TEST_F(BattleFixture, NearestSoldierHonoursMinRangeAndPrefersTheLaterOnTies) {
  // A backdrop battle has no hero, so the soldiers put here are the ones the queries can find.
  start("empty", false);
  auto put = [&](float x) {
    Soldier* s = b->make_child<Soldier>();
    s->setup(b, "barracks_1", "barracks_1", Vec3(0), "barracks");
    s->position = Vec3(x, 0, 0);
    b->add_soldier(s);
    return s;
  };
  Soldier* a = put(1.0f);
  Soldier* c = put(-1.0f);
  Soldier* far = put(3.0f);
  // The first two are both exactly 1 away. The one added later wins, so an equal distance has to
  // replace the earlier choice.
  EXPECT_EQ(b->nearest_soldier(Vec3(0), 5.0, 0.0), c);
  // A minimum range of 1.5 rules out both near soldiers and leaves the one at 3.
  EXPECT_EQ(b->nearest_soldier(Vec3(0), 5.0, 1.5), far);
  EXPECT_EQ(b->nearest_soldier(Vec3(0), 0.5, 0.0), nullptr);
  // Both stand exactly on the radius, so the limit itself counts as inside.
  EXPECT_EQ(b->soldiers_near(Vec3(0), 1.0).size(), 2u);
  (void)a;
}

TEST_F(BattleFixture, PickPrefersTheHeroWithinTwentyPixelsAndSeventy) {
  start("empty");
  Camera3D* cam = tree->root()->make_child<Camera3D>();
  cam->position = Vec3(0, 30, 0);
  // The camera looks straight down, so the usual up vector would be parallel to the view; -z is
  // given as up instead.
  cam->look_at(Vec3(0, 0, 0), Vec3(0, 0, -1));
  Holder* h = b->holders[0].get();
  Vec2 spot = cam->unproject_position(h->global_position() + Vec3(0, 0.3f, 0));
  // The hero wins when at most 70 pixels from the tap and no more than 20 farther than the holder.
  // 65 against 60 passes, 55 against 30 does not, and 75 is too far in any case. At 100 the holder
  // itself is out of reach.
  struct C {
    float spot_px, hero_px;
    bool hero;
  } cases[] = {{60, 65, true}, {30, 55, false}, {100, 69, true}, {10, 75, false}};
  for (auto c : cases) {
    Vec2 tap = spot + Vec2(c.spot_px, 0);
    // The holder is offset sideways from the tap and the hero vertically, so the two pixel
    // distances can be set independently. ground_at turns the wanted screen point back into a
    // place on the ground.
    b->hero->position = pw::ground_at(tap + Vec2(0, c.hero_px), cam) - Vec3(0, 0, 0);
    Pick p = pw::pick(*b, tap, cam);
    if (c.hero) {
      EXPECT_EQ(p.hero, b->hero.get()) << c.spot_px << " " << c.hero_px;
      EXPECT_EQ(p.holder, nullptr);
    } else {
      EXPECT_EQ(p.hero, nullptr) << c.spot_px << " " << c.hero_px;
      EXPECT_EQ(p.holder, c.spot_px < 95 ? h : nullptr);
    }
  }
  EXPECT_TRUE(pw::pick(*b, spot + Vec2(500, 500), cam).empty());
}

TEST_F(BattleFixture, OnRoadUsesHalfTheRoadWidthPlusSlack) {
  start("empty", false);
  // The limit is 39 for half the road plus a default slack of 20, so 59: 50 is on the road and 70
  // is not. With a slack of 40 the limit becomes 79 and 70 is inside.
  EXPECT_TRUE(b->on_road(DB::px_to_world(500, 384 + 50)));  // 50 <= 39 + 20... within 59
  EXPECT_FALSE(b->on_road(DB::px_to_world(500, 384 + 70)));
  EXPECT_TRUE(b->on_road(DB::px_to_world(500, 384 + 70), 40.0));
  // The road distance stops at 200: far points are never on the road for slack below 161.
  EXPECT_FALSE(b->on_road(DB::px_to_world(500, 384 + 700), 160.9));
  // 700 away is measured as 200, and 39 + 161 is exactly 200, so a distance equal to the limit
  // still counts as on the road.
  EXPECT_TRUE(b->on_road(DB::px_to_world(500, 384 + 700), 161.0));
}

// ---------------------------------------------------------------- wave scheduler

TEST_F(BattleFixture, FirstCallIsFreeEarlyCallPaysRoundedUpAndSpawningRefuses) {
  start("waves");
  std::vector<int> started;
  b->wave_started.connect([&](int n) { started.push_back(n); });
  EXPECT_TRUE(b->can_call_wave());
  EXPECT_EQ(b->next_paths(), (std::vector<int>{0}));
  b->call_wave();
  EXPECT_EQ(b->gold, 500);
  EXPECT_EQ(started, (std::vector<int>{1}));
  EXPECT_FALSE(b->can_call_wave()) << "the group is spawning";
  // A call while the group is spawning is ignored: the group index stays at 1 and no second start
  // is announced.
  b->call_wave();
  EXPECT_EQ(b->next_group, 1);
  // Two goblins 1 s apart, then the entry's next of 2 s: the countdown begins 3 s after the call.
  steps(179);
  // 179 steps fall just short of the 3 s and 181 just past them. Until then next_t is negative,
  // which stands for no countdown.
  EXPECT_LT(b->next_t, 0.0);
  steps(2);
  ASSERT_GT(b->next_t, 0.0);
  EXPECT_DOUBLE_EQ(b->next_t_full, 10.0);
  EXPECT_EQ(b->next_paths(), (std::vector<int>{0})) << "two waves on one path give it once";
  EXPECT_TRUE(b->can_call_wave());
  // Both values are read before the call, which changes the gold and the countdown. The reward is
  // 1.5 gold for each second left, rounded up: a full 10 s would pay 15.
  double left = b->next_t;
  int gold = b->gold;
  b->call_wave();
  EXPECT_EQ(b->gold - gold, (int)std::ceil(left * 1.5));
  EXPECT_EQ(started, (std::vector<int>{1, 2}));
  EXPECT_FALSE(b->can_call_wave());
  EXPECT_TRUE(b->next_paths().empty());
  steps(600);
  EXPECT_LT(b->next_t, 0.0) << "no countdown after the last group";
  EXPECT_FALSE(b->can_call_wave());
}

TEST_F(BattleFixture, OvershootCarriesOverAndEmptyEntriesPassAtOnce) {
  start("timing");
  b->call_wave();
  // One long frame: due at 0.25, 1.25 and 2.25 (goblins), then the max-0 entry passes and the wolf is due
  // at 2.75. A frame of 2.8 s sends all four; the runner then waits the wolf's next of 3 s from 2.75.
  b->_tick_waves(2.8);
  ASSERT_EQ(b->enemies.size(), 4u);
  EXPECT_EQ(b->enemies[3]->id, "wolf_small");
  EXPECT_EQ(b->enemies[3]->lane, b->lane_of(0, 1)) << "fixed entry, sub 2";
  for (auto& e : b->enemies) EXPECT_DOUBLE_EQ(e->dist, 0.0);
  ASSERT_EQ(b->runners.size(), 1u);
  // The wolf's wait ends at 2.75 + 3 = 5.75, and 2.8 s have passed, so 2.95 s remain. Restarting
  // the wait at the end of the frame would give 3.0.
  EXPECT_NEAR(b->runners[0].t, 2.95, 1e-9);
  // Leaves about 0.01 s on the runner, so the next tick of 0.02 s ends it with some time to spare.
  // That surplus is not taken from the countdown, which starts at a full 5 s.
  b->_tick_waves(2.94);
  EXPECT_EQ(b->runners.size(), 1u);
  b->_tick_waves(0.02);
  EXPECT_TRUE(b->runners.empty());
  EXPECT_DOUBLE_EQ(b->next_t, 5.0) << "the countdown starts in the frame the runner goes";
}

TEST_F(BattleFixture, SpawnDrawsSubLaneOnlyWhenNotFixedAndAltAboutHalf) {
  start("waves", false);
  json entry = {{"creep", "goblin"}, {"alt", "wolf_small"}, {"max", 1}, {"interval", 1}, {"next", 1},
                {"sub", 2},          {"fixed", false}};
  Runner r;
  std::map<const Lane*, int> lanes;
  int alts = 0;
  // With an even chance 200 alternates are expected, with a standard deviation of 10, so the
  // limits of 150 and 250 lie five deviations out. All three sub-lanes have to turn up, although
  // the entry names sub 2.
  for (int i = 0; i < 400; i++) {
    b->_spawn_from(r, entry);
    Enemy* e = b->enemies.back().get();
    lanes[e->lane]++;
    alts += e->id == "wolf_small";
  }
  EXPECT_EQ(lanes.size(), 3u);
  EXPECT_GT(alts, 150);
  EXPECT_LT(alts, 250);

  // Fixed without alt: no draw at all, so the generator is where an untouched copy is.
  entry = {{"creep", "goblin"}, {"max", 1}, {"interval", 1}, {"next", 1}, {"sub", 2}, {"fixed", true}};
  // A copy of the generator, not a reference. If any of the five spawns drew a number, the two
  // would be at different places and their next values would differ.
  Rng before = b->rng;
  for (int i = 0; i < 5; i++) b->_spawn_from(r, entry);
  EXPECT_EQ(b->rng.randi(), before.randi());
  EXPECT_EQ(b->enemies.back()->lane, b->lane_of(0, 1));
  // sub beyond the sub-lanes gives the last; a path beyond the paths gives the last path.
  entry["sub"] = 9;
  r.path = 5;
  b->_spawn_from(r, entry);
  EXPECT_EQ(b->enemies.back()->lane, b->lane_of(0, 2));
  EXPECT_EQ(b->enemies.back()->path_i, 0);
  // An unknown id spawns nothing.
  size_t n = b->enemies.size();
  entry["creep"] = "no_such_enemy";
  b->_spawn_from(r, entry);
  EXPECT_EQ(b->enemies.size(), n);
}

TEST_F(BattleFixture, AMissingLevelStartsWithoutCrashing) {
  b = tree->root()->make_child<Battle>();
  // Drops any cached entry under this number, so the level really has to be looked up and not
  // found.
  DB::get()._level_cache.erase(4242);
  b->start(4242, true);
  EXPECT_TRUE(b->lanes.empty());
  EXPECT_EQ(b->lane_of(0, 0), nullptr);
  // With no lanes lane_of gives null, so a spawn must accept a null lane and return null rather
  // than read from it.
  EXPECT_EQ(b->spawn_enemy("goblin", 0, nullptr), nullptr);
  b->call_wave();
  steps(2);
  // Calling a wave with no groups is harmless, and the battle still comes to an end instead of
  // running on with nothing in it.
  EXPECT_TRUE(b->over);
}
