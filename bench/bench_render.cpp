// Frame cost of a full battle-sized scene: a few hundred props, thirty skinned figures with bars and shadows,
// ground, build spots ringed with pebbles, a few bursts. Reports draw calls, triangles, CPU build/submit time and the
// llvmpipe frame time at 1280x720 and 1920x1080, in both quality tiers (high: 4x multisampling, 2048² soft shadows;
// low: what a software rasteriser gets, with its render scale and cheap shadows; "low, as before" without them).
// frame_ms is wall time, busy_ms the CPU time of all threads (llvmpipe's
// included) per frame: on a shared machine the second is the steadier measure of the work. 320x180 in the low tier
// shows the cost that does not shrink with the picture (vertex shading and triangle set-up, one thread on llvmpipe).
// BM_MipChain: the mip levels a software driver gets from the CPU for the ground's 2064x1490 picture.
// BM_StartToFirstPicture: the game binary beside this one started as a player would, to the first frame on screen
// (its --verbose report), the neutral picture before it where the game shows one, and the whole run; medians and
// the best first frame.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_tree.h"
#include "engine/kit/app_runner.h"
#include "engine/kit/effects_gl.h"
#include "engine/kit/look_gl.h"
#include "engine/platform/viewport.h"
#include "engine/render/mipmaps.h"
#include "engine/scene/animation.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "../tests/scene_materials.h"
#include "engine/scene/multimesh.h"

using namespace pw;

namespace {

using pwtest::bar_mat;
using pwtest::colour;

struct Battle {
  SceneTree tree;
  std::vector<std::shared_ptr<ModelScene>> models;
};

WindowedApp* g_app = nullptr;
Battle* g_battle = nullptr;

void build(Battle& b) {
  Node* root = b.tree.root();
  LookKitGL look;
  LookRecord rec = look.setup_lighting(root, "day", json{{"amb_e", 0.5}, {"sun_e", 1.05}, {"shadow_dist", 70.0}});
  rec.sun->rotation = Vec3(glm::radians(-58.0f), glm::radians(-30.0f), 0.0f);
  auto* cam = root->make_child<Camera3D>("Cam");
  const float pitch = glm::radians(44.427f);
  cam->rotation = Vec3(-pitch, 0, 0);
  cam->position = Vec3(0, 0, 0.6f) + 60.0f * Vec3(0, std::sin(pitch), std::cos(pitch));
  cam->size = 24.0f;
  cam->make_current();

  auto* world = root->make_child<Node3D>("Battle");
  auto* ground = world->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(48, 36), Vec3(0), 24, 18));
  ground->material_override = colour(0.47f, 0.68f, 0.30f);
  // Props: trees in a multimesh (two surfaces), rocks and stumps as loose nodes sharing meshes.
  auto tree_mesh = std::make_shared<Mesh>();
  {
    auto crown = primitives::sphere(0.7f, 1.3f, 12, 8, colour(0.3f, 0.55f, 0.25f));
    auto trunk = primitives::cylinder(0.12f, 0.16f, 0.8f, 8, false, false, colour(0.45f, 0.32f, 0.2f));
    Surface c = crown->surfaces[0], t = trunk->surfaces[0];
    for (auto& p : c.positions) p.y += 1.3f;
    for (auto& p : t.positions) p.y += 0.4f;
    tree_mesh->add_surface(c);
    tree_mesh->add_surface(t);
    tree_mesh->commit();
  }
  auto mm = std::make_shared<MultiMesh>();
  mm->mesh = tree_mesh;
  for (int i = 0; i < 160; i++) {
    float x = -22.0f + (i % 20) * 2.3f, z = (i < 80 ? -15.0f : 9.0f) + (i / 20 % 4) * 1.6f;
    mm->transforms.push_back(glm::translate(glm::mat4(1.0f), Vec3(x + (i % 3) * 0.4f, 0, z)));
  }
  world->make_child<MultiMeshInstance3D>("Trees")->multimesh = mm;
  auto rock = primitives::box(Vec3(0.5f, 0.35f, 0.45f), colour(0.62f, 0.6f, 0.58f));
  auto stump = primitives::cylinder(0.25f, 0.3f, 0.3f, 10, true, false, colour(0.5f, 0.38f, 0.25f));
  for (int i = 0; i < 200; i++) {
    auto* r = world->make_child<MeshInstance3D>("Prop", i % 2 ? rock : stump);
    r->position = Vec3(-22.0f + (i % 40) * 1.1f, 0.15f, -9.0f + (i / 40) * 4.3f);
    r->rotation.y = i * 0.7f;
  }
  // Towers on build spots.
  auto stone = primitives::cylinder(0.9f, 1.1f, 2.4f, 16, true, true, colour(0.78f, 0.74f, 0.68f));
  auto roof = primitives::cylinder(0.0f, 1.3f, 1.4f, 16, false, true, colour(0.85f, 0.3f, 0.25f));
  // Build spots ringed with pebbles: dense little spheres, as the battle's spots have.
  auto pebble = primitives::sphere(0.16f, 0.2f, 24, 12, colour(0.72f, 0.7f, 0.66f));
  for (int i = 0; i < 13; i++)
    for (int k = 0; k < 10; k++) {
      float a = 6.2832f * k / 10.0f + 0.2f;
      auto* s = world->make_child<MeshInstance3D>("Stone", pebble);
      s->position =
          Vec3(-18.0f + (i % 7) * 6.0f + 1.3f * std::cos(a), 0.17f, (i < 7 ? -7.0f : 7.5f) + 1.3f * std::sin(a));
      s->scale = Vec3(1.2f, 0.8f, 1.0f);
    }
  for (int i = 0; i < 10; i++) {
    auto* t = world->make_child<Node3D>("Tower");
    t->position = Vec3(-16.0f + (i % 5) * 8.0f, 0, i < 5 ? -4.0f : 5.0f);
    t->make_child<MeshInstance3D>("Base", stone)->position.y = 1.2f;
    t->make_child<MeshInstance3D>("Roof", roof)->position.y = 3.1f;
  }
  // Thirty skinned figures of six kinds, each with a bar and a blob shadow.
  const char* kinds[] = {"chars/Warrior", "chars/Rogue", "chars/Monk", "chars/Cleric", "chars/Ranger", "chars/Wizard"};
  for (const char* k : kinds) {
    std::string path = std::string(PW_SOURCE_DIR) + "/assets/q/" + k + ".glb";
    if (std::ifstream(path).good())
      if (auto m = ModelScene::load(path)) b.models.push_back(m);
  }
  auto bg = bar_mat(Color(0.08f, 0.06f, 0.06f, 0.9f));
  auto fg = bar_mat(Color(0.35f, 0.82f, 0.29f, 1.0f));
  auto bg_q = primitives::quad(glm::vec2(0.98f, 0.17f)),
       fg_q = primitives::quad(glm::vec2(0.9f, 0.11f), Vec3(0.45f, 0, 0.001f));
  EffectsKitGL fx;
  for (int i = 0; i < 30; i++) {
    auto* u = world->make_child<Node3D>("Unit");
    u->position = Vec3(-18.0f + i * 1.2f, 0, 0.5f + (i % 3) * 0.8f);
    if (!b.models.empty()) {
      auto body = b.models[i % b.models.size()]->instantiate();
      body->scale = Vec3(0.6f);
      auto* bn = u->add_child(std::move(body));
      if (auto* p = bn->find_child_of_type<AnimationPlayer>()) {
        auto names = p->get_animation_list();
        for (auto& n : names)
          if (n.find("Walk") != std::string::npos) {
            p->set_loop(n, true);
            p->play(n);
            break;
          }
      }
    }
    Kit::get().look->blob_shadow(u, 0.5f);
    auto* bar = u->make_child<Node3D>("Bar");
    bar->position.y = 1.6f;
    bar->add_tag("no_toon");
    bar->make_child<MeshInstance3D>("Bg", bg_q)->material_override = bg;
    auto* f = bar->make_child<MeshInstance3D>("Fg", fg_q);
    f->material_override = fg;
    f->position.x = -0.45f;
    f->scale.x = 0.3f + 0.7f * (i % 5) / 4.0f;
  }
  for (int i = 0; i < 4; i++) fx.burst(world, Vec3(-8.0f + i * 5.0f, 1.0f, 1.0f), i % 2 ? "explode" : "magic");
}

bool setup() {
  if (g_app) return true;
  Viewport::main().keep_size = true;
  WindowOptions wo;
  wo.hidden = true;
  wo.vsync = false;
  g_app = new WindowedApp();
  if (!g_app->open(wo, false)) return false;
  Kit::get().look->apply_toon(2.5f);
  g_battle = new Battle();
  build(*g_battle);
  return true;
}

void BM_BattleFrame(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no GL context");
    return;
  }
  glm::ivec2 size((int)state.range(0), (int)state.range(1));
  Viewport::main().set_size(size);
  Renderer& r = g_app->renderer;
  r.toon = 2.5f;
  r.time_submission = true;
  // Tier 0 high, 1 low, 2 low without its cheap shadows and render scale (the low tier as it was); the fourth
  // argument, when not 0, is the render scale in percent.
  r.settings = settings_for(state.range(2) ? RenderQuality::LOW : RenderQuality::HIGH, RenderSettings{});
  if (state.range(2) == 2) {
    r.settings.scale = 1.0f;
    r.settings.skinned_shadows = true;
    r.settings.coarse_casters = false;
  }
  if (state.range(3) > 0) r.settings.scale = (float)state.range(3) / 100.0f;
  state.SetLabel(state.range(2) == 0 ? "high" : state.range(2) == 1 ? "low" : "low, as before");
  auto busy_now = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  };
  for (int i = 0; i < 3; i++) {
    g_battle->tree.step();
    r.render(g_battle->tree.root(), size);
  }
  glFinish();
  double build = 0, cpu = 0, submit = 0, frame = 0, anim = 0, busy = 0, pass[6] = {0, 0, 0, 0, 0, 0};
  int n = 0;
  for (auto _ : state) {
    double t0 = now_seconds();
    g_battle->tree.step();  // animations pose their skeletons (not the renderer's time, counted apart)
    double t1 = now_seconds(), b1 = busy_now();
    r.render(g_battle->tree.root(), size);
    glFinish();
    double t2 = now_seconds();
    busy += busy_now() - b1;
    anim += (t1 - t0) * 1000.0;
    frame += (t2 - t1) * 1000.0;
    build += r.stats().build_ms;
    cpu += r.stats().cpu_ms;
    submit += r.stats().submit_ms;
    for (int k = 0; k < 6; k++) pass[k] += r.stats().pass_ms[k];
    n++;
  }
  state.counters["frame_ms"] = frame / std::max(n, 1);  // render() + glFinish: what llvmpipe takes for a frame
  state.counters["busy_ms"] = busy / std::max(n, 1);
  state.counters["step_ms"] = anim / std::max(n, 1);
  const FrameStats& st = r.stats();
  state.counters["draw_calls"] = st.draw_calls;
  state.counters["shadow_draws"] = st.shadow_draw_calls;
  state.counters["triangles"] = (double)st.triangles;
  state.counters["instances"] = st.instances;
  state.counters["build_ms"] = build / std::max(n, 1);
  state.counters["render_call_ms"] = cpu / std::max(n, 1);
  state.counters["submit_ms"] = submit / std::max(n, 1);
  if (std::getenv("PW_RENDER_PROFILE")) {  // each pass timed apart
    const char* names[6] = {"p0_build", "p1_shadow", "p2_opaque", "p3_edges", "p4_transp", "p5_ui"};
    for (int k = 0; k < 6; k++) state.counters[names[k]] = pass[k] / std::max(n, 1);
  }
}
BENCHMARK(BM_BattleFrame)
    ->Args({1280, 720, 0, 0})
    ->Args({1280, 720, 2, 0})
    ->Args({1280, 720, 1, 0})
    ->Args({1280, 720, 1, 100})
    ->Args({1280, 720, 1, 75})
    ->Args({1280, 720, 1, 50})
    ->Args({1920, 1080, 0, 0})
    ->Args({1920, 1080, 1, 0})
    ->Args({320, 180, 1, 100})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Our own work of submitting a frame of the battle scene (render() less the driver's drawing), drawn small so that
// the driver's share stays short: the median and the 99th percentile of FrameStats::submit_ms. Run under callgrind
// (bench/submit_instructions.sh) it counts the instructions of building the frame's draw lists.
void BM_Submission(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no GL context");
    return;
  }
  const glm::ivec2 size(320, 180);
  Viewport::main().set_size(size);
  Renderer& r = g_app->renderer;
  r.toon = 2.5f;
  r.time_submission = true;
  r.settings = settings_for(state.range(0) ? RenderQuality::LOW : RenderQuality::HIGH, RenderSettings{});
  state.SetLabel(state.range(0) ? "low" : "high");
  for (int i = 0; i < 3; i++) {
    g_battle->tree.step();
    r.render(g_battle->tree.root(), size);
  }
  std::vector<double> submit;
#ifdef CALLGRIND_ZERO_STATS
  CALLGRIND_ZERO_STATS;  // under callgrind, count only the frames below (the first one uploads every mesh)
#endif
  for (auto _ : state) {
    g_battle->tree.step();
    r.render(g_battle->tree.root(), size);
    submit.push_back(r.stats().submit_ms);
  }
  glFinish();
  std::sort(submit.begin(), submit.end());
  state.counters["frames"] = (double)submit.size();
  state.counters["submit_p50_ms"] = submit.empty() ? 0.0 : submit[submit.size() / 2];
  state.counters["submit_p99_ms"] =
      submit.empty() ? 0.0 : submit[std::min(submit.size() - 1, submit.size() * 99 / 100)];
  state.counters["draw_calls"] = r.stats().draw_calls;
}
BENCHMARK(BM_Submission)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Submission)->Name("BM_CountedSubmission")->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_MipChain(benchmark::State& state) {
  const int w = 2064, h = 1490;
  std::vector<uint8_t> img(size_t(w) * h * 4), a, b;
  uint32_t seed = 7;
  for (auto& v : img) {
    seed = seed * 1664525u + 1013904223u;
    v = uint8_t(seed >> 24);
  }
  for (auto _ : state) {
    const uint8_t* cur = img.data();
    int cw = w, ch = h;
    while (cw > 1 || ch > 1) {
      int dw = 0, dh = 0;
      half_size(cur, cw, ch, a, dw, dh);
      std::swap(a, b);
      cur = b.data();
      cw = dw;
      ch = dh;
    }
    benchmark::DoNotOptimize(cur);
  }
}
BENCHMARK(BM_MipChain)->Unit(benchmark::kMillisecond);

// Milliseconds after `key` on a line of `text`, or -1.
double ms_after(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size());
}

double median(std::vector<double> v) {
  if (v.empty()) return -1.0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

void BM_StartToFirstPicture(benchmark::State& state) {
  std::error_code ec;
  std::filesystem::path game =
      std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "pathwarden";
  if (ec || !std::filesystem::exists(game)) {
    state.SkipWithError("no game binary beside the bench folder");
    return;
  }
  char dir[] = "/tmp/pw_bench_startXXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string save = std::string("--save-dir=") + dir, out = std::string(dir) + "/stderr.txt";
  std::vector<double> shown, menu, whole, blank;
  for (auto _ : state) {
    std::vector<std::string> args = {game.string(), "--verbose", "--quit-after=0.001", save};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    double t0 = now_seconds();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, game.c_str(), &fa, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0) {
      posix_spawn_file_actions_destroy(&fa);
      state.SkipWithError("the game did not start");
      break;
    }
    whole.push_back((now_seconds() - t0) * 1000.0);
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    double s = ms_after(text, "first frame shown after ");
    if (s < 0) s = ms_after(text, "first frame after ");  // a game that reports before drawing
    shown.push_back(s);
    menu.push_back(ms_after(text, "menu ready after "));
    double b = ms_after(text, "window shown after ");  // the neutral picture before the menu, where there is one
    if (b >= 0) blank.push_back(b);
  }
  std::filesystem::remove_all(dir, ec);
  state.counters["first_picture_ms"] = median(shown);
  state.counters["first_picture_best_ms"] = shown.empty() ? -1.0 : *std::min_element(shown.begin(), shown.end());
  state.counters["menu_ready_ms"] = median(menu);
  state.counters["whole_run_ms"] = median(whole);
  if (!blank.empty()) state.counters["window_shown_ms"] = median(blank);
}
BENCHMARK(BM_StartToFirstPicture)->Iterations(11)->Unit(benchmark::kMillisecond);

}  // namespace
