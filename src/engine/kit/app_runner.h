#pragma once
// The windowed game loop: window + GL context, renderer, drawn/audible kit backends, screenshot hook.
//
// From app/main.cpp (after the tree and the game shell exist):
//
//   pw::WindowOptions wo;                 // 1280x720 resizable, vsync, 4x MSAA
//   return pw::run_windowed(tree, wo, [&](double real_dt) { /* once per frame, before the steps */ });
//
// run_windowed opens the window (SDL's offscreen driver when there is no display), installs the kit
// backends (install_kit_backends), fills Viewport::main() (size, input, save_screenshot), then each frame:
// pumps events, calls per_frame(real seconds since the last frame), runs the fixed steps real time asks for
// (SceneTree::advance_real), draws, presents. It returns Viewport::main().exit_code once quit_requested is set
// (window closed, or the game asked), or 1 when no window could be opened (nothing was installed then).
//
// Screenshots: Viewport::main().save_screenshot(path, jpg, quality) saves the last drawn frame at the drawing
// size. For "--screenshot=PATH after --quit-after=S": in per_frame, once S seconds have passed, call
// save_screenshot(PATH, false, 0.9f) and set quit_requested; or use WindowedApp::draw_and_save to draw the
// current state first.
//
// Movie mode (set `movie`): every frame runs exactly one fixed step (1/60 s of game time) whatever the real time,
// with no pacing, and the drawn frame goes to the writer; once the writer stops (a failed write) the loop goes
// back to real time. The caller opens the window at 960x540 for it. Frame figures (draw calls, triangles, build and
// frame times) go to stderr every N frames with PW_RENDER_STATS=N in the environment, and when the window closes
// the median, 99th percentile and worst frame of the run (frame time, draw calls, CPU submission).
#include <functional>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/kit/movie_writer.h"
#include "engine/platform/app_window.h"
#include "engine/render/renderer.h"

namespace pw {

// Puts the look kit, effects kit and sound player of the window build into Kit::get(). The sound player falls
// back to the silent one when no audio device opens. `with_sound` false keeps the silent player.
void install_kit_backends(bool with_sound = true);
// The real drawing backends (look, effects) need no window: headless runs may keep the silent ones.

class WindowedApp {
 public:
  ~WindowedApp();
  // Window, renderer, kit backends and the screenshot hook. False (reason on stderr) when no window opens.
  bool open(const WindowOptions& opts, bool with_sound = true);
  void close();
  // One frame; false once the game should quit.
  bool frame(SceneTree& tree, const std::function<void(double)>& per_frame);
  // Draws the tree as it is now into the final image and shows it (no stepping).
  void draw(SceneTree& tree);
  // draw(), then save the picture; false on failure (reported on stderr).
  bool draw_and_save(SceneTree& tree, const std::string& path, bool jpg = false, float quality = 0.9f);

  AppWindow window;
  Renderer renderer;
  double last_time = 0.0;
  bool pace = true;  // never run faster than about 60 frames a second, vsync or not
  // Movie mode while it records; not owned.
  MovieWriter* movie = nullptr;
  // The render scale on the cheap tier while playing (the scene drawn smaller, the interface sharp); runs that
  // save pictures keep 1. PW_RENDER_SCALE in the environment wins.
  float low_tier_scale = 1.0f;
  // Show one neutral (black) picture as soon as the window exists, before the renderer compiles its shaders;
  // blank_shown_at is when it was swapped (now_seconds(), 0 when not shown).
  bool blank_first = false;
  double blank_shown_at = 0.0;
  // Frame figures on stderr every N frames (0: never; the environment variable PW_RENDER_STATS=N sets it).
  int stats_every = 0;
  // The summary counts only frames whose game time is in [stats_from, stats_to) seconds (PW_RENDER_STATS_FROM
  // and PW_RENDER_STATS_TO), so a run can report its late battle alone.
  double stats_from = 0.0, stats_to = 1e300;

 private:
  std::vector<uint8_t> _pixels;  // movie frame read-back, kept between frames
  // Every frame's figures while stats are on, for the percentiles printed when the window closes.
  struct FrameSample {
    float frame_ms, submit_ms, ui_ms, render_ms, cpu_ms, tris;
    int draws;
  };
  std::vector<FrameSample> _samples;
  int _frames_seen = 0;
  double _cpu_last = 0.0;  // the process's CPU time (all threads) at the last frame, ms
  int _acc_n = 0;
  double _acc_draw = 0.0, _acc_frame = 0.0;
};

int run_windowed(SceneTree& tree, const WindowOptions& opts, std::function<void(double)> per_frame);

}  // namespace pw
