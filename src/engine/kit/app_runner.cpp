/*
 * Drives the windowed game from opening to exit. open() brings up the window, then the renderer,
 * which needs its GL context, then the kit backends and the screenshot hook; close() undoes the
 * hook, renderer and window in reverse. Each frame() pumps events, runs the caller's hook, steps
 * the tree, draws, optionally hands the picture to the movie writer, and swaps. With stats on, it
 * also gathers one sample per frame, which close() turns into a summary before anything is torn
 * down.
 */
#include "engine/kit/app_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <epoxy/gl.h>

#include "engine/kit/effects_gl.h"
#include "engine/kit/look_gl.h"
#include "engine/kit/sound_openal.h"
#include "engine/platform/viewport.h"

namespace pw {

// Each backend is replaced only when it is not already the window build's kind, so a second call
// keeps the live ones. The toon setting and the sound player's enabled flag are carried over to
// the replacements. When no sound player can be created, the present one stays.
void install_kit_backends(bool with_sound) {
  Kit& k = Kit::get();
  float toon = k.look ? k.look->toon : 0.0f;
  if (!dynamic_cast<LookKitGL*>(k.look.get())) {
    k.look = std::make_unique<LookKitGL>();
    k.look->toon = toon;
  }
  if (!dynamic_cast<EffectsKitGL*>(k.fx.get())) k.fx = std::make_unique<EffectsKitGL>();
  if (with_sound && !dynamic_cast<SoundOpenAL*>(k.sound.get())) {
    if (auto s = SoundOpenAL::create()) {
      s->enabled = k.sound ? k.sound->enabled : true;
      k.sound = std::move(s);
    }
  }
}

WindowedApp::~WindowedApp() { close(); }

// A seconds figure from the environment: absent leaves `out` as it is; anything but a number at or above zero
// is an error (a window summary over the wrong frames would be read as a real figure).
static bool stats_seconds(const char* name, double& out) {
  const char* e = std::getenv(name);
  // An empty variable counts as absent.
  if (!e || !*e) return true;
  char* end = nullptr;
  double v = std::strtod(e, &end);
  // The whole text must be a number: "30s" stops at the "s" and is refused.
  if (end == e || *end != '\0' || !std::isfinite(v) || v < 0.0) {
    std::fprintf(stderr, "pathwarden: %s=%s: expected seconds of game time (a number, 0 or more)\n", name, e);
    return false;
  }
  out = v;
  return true;
}

bool WindowedApp::open(const WindowOptions& opts, bool with_sound) {
  if (!window.open(opts)) return false;
  if (blank_first) {
    glm::ivec2 ws = window.drawable_size();
    glViewport(0, 0, ws.x, ws.y);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    window.swap();
    blank_shown_at = now_seconds();
  }
  RenderSettings rs;
  rs.msaa = opts.msaa;
  if (!renderer.init(rs)) {
    window.close();
    return false;
  }
  // The cheap tier's scale applies only when the environment variable is absent, so a scale asked
  // for by hand is kept.
  if (renderer.settings.quality == RenderQuality::LOW && !std::getenv("PW_RENDER_SCALE"))
    renderer.settings.scale = low_tier_scale;
  install_kit_backends(with_sound);
  Viewport::main().save_screenshot = [this](const std::string& path, bool jpg, float quality) {
    return renderer.save_screenshot(path, jpg, quality);
  };
  // Taken after the slow setup, so the first frame's time step does not include it.
  last_time = now_seconds();
  // Text that is not a positive number, such as "abc" or "0", falls back to a line every 60
  // frames.
  if (const char* e = std::getenv("PW_RENDER_STATS")) stats_every = std::max(1, std::atoi(e) > 0 ? std::atoi(e) : 60);
  renderer.time_submission = stats_every > 0;
  if (stats_every > 0) {
    // A bad range makes the whole open fail, and close() takes down what was already set up.
    if (!stats_seconds("PW_RENDER_STATS_FROM", stats_from) || !stats_seconds("PW_RENDER_STATS_TO", stats_to)) {
      close();
      return false;
    }
  }
  return true;
}

// The run's frames: median, 99th percentile and worst of each figure.
void print_frame_summary(std::vector<float> frame, std::vector<float> submit, std::vector<float> ui,
                         std::vector<float> render, std::vector<float> draws, std::vector<float> cpu,
                         std::vector<float> tris, const char* span) {
  if (frame.empty()) return;
  // Nearest-rank percentile: for 150 frames and q = 0.99, ceil(148.5) - 1 picks index 148.
  // nth_element reorders the vector, and each figure is ranked on its own, so the numbers in
  // different rows need not come from the same frame.
  auto pick = [](std::vector<float>& v, double q) {
    size_t k = std::min(v.size() - 1, (size_t)std::ceil(q * (double)v.size()) - (q > 0 ? 1 : 0));
    std::nth_element(v.begin(), v.begin() + (long)k, v.end());
    return v[k];
  };
  auto row = [&](const char* what, std::vector<float>& v, const char* unit) {
    float p50 = pick(v, 0.5), p99 = pick(v, 0.99), top = *std::max_element(v.begin(), v.end());
    std::fprintf(stderr, "  %-14s p50 %8.2f  p99 %8.2f  max %8.2f %s\n", what, p50, p99, top, unit);
  };
  std::fprintf(stderr, "render summary over %zu frames%s:\n", frame.size(), span);
  row("frame", frame, "ms");
  row("draw calls", draws, "");
  row("triangles k", tris, "(thousands drawn, every pass)");
  row("submission", submit, "ms (render() less the driver's drawing, copies, clears and uploads)");
  row("  interface", ui, "ms (of which the interface filling its canvas)");
  row("render call", render, "ms (render() as a whole; a software driver rasterises inside it)");
  row("cpu, all", cpu, "ms (the process's CPU time a frame, every thread: the work, whatever the machine's load)");
}

// Does nothing when the window is not open, so the destructor may follow an explicit close().
void WindowedApp::close() {
  if (!window.is_open()) return;
  if (!_samples.empty()) {
    std::vector<float> f, s, u, r, d, c, t;
    for (const FrameSample& x : _samples) {
      f.push_back(x.frame_ms);
      c.push_back(x.cpu_ms);
      t.push_back(x.tris);
      s.push_back(x.submit_ms);
      u.push_back(x.ui_ms);
      r.push_back(x.render_ms);
      d.push_back((float)x.draws);
    }
    char span[96] = "";
    if (stats_from > 0.0 || stats_to < 1e300)
      std::snprintf(span, sizeof span, " of game time %.0f s to %s", stats_from,
                    stats_to < 1e300 ? (std::to_string((long long)stats_to) + " s").c_str() : "the end");
    print_frame_summary(f, s, u, r, d, c, t, span);
    _samples.clear();
  }
  // The hook holds `this`, so it must be gone before this object is. The renderer then shuts down
  // while the window's GL context still exists.
  Viewport::main().save_screenshot = nullptr;
  renderer.shutdown();
  window.close();
}

void WindowedApp::draw(SceneTree& tree) {
  if (!window.is_open()) return;
  renderer.toon = Kit::get().look ? Kit::get().look->toon : 0.0f;
  renderer.render(tree.root(), Viewport::main().size());
  renderer.present(window.drawable_size());
}

bool WindowedApp::draw_and_save(SceneTree& tree, const std::string& path, bool jpg, float quality) {
  draw(tree);
  return renderer.save_screenshot(path, jpg, quality);
}

// `recording` is read once at the start, so a writer that stops during add_frame() changes the
// mode only from the next frame on. Quitting is checked before and after stepping, which lets the
// hook or the game end the loop without another draw.
bool WindowedApp::frame(SceneTree& tree, const std::function<void(double)>& per_frame) {
  auto& vp = Viewport::main();
  if (!window.is_open()) return false;
  double t = now_seconds();
  const bool recording = movie && movie->recording();
  // A movie plays at the right speed however slowly it is drawn: one step of game time per recorded frame.
  const double real_dt = t - last_time;
  // Outside a recording the step is capped: after a 2 s stall the game moves on by 0.25 s rather
  // than racing to catch up.
  double dt = recording ? SceneTree::STEP : std::min(real_dt, 0.25);
  last_time = t;
  window.pump_events(&tree);
  if (per_frame) per_frame(dt);
  if (vp.quit_requested) return false;
  if (recording) {
    tree.pose_step = true;
    tree.step();
  } else {
    tree.advance_real(dt);
  }
  if (vp.quit_requested) return false;
  double d0 = now_seconds();
  draw(tree);
  if (recording) {
    glm::ivec2 sz;
    if (renderer.read_pixels(_pixels, sz)) movie->add_frame(_pixels, sz);
  }
  window.swap();
  if (stats_every > 0) {
    const FrameStats& fs = renderer.stats();
    // The first frames compile shaders and upload the level: they say nothing about a running battle.
    const double gt = tree.game_time();
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // `_cpu_last` starts at 0, so the first difference covers the process's whole life so far; it
    // falls among the 30 frames that are left out of the samples.
    const double cpu = ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6, cpu_dt = cpu - _cpu_last;
    _cpu_last = cpu;
    if (++_frames_seen > 30 && gt >= stats_from && gt < stats_to)
      _samples.push_back({(float)(real_dt * 1000.0), (float)fs.submit_ms, (float)fs.ui_build_ms, (float)fs.cpu_ms,
                          (float)cpu_dt, (float)(fs.triangles / 1000.0), fs.draw_calls});
    _acc_draw += now_seconds() - d0;
    // The periodic line averages the capped step outside a recording, while the samples above keep
    // the full real time.
    _acc_frame += recording ? real_dt : dt;
    if (++_acc_n >= stats_every) {
      const FrameStats& st = renderer.stats();
      std::fprintf(stderr,
                   "render: %dx%d  %d draws (%d shadow, %d interface)  %lld tris  %d instances  build %.2f ms  "
                   "draw+present %.1f ms  frame %.1f ms  game %.0f s\n",
                   renderer.frame_size().x, renderer.frame_size().y, st.draw_calls, st.shadow_draw_calls,
                   st.ui_draw_calls, st.triangles, st.instances, st.build_ms, _acc_draw * 1000.0 / _acc_n,
                   _acc_frame * 1000.0 / _acc_n, tree.game_time());
      if (std::getenv("PW_RENDER_PROFILE"))
        std::fprintf(stderr,
                     "render passes (last frame): build %.1f  shadow %.1f  opaque %.1f  edges %.1f  transparent %.1f  "
                     "interface %.1f ms\n",
                     st.pass_ms[0], st.pass_ms[1], st.pass_ms[2], st.pass_ms[3], st.pass_ms[4], st.pass_ms[5]);
      // Each printed line averages only the frames since the one before.
      _acc_n = 0;
      _acc_draw = _acc_frame = 0.0;
    }
  }
  // Without a vsync that blocks (offscreen driver, some X servers) a frame would take no time at all: sleep out the
  // rest of a 60th of a second. With vsync the swap already waited and nothing is left to sleep.
  if (pace && !recording) {
    // A frame that took 5 ms sleeps about 11.7 ms more. Less than half a millisecond left is not
    // worth a sleep.
    double spent = now_seconds() - t;
    if (spent < 1.0 / 60.0 - 0.0005) std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / 60.0 - spent));
  }
  return !vp.quit_requested;
}

// The exit code is the viewport's, read after the window has closed; 1 also stands for a failed
// open.
int run_windowed(SceneTree& tree, const WindowOptions& opts, std::function<void(double)> per_frame) {
  WindowedApp app;
  if (!app.open(opts)) return 1;
  while (app.frame(tree, per_frame)) {
  }
  app.close();
  return Viewport::main().exit_code;
}

}  // namespace pw
