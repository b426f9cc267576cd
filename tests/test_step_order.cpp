// The order things step in and the shortcuts that must not change a result: the tree's stepping list against a
// plain preorder walk under random edits (also during a step), soldiers' target choice against the full scan,
// lane sampling with a remembered segment against the plain search, the cached ground canvas against painting.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "game/view/terrain.h"
#include "test_enemy_support.h"

using namespace pw;
using namespace pwtest;

namespace {

struct Recorder;

// What one frame's walk saw and what the recorders were told to do when their turn came.
struct Script {
  std::vector<Recorder*> log;
  // Per recorder: detach this node (kept alive in the graveyard), add a child here, pause the tree.
  std::map<Recorder*, Node*> detach;
  std::map<Recorder*, Node*> add_under;
  std::set<Recorder*> pause;
  std::vector<std::unique_ptr<Node>> graveyard;
  std::vector<Recorder*> added;
  SceneTree* tree = nullptr;  // the recorder may have left it by the time it pauses
};

struct Recorder : Node {
  Script* s;
  explicit Recorder(Script* sc) : Node("Recorder"), s(sc) {}
  void process(double) override;
};

void Recorder::process(double) {
  s->log.push_back(this);
  if (auto it = s->detach.find(this); it != s->detach.end())
    if (Node* n = it->second; n->parent()) s->graveyard.push_back(n->parent()->remove_child(n));
  if (auto it = s->add_under.find(this); it != s->add_under.end()) {
    auto* r = it->second->make_child<Recorder>(s);
    s->added.push_back(r);
  }
  if (s->pause.count(this)) s->tree->paused = true;
}

void preorder(Node* n, std::vector<Node*>& out) {
  out.push_back(n);
  for (auto& c : n->children()) preorder(c.get(), out);
}

bool inside(const Node* n, const Node* top) {
  for (; n; n = n->parent())
    if (n == top) return true;
  return false;
}

ProcessMode mode_of(const Node* n) {
  for (; n; n = n->parent())
    if (n->process_mode != ProcessMode::INHERIT) return n->process_mode;
  return ProcessMode::PAUSABLE;
}

}  // namespace

// Random trees of stepping and inert nodes, edited between frames (adds, frees, detaches, re-attaches, moves,
// mode changes, pauses) and during them (detaching nodes still to come, adding children, pausing): every frame
// steps exactly the nodes a preorder walk at its start finds, in that order, minus those gone before their turn
// and the pausable ones after a pause.
TEST(StepList, RandomEditsStepInTreeOrderFromAFrameStartSnapshot) {
  std::mt19937 rng(20);
  auto pick = [&](size_t n) { return (size_t)std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
  SceneTree tree;
  Script sc;
  sc.tree = &tree;
  for (int frame = 0; frame < 400; frame++) {
    std::vector<Node*> all;
    preorder(tree.root(), all);
    // Between frames.
    int edits = (int)pick(6);
    for (int e = 0; e < edits; e++) {
      all.clear();
      preorder(tree.root(), all);
      Node* at = all[pick(all.size())];
      // Growing more often than shrinking, so the trees reach a few dozen nodes.
      int op = (int)pick(10);
      if (op <= 3 || all.size() < 4) {
        if (chance(0.75))
          at->make_child<Recorder>(&sc);
        else
          at->make_child<Node>("inert");
      } else if (op == 4 && at != tree.root() && all.size() > 30) {
        at->queue_free();
      } else if (op == 5 && at != tree.root() && at->parent()) {
        sc.graveyard.push_back(at->parent()->remove_child(at));
      } else if (op == 6 && !sc.graveyard.empty()) {
        size_t g = pick(sc.graveyard.size());
        at->add_child(std::move(sc.graveyard[g]));
        sc.graveyard.erase(sc.graveyard.begin() + (long)g);
      } else if (op == 7 && at != tree.root()) {
        Node* to = all[pick(all.size())];
        if (!inside(to, at)) at->reparent(to);
      } else if (op >= 8 && at != tree.root()) {
        const ProcessMode modes[] = {ProcessMode::INHERIT, ProcessMode::INHERIT, ProcessMode::PAUSABLE,
                                     ProcessMode::ALWAYS, ProcessMode::DISABLED};
        at->process_mode = modes[pick(5)];
      }
    }
    if (chance(0.1)) tree.paused = !tree.paused;
    tree.flush_free_queue();

    // The snapshot and what its recorders will do.
    all.clear();
    preorder(tree.root(), all);
    std::vector<Recorder*> snap;
    for (Node* n : all)
      if (auto* r = dynamic_cast<Recorder*>(n)) snap.push_back(r);
    sc.log.clear();
    sc.detach.clear();
    sc.add_under.clear();
    sc.pause.clear();
    sc.added.clear();
    for (Recorder* r : snap) {
      if (chance(0.08) && all.size() > 1) sc.detach[r] = all[1 + pick(all.size() - 1)];
      if (chance(0.08)) sc.add_under[r] = all[pick(all.size())];
      if (chance(0.02)) sc.pause.insert(r);
    }
    // The expected walk, replaying the detaches and pauses as they would happen.
    std::vector<Recorder*> want;
    std::vector<Node*> gone;
    bool paused = tree.paused;
    const bool paused_at_start = tree.paused;
    for (Recorder* r : snap) {
      bool detached = std::any_of(gone.begin(), gone.end(), [&](Node* g) { return inside(r, g); });
      ProcessMode m = mode_of(r);
      bool steps = m == ProcessMode::ALWAYS || (m == ProcessMode::PAUSABLE && !paused_at_start && !paused);
      if (detached || !steps) continue;
      want.push_back(r);
      if (auto it = sc.detach.find(r);
          it != sc.detach.end() && it->second->parent() &&
          !std::any_of(gone.begin(), gone.end(), [&](Node* g) { return inside(it->second, g); }))
        gone.push_back(it->second);
      if (sc.pause.count(r)) paused = true;
    }
    tree.step();
    ASSERT_EQ(sc.log, want) << "frame " << frame;
    // Children added during the frame step in the next one (when nothing stops them).
    for (Recorder* r : sc.added) EXPECT_EQ(std::count(sc.log.begin(), sc.log.end(), r), 0);
    if (chance(0.3)) tree.paused = false;
  }
}

namespace {

struct TargetWorld : ::testing::Test, UnitWorld {
  TargetWorld() {
    def("t_foe", plain(1000, 0));
    DB::get().soldiers["t_guard"] = json{{"hp", 100},       {"armor", 0.0}, {"dmg_min", 10}, {"dmg_max", 10},
                                         {"cooldown", 1.0}, {"range", 60},  {"speed", 60}};
  }
};

// The choice as a plain scan over the whole list makes it: nearest to the slot within reach, free enemies
// first, then the one closer to its exit; ties to the earlier enemy.
Enemy* full_scan(Battle* b, Soldier* s) {
  const float eng = (float)DB::r(s->engage);
  Enemy* best = nullptr;
  double best_score = 0.0;
  for (const auto& r : b->enemies) {
    Enemy* e = r.get();
    if (!e || e->dead || e->flying) continue;
    float dd = glm::distance(e->global_position(), s->slot);
    if (dd > eng) continue;
    double score = dd + (e->blocker.valid() ? 6.0 : 0.0) + e->remaining() * 0.002;
    if (!best || score < best_score) {
      best = e;
      best_score = score;
    }
  }
  return best;
}

}  // namespace

TEST_F(TargetWorld, SoldiersChooseTheEnemyTheFullScanChooses) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Soldier* blocker = soldier("t_guard", Vec3(0.0f, 0.0f, 50.0f));
  int chosen = 0;
  for (int round = 0; round < 60; round++) {
    for (auto& r : b->enemies)
      if (Enemy* e = r.get()) e->queue_free();
    b->enemies.clear();
    tree.flush_free_queue();
    // The battle off the origin, then also turned (where the place must come from the whole chain).
    b->position = round % 3 == 0 ? Vec3(0.0f) : Vec3((float)u(rng) * 4.0f - 2.0f, 0.0f, (float)u(rng) * 3.0f);
    b->rotation = round % 5 == 4 ? Vec3(0.0f, (float)u(rng), 0.0f) : Vec3(0.0f);
    int n = 20 + (int)(u(rng) * 200);
    for (int i = 0; i < n; i++) {
      double d = u(rng) * 1000.0;
      // Some enemies share a place: the earlier must win the tie.
      if (i > 0 && u(rng) < 0.15) d = b->enemies.back()->dist;
      Enemy* e = spawn("t_foe", d, i % 3);
      e->flying = u(rng) < 0.1;
      e->dead = u(rng) < 0.05;
      if (u(rng) < 0.2) e->blocker = blocker;
    }
    for (int k = 0; k < 8; k++) {
      Soldier* s = soldier("t_guard", Vec3(0.0f));
      s->slot = Vec3((float)(u(rng) * 24.0 - 12.0), 0.0f, (float)(u(rng) * 6.0 - 3.0));
      Enemy* want = full_scan(b, s);
      std::vector<Ref<Soldier>> blockers_before;
      for (auto& r : b->enemies) blockers_before.push_back(r->blocker);
      // The scan's own verdict, taken before the choice marks the chosen enemy as blocked.
      s->_find_target();
      EXPECT_EQ(s->target.get(), want) << "round " << round << " soldier " << k;
      chosen += want != nullptr;
      // The choice is undone so the next soldier sees the same field.
      s->target.reset();
      for (size_t i = 0; i < b->enemies.size(); i++) b->enemies[i]->blocker = blockers_before[i];
    }
  }
  EXPECT_GT(chosen, 100);  // the layouts put enemies in reach often enough to test the choice
}

TEST(LaneSampling, ARememberedSegmentGivesThePlainSearchsAnswer) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // A zig-zag, one with repeated points (segments of no length), and a two-point lane.
  std::vector<std::vector<Vec2>> shapes(3);
  for (int i = 0; i < 40; i++) shapes[0].push_back(Vec2(i * 20.0f, (i % 2) ? 30.0f : -30.0f));
  for (int i = 0; i < 30; i++) shapes[1].push_back(Vec2((float)((i / 3) * 15), 0.0f));
  shapes[2] = {Vec2(0.0f), Vec2(100.0f, 0.0f)};
  for (const auto& pts : shapes) {
    Lane ln;
    double run = 0.0;
    for (size_t i = 0; i < pts.size(); i++) {
      if (i) run += glm::distance(pts[i], pts[i - 1]);
      ln.px.push_back(pts[i]);
      ln.cum.push_back((float)run);
    }
    ln.len = run;
    ln.ordered = true;
    size_t seg = 0;
    double s = -5.0;
    for (int k = 0; k < 3000; k++) {
      // Mostly walking forwards, sometimes jumping back or past either end.
      s += u(rng) < 0.9 ? u(rng) * 6.0 : (u(rng) - 0.6) * ln.len;
      if (u(rng) < 0.01) s = ln.cum[1 + (size_t)(u(rng) * (double)(ln.cum.size() - 1)) % (ln.cum.size() - 1)];
      Vec2 plain = Enemy::sample(ln, s);
      Vec2 hinted = Enemy::sample(ln, s, &seg);
      ASSERT_EQ(plain, hinted) << "s=" << s;
      if (s > ln.len + 50.0) s = 0.0;
    }
  }
}

// A canvas read back from the cache, or painted on one thread, is the one painted on two, pixel for pixel; a
// damaged or foreign file is painted over, and each level and look has a file of its own.
TEST(GroundCanvas, TheCachedCanvasIsThePaintedOne) {
  load_shipped_data();
  TempDir dir("ground_cache");
  const std::string saved = Terrain::canvas_cache_dir;
  auto paint = [](int level) {
    Terrain t;
    t.lv = &DB::get().level(level);
    const json& tk = jget(*t.lv, "theme");
    t.theme = &Terrain::theme_named(tk.is_string() ? tk.get<std::string>() : std::string("grass"));
    t._paint_canvas();
    return std::make_pair(t._vp->rgba, t._canvas_from_cache);
  };
  Terrain::canvas_cache_dir = "";
  const auto direct = paint(8).first;
  const auto other = paint(3).first;
  // Painted on one thread, the canvas is the same.
  Terrain::canvas_threads = 1;
  EXPECT_TRUE(paint(8).first == direct);
  Terrain::canvas_threads = 0;
  Terrain::canvas_cache_dir = dir.path.string();
  EXPECT_FALSE(paint(8).second);  // painted, then kept
  auto [again, cached] = paint(8);
  EXPECT_TRUE(cached);
  EXPECT_TRUE(again == direct);
  EXPECT_TRUE(paint(3).first == other);

  // One byte of the pixels changed on disk: the file is not trusted.
  std::vector<fs::path> files;
  for (const auto& f : fs::directory_iterator(dir.path)) files.push_back(f.path());
  ASSERT_EQ(files.size(), 2u);
  for (const fs::path& f : files) {
    std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
    io.seekp(100000);
    io.put('\x7f');
  }
  auto [repainted, trusted] = paint(8);
  EXPECT_FALSE(trusted);
  EXPECT_TRUE(repainted == direct);
  // A cut-off file is painted over too.
  for (const fs::path& f : files) fs::resize_file(f, 5000);
  EXPECT_FALSE(paint(3).second);
  EXPECT_TRUE(paint(3).first == other);

  // The folder keeps only the canvases played last: level 8, read again, outlives the ones painted before it.
  fs::remove_all(dir.path);
  for (int level = 1; level <= (int)Terrain::CANVAS_CACHE_KEEP; level++) paint(level == 3 ? 8 : level);
  EXPECT_TRUE(paint(8).second);
  paint(3);
  paint(9);
  size_t kept = 0;
  for (const auto& f : fs::directory_iterator(dir.path)) kept += f.path().filename().string().rfind("ground-", 0) == 0;
  EXPECT_EQ(kept, Terrain::CANVAS_CACHE_KEEP);
  EXPECT_TRUE(paint(8).second);
  EXPECT_TRUE(paint(9).second);
  EXPECT_FALSE(paint(1).second);  // the oldest went first
  Terrain::canvas_cache_dir = saved;
}

// A canvas painted ahead on its own thread is the one painted at the start, with or without the cache; a newer
// order replaces an older one, a level that was not painted ahead is painted at its start, and nothing is painted
// ahead unless it is switched on.
TEST(GroundCanvas, APaintedAheadCanvasIsThePaintedOne) {
  load_shipped_data();
  TempDir dir("ground_ahead");
  const std::string saved = Terrain::canvas_cache_dir;
  auto start = [](int level) {
    Terrain t;
    t.lv = &DB::get().level(level);
    const json& tk = jget(*t.lv, "theme");
    t.theme = &Terrain::theme_named(tk.is_string() ? tk.get<std::string>() : std::string("grass"));
    t._paint_canvas();
    return std::make_pair(t._vp->rgba, t._canvas_painted_ahead);
  };
  Terrain::canvas_cache_dir = "";
  const auto direct8 = start(8).first, direct12 = start(12).first;
  Terrain::paint_ahead(DB::get().level(8));  // off: nothing happens
  Terrain::paint_ahead_wait();
  EXPECT_FALSE(start(8).second);

  Terrain::paint_ahead_on = true;
  for (const std::string& cache : {std::string(), dir.str(), dir.str()}) {  // no cache, cache empty, cache warm
    Terrain::canvas_cache_dir = cache;
    Terrain::paint_ahead(DB::get().level(8));
    Terrain::paint_ahead_wait();
    auto [px, ahead] = start(8);
    EXPECT_TRUE(ahead) << "cache '" << cache << "'";
    EXPECT_TRUE(px == direct8) << "cache '" << cache << "'";
  }
  // Ordered one after the other: the last is held, the first is painted at its start; taken while under way or
  // not begun, the canvas is the same.
  Terrain::canvas_cache_dir = "";
  Terrain::paint_ahead(DB::get().level(8));
  Terrain::paint_ahead(DB::get().level(12));
  Terrain::paint_ahead_wait();
  EXPECT_TRUE(start(8).first == direct8);
  auto [px12, ahead12] = start(12);
  EXPECT_TRUE(ahead12);
  EXPECT_TRUE(px12 == direct12);
  Terrain::paint_ahead(DB::get().level(12));
  EXPECT_TRUE(start(12).first == direct12);
  // Stopped with a canvas held: it is dropped.
  Terrain::paint_ahead(DB::get().level(8));
  Terrain::paint_ahead_wait();
  Terrain::paint_ahead_stop();
  EXPECT_FALSE(start(8).second);
  Terrain::paint_ahead_on = false;
  Terrain::canvas_cache_dir = saved;
}

namespace {

uint64_t canvas_hash(const std::vector<uint8_t>& px) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : px) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// Roads and spots that leave the canvas, a road of one point, a segment of no length, crossings, a spot with no
// number, a stray value where a path should be: every clipping and degenerate branch of the painting.
json awkward_level() {
  return json::parse(R"({"id": 41, "theme": "ash",
    "paths": [[[[-900, 400], [-300, 380], [40, 360], [40, 360], [600, 900], [1400, 1250], [2600, 1300]]],
              [[[700, -500], [690, 200], [300, 500], [1200, 520], [1190, 1500]]],
              [[[500, 500]]], "x",
              [[[100, 100], [140, 1000]], [[1543, -359], [1560, 1140], [-530, 1129]], [[0, 0], [1e9, 5]]]],
    "holders": [{"x": 200, "y": 300}, {"x": -515, "y": 1120}, {"x": 1540, "y": -300}, {"x": "a", "y": 5},
                {"x": 600, "y": 640}, {"x": 620, "y": 650}, 7]})");
}

}  // namespace

// The canvas of every shipped level and of an awkward one comes out the same pixel for pixel however many
// threads paint it: these are the canvases the first, layer-by-layer painter made.
TEST(GroundCanvas, EveryLevelPaintsItsKnownCanvas) {
  load_shipped_data();
  const std::string saved = Terrain::canvas_cache_dir;
  Terrain::canvas_cache_dir = "";
  const json awkward = awkward_level();
  const std::map<int, uint64_t> known = {
      {0, 0x109ad732f078920eull},  {1, 0x8fd71401b7294d78ull}, {2, 0x1731bd890036c842ull},  {3, 0x2ec6e5dc96f457d2ull},
      {4, 0x8312c624dad35ee8ull},  {5, 0xc59219af2e9acb50ull}, {6, 0xc333f6218654fddbull},  {7, 0x9c7ddd467890389eull},
      {8, 0xd74f875dce479734ull},  {9, 0xf5efe37a5c0528d1ull}, {10, 0x0982b587320e0f01ull}, {11, 0xed1c91fe9efe2ab5ull},
      {12, 0x2d08b6da7e98bad8ull},
  };
  ASSERT_EQ(DB::get().level_count(), 12);
  auto paint = [](const json& lv) {
    Terrain t;
    t.lv = &lv;
    const json& tk = jget(lv, "theme");
    t.theme = &Terrain::theme_named(tk.is_string() ? tk.get<std::string>() : std::string("grass"));
    t._paint_canvas();
    return canvas_hash(t._vp->rgba);
  };
  for (auto [level, want] : known)
    for (int threads : {0, 1, 3}) {
      if (level % 4 != 0 && threads != 0) continue;  // the thread counts on a few canvases are enough
      Terrain::canvas_threads = threads;
      EXPECT_EQ(paint(level ? DB::get().level(level) : awkward), want) << "level " << level << ", threads " << threads;
    }
  Terrain::canvas_threads = 0;
  Terrain::canvas_cache_dir = saved;
}

// A start with no canvas at hand shows a coarse one, every fourth pixel of every fourth row of the full one with
// the same values, and the full one comes in from the painting thread (or is painted where it cannot come); a
// cached canvas is shown at once, and a ground that goes before its full canvas came leaves nothing behind.
TEST(GroundCanvas, ACoarseCanvasComesFirstAndTheFullOneAfter) {
  load_shipped_data();
  TempDir dir("ground_coarse");
  const std::string saved = Terrain::canvas_cache_dir;
  Terrain::canvas_cache_dir = "";
  auto make = [](int level) {
    auto t = std::make_unique<Terrain>();
    t->lv = &DB::get().level(level);
    const json& tk = jget(*t->lv, "theme");
    t->theme = &Terrain::theme_named(tk.is_string() ? tk.get<std::string>() : std::string("grass"));
    t->_paint_canvas();
    return t;
  };
  const auto direct8 = make(8)->_vp->rgba, direct12 = make(12)->_vp->rgba;
  const int W = Terrain::TEX_W, H = Terrain::TEX_H;
  Terrain::coarse_first = true;
  for (const std::string& cache : {std::string(), dir.str()}) {
    Terrain::canvas_cache_dir = cache;
    auto t = make(8);
    const Texture2D& tex = *t->_vp;
    ASSERT_EQ(tex.width, W / 4);
    ASSERT_EQ(tex.height, (H + 3) / 4);
    ASSERT_EQ(tex.rgba.size(), (size_t)tex.width * tex.height * 4);
    size_t differ = 0;
    for (int j = 0; j < tex.height; j++)
      for (int i = 0; i < tex.width; i++)
        differ += std::memcmp(&tex.rgba[((size_t)j * tex.width + i) * 4],
                              &direct8[((size_t)std::min(4 * j + 2, H - 1) * W + 4 * i + 2) * 4], 4) != 0;
    EXPECT_EQ(differ, 0u) << "cache '" << cache << "'";
    const uint64_t v = tex.version;
    t->process(0.0);  // the first frame is drawn: the full canvas is ordered
    EXPECT_EQ(tex.width, W / 4);
    Terrain::paint_ahead_wait();
    t->process(0.0);
    EXPECT_EQ(t->_full_key, 0u);
    EXPECT_GT(tex.version, v);
    EXPECT_EQ(tex.width, W);
    EXPECT_EQ(tex.height, H);
    EXPECT_TRUE(tex.rgba == direct8) << "cache '" << cache << "'";
  }
  // The canvas the painting thread cached is read back at the next start: no coarse one.
  {
    auto t = make(8);
    EXPECT_TRUE(t->_canvas_from_cache);
    EXPECT_EQ(t->_full_key, 0u);
    EXPECT_TRUE(t->_vp->rgba == direct8);
  }
  Terrain::canvas_cache_dir = "";
  // Stopped before it came: painted where it is waited for.
  {
    auto t = make(12);
    t->process(0.0);
    Terrain::paint_ahead_stop();
    EXPECT_TRUE(t->finish_ground(false));
    EXPECT_TRUE(t->_vp->rgba == direct12);
    auto w = make(12);
    EXPECT_TRUE(w->finish_ground(true));
    EXPECT_TRUE(w->_vp->rgba == direct12);
  }
  // Started again before it came, then the first ground goes: the second still takes the painting.
  {
    auto first = make(12);
    first->process(0.0);
    auto again = make(12);
    first.reset();
    Terrain::paint_ahead_wait();
    again->process(0.0);
    EXPECT_EQ(again->_full_key, 0u);
    EXPECT_TRUE(again->_canvas_painted_ahead);
    EXPECT_TRUE(again->_vp->rgba == direct12);
  }
  // Gone before it came: the finished canvas is not kept for anyone.
  for (int wait_first : {0, 1}) {  // under way or not begun when it goes
    auto t = make(12);
    t->process(0.0);
    if (wait_first) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Terrain::paint_ahead_wait();
  Terrain::coarse_first = false;
  Terrain::paint_ahead_on = true;
  EXPECT_FALSE(make(12)->_canvas_painted_ahead);
  Terrain::paint_ahead_on = false;
  Terrain::canvas_cache_dir = saved;
}
