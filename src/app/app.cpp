#include "app/app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "app/model_tool.h"
#include "app/options.h"
#include "app/run_log.h"
#include "engine/core/crash.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/app_runner.h"
#include "engine/kit/kit.h"
#include "engine/kit/movie_writer.h"
#include "engine/platform/viewport.h"
#include "engine/render/gl_util.h"
#include "engine/render/portrait.h"
#include "engine/scene/animation.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/data/validate.h"
#include "game/shell/main.h"
#include "game/shell/preview.h"
#include "game/shell/settings.h"
#include "game/sim/replay.h"
#include "game/ui/ui.h"
#include "game/view/model_check.h"
#include "game/view/model_preload.h"
#include "game/view/terrain.h"

namespace pw {

namespace {

// Headless: steps back to back until a quit is asked for or the game time runs out.
int run_headless(SceneTree& tree, double quit_after) {
  Viewport& vp = Viewport::main();
  while (!vp.quit_requested) {
    tree.step();
    if (quit_after >= 0.0 && tree.real_time() >= quit_after) break;
  }
  return vp.exit_code;
}

std::string getenv_str(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Runs whose whole point is a picture may draw on SDL's offscreen driver when there is no display.
bool wants_pictures(const Options& opt) {
  return !opt.menushot.empty() || !opt.screenshot.empty() || !opt.write_movie.empty() ||
         (opt.autotest && !opt.shots.empty()) || !opt.model_shot.empty();
}

// What the command line settles before anything starts: a refused line, --help, --version, a run with nothing
// to end it; unknown screens are reported. An exit status, or nothing when the run goes on.
std::optional<int> answer_at_once(const Options& opt) {
  if (!opt.error.empty()) {
    std::cerr << "pathwarden: " << opt.error << "\n";
    return 2;
  }
  if (opt.help) {
    std::cout << usage_text();
    return 0;
  }
  if (opt.version) {
    std::cout << "pathwarden " << PW_VERSION << "\n";
    return 0;
  }
  for (auto& w : opt.warnings) std::cerr << "pathwarden: " << w << "\n";
  // Without a window and without a limit nothing would ever end the run.
  if (opt.headless && !opt.autotest && opt.quit_after < 0 && opt.replay.empty() && !opt.validate &&
      opt.model_info.empty()) {
    std::cerr << "pathwarden: --headless needs something to do: --autotest, --quit-after, --replay or --validate "
                 "(see --help)\n";
    return 2;
  }
  if (!opt.model_shot.empty() && opt.model_info.empty()) {
    std::cerr << "pathwarden: --model-shot needs --model-info=FILE, the model to draw (see --help)\n";
    return 2;
  }
  // An unknown screen still stages nothing; the names it could have been are listed.
  for (const std::string& name : opt.screens) {
    const auto& known = Preview::SCREENS();
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    std::string list;
    for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
    std::cerr << "pathwarden: --screen=" << shown_value(name) << ": no such preview screen; known screens: " << list
              << "\n";
  }
  return std::nullopt;
}

// The window a run asks for: its size (a movie's fixed 960x540 or --capture-size=), vsync, sound, and whether
// it may fall back to drawing offscreen.
WindowOptions window_options(const Options& opt, bool movie, bool& with_sound) {
  WindowOptions wo;
  Viewport& vp = Viewport::main();
  if (movie) {
    // Set before the shell reads its arguments: it then keeps 960x540 and ignores --capture-size=.
    vp.writing_movie = true;
    vp.keep_size = true;
    vp.set_size({960, 540});
    wo.width = 960;
    wo.height = 540;
    wo.resizable = false;
    wo.vsync = false;  // frames are not paced while recording
  }
  for (const std::string& a : opt.game_args)
    if (!movie && a.rfind("--capture-size=", 0) == 0) {
      int w = 0, h = 0;
      if (Main::parse_size(a.substr(15), w, h)) {
        wo.width = w;
        wo.height = h;
      }
    }
  // SDL's dummy audio driver asks for silence; otherwise the sound player opens the device or says why not.
  with_sound = getenv_str("SDL_AUDIODRIVER") != "dummy";
  // Without a display only picture-taking runs draw offscreen; anything else would run unseen for ever.
  wo.allow_offscreen = wants_pictures(opt);
  return wo;
}

// Finished ground canvases and portraits: next to the save when --save-dir was given, else in the XDG cache
// folder.
std::string cache_dir(const Options& opt) {
  if (!opt.save_dir.empty()) return opt.save_dir + "/cache";
  std::string cache = getenv_str("XDG_CACHE_HOME");
  if (!cache.empty() && cache[0] == '/') return cache + "/pathwarden";
  std::string home = getenv_str("HOME");
  if (!home.empty()) return home + "/.cache/pathwarden";
  return files::save_dir() + "/cache";
}

}  // namespace

int run_app(const std::vector<std::string>& args) {
  auto t0 = std::chrono::steady_clock::now();
  Options opt = parse_options(args);
  if (std::optional<int> code = answer_at_once(opt)) return *code;
  // A movie is made of drawn frames; a file name it cannot number is refused before anything starts.
  bool movie = !opt.write_movie.empty();
  if (movie && opt.headless) {
    std::cerr << "pathwarden: --write-movie needs a window; ignored with --headless\n";
    movie = false;
  }
  if (movie) {
    MovieTarget target;
    std::string why;
    if (!movie_target(opt.write_movie, target, &why)) {
      std::cerr << "pathwarden: --write-movie=" << opt.write_movie << ": " << why << "\n";
      return 2;
    }
  }

  if (!opt.data_dir.empty()) files::set_data_override(opt.data_dir);
  if (!opt.save_dir.empty()) files::set_save_dir(opt.save_dir);
  if (opt.seed) Rng::seed_process(*opt.seed);

  // The log copies stderr from here on; standard output stays the autopilot's alone.
  start_run_log("pathwarden", opt, args);
  if (opt.verbose) log::set_echo("pathwarden");
  struct LogStop {
    ~LogStop() { log::stop(); }
  } log_stop;

  // The model tool looks at one file and quits; it needs neither the catalogue nor a save.
  if (!opt.model_info.empty()) return run_model_tool(opt.model_info, opt.model_shot);

  // The catalogue must be sound before anything else starts.
  DB& db = DB::get();
  std::string err;
  // --validate lists every bound problem (exit 1); a start stops at the first (exit 2).
  db.check_bounds_at_load = !opt.validate;
  if (!db.load(&err)) {
    std::cerr << "data error: " << err << "\n";
    return 2;
  }
  if (opt.validate) {
    std::vector<std::string> problems = validate_data(db);
    // The game also opens every look's model (the simulation program checks the data alone).
    for (std::string& p : check_look_models()) problems.push_back(std::move(p));
    return print_problems(problems);
  }
  log::info("data loaded: " + std::to_string(db.level_count()) + " levels from " + files::resource_root() +
            (files::data_override().empty() ? "" : " (data from " + files::data_override() + ")"));
  if (opt.level && !db.has_level(*opt.level)) {
    std::cerr << "pathwarden: --level=" << *opt.level << ": no such level (levels 1 to " << db.level_count() << ")\n";
    return 2;
  }
  // A replay played headless needs neither the save nor the shell.
  if (!opt.replay.empty() && opt.headless) return run_replay_file(opt.replay);

  // Save store, then the progress record inside it.
  const std::string& dir = files::save_dir();
  if (dir.empty() || !files::make_dirs(dir))
    std::cerr << "pathwarden: cannot create the save folder " << dir << "; progress will not be kept\n";
  SaveStore& save = Kit::get().save();
  save.load(dir + "/save.json");
  Meta::get().setup(save);
  Kit::get().analytics.set_path(dir + "/analytics.jsonl");
  // The drawing quality is chosen when the window opens: read the settings that early (the environment wins).
  {
    const json& d = save.data;
    Settings::get().load("", d.is_object() && d.contains("settings") ? &d["settings"] : nullptr);
    const std::string& q = Settings::get().quality;
    if (getenv_str("PW_QUALITY").empty() && (q == "low" || q == "high")) setenv("PW_QUALITY", q.c_str(), 0);
  }

  // Headless runs paint no ground. Windowed, the menu's field has its ground painted (or read back) on a thread
  // of its own while the window opens and the shaders compile.
  Terrain::canvas_cache_dir = opt.headless ? "" : cache_dir(opt);
  gl::program_cache_dir = opt.headless ? "" : cache_dir(opt) + "/shaders";
  Terrain::paint_ahead_on = !opt.headless;
  // Play shows a coarse ground for the few frames until the full canvas is painted; saved pictures never do.
  Terrain::coarse_first = !opt.headless && !wants_pictures(opt);
  struct PaintAheadStop {
    ~PaintAheadStop() {
      Terrain::paint_ahead_stop();
      Terrain::paint_ahead_on = false;
      Terrain::coarse_first = false;
      gl::program_cache_dir.clear();
    }
  } paint_ahead_stop;
  // The models the last start needed before its first frame are read meanwhile too.
  const std::string start_models = opt.headless ? "" : cache_dir(opt) + "/start-models.txt";
  std::vector<std::string> read_ahead;
  if (!opt.headless) {
    if (db.has_level(Main::MENU_LEVEL)) Terrain::paint_ahead(db.level(Main::MENU_LEVEL));
    read_ahead = model_preload::read_list(start_models);
    model_preload::start(read_ahead);
  }
  struct PreloadStop {
    ~PreloadStop() { model_preload::stop(); }
  } preload_stop;

  SceneTree tree;
  Viewport& vp = Viewport::main();
  vp.quit_requested = false;
  vp.exit_code = 0;
  int code = 0;
  // The viewport outlives this run (tests run several): put its movie flags back at the end.
  const bool had_movie = vp.writing_movie, had_keep_size = vp.keep_size;
  std::unique_ptr<MovieWriter> writer;
  // The window and the drawn kit come first: the shell's start-up sets up lights and sounds through them.
  std::unique_ptr<WindowedApp> app;
  if (!opt.headless) {
    app = std::make_unique<WindowedApp>();
    // A neutral picture at once, before the shaders compile and the title menu is built.
    app->blank_first = true;
    // A software rasteriser pays for every pixel: play draws the scene at half size (about 1.8x the frame rate of a
    // late battle); the interface stays sharp and saved pictures stay full size.
    if (!wants_pictures(opt)) app->low_tier_scale = 0.5f;
    bool with_sound = false;
    WindowOptions wo = window_options(opt, movie, with_sound);
    // The title's faces and glyphs are rasterised meanwhile; nothing measures or draws text before the join.
    std::thread text_ahead;
    {
      const Settings& st = Settings::get();
      const glm::vec2 size((float)wo.width, (float)wo.height);
      const float user_scale = vp.keep_size ? 1.0f : (float)st.ui_scale_factor();
      try {
        text_ahead =
            std::thread([size, user_scale, lang = st.language] { UI::warm_title_text(size, user_scale, lang); });
      } catch (const std::system_error&) {
        // no thread to be had: the first frame rasterises them
      }
    }
    const bool opened = app->open(wo, with_sound);
    if (text_ahead.joinable()) text_ahead.join();
    if (!opened) {
      std::string why = app->window.last_error();
      if (why.empty()) why = "the renderer could not start";
      std::cerr << "pathwarden: no window could be opened: " << why
                << "; to run without one use --headless with --autotest or --quit-after\n";
      app.reset();
      vp.writing_movie = had_movie;
      vp.keep_size = had_keep_size;
      return 2;
    }
    log::info("window: " + app->window.video_driver() + " driver, " + std::to_string(vp.size().x) + "x" +
              std::to_string(vp.size().y) + ", " +
              (app->renderer.settings.quality == RenderQuality::LOW ? "low" : "high") + " quality");
    if (movie) {
      writer = std::make_unique<MovieWriter>(opt.write_movie, vp.size());
      app->movie = writer.get();
    }
    if (opt.verbose && app->blank_shown_at > 0.0)
      std::cerr << "pathwarden: window shown after "
                << (app->blank_shown_at - std::chrono::duration<double>(t0.time_since_epoch()).count()) * 1000.0
                << " ms\n";
  }
  // Headless runs never draw: skip skeleton poses (clip timing still advances).
  AnimationPlayer::evaluate_poses = !opt.headless;
  SceneTree::drawn = !opt.headless;
  Portraits::get().disk_dir = opt.headless ? "" : cache_dir(opt) + "/portraits";
  auto shell = std::make_unique<Main>(opt.game_args);
  tree.root()->add_child(std::move(shell));
  {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (opt.verbose)
      std::cerr << "pathwarden: menu ready after " << ms << " ms\n";
    else
      log::info("menu ready after " + std::to_string((int)ms) + " ms");
  }
  if (app) {
    int frames_begun = 0;
    auto per_frame = [&](double) {
      // The second frame begins once the first was drawn and swapped: that is when it is on screen.
      if (++frames_begun == 2) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (opt.verbose)
          std::cerr << "pathwarden: first frame shown after " << ms << " ms\n";
        else
          log::info("first frame shown after " + std::to_string((int)ms) + " ms");
        // What this start needed is read ahead next time; what it read and did not need goes.
        std::vector<std::string> used = model_preload::loaded();
        if (used != read_ahead && files::make_dirs(cache_dir(opt))) model_preload::write_list(start_models, used);
        model_preload::stop();
      }
      // A hair of slack: a movie's n steps of 1/60 s must reach n/60 s despite rounding.
      if (opt.quit_after >= 0.0 && tree.real_time() >= opt.quit_after - 1e-9) {
        if (!opt.screenshot.empty()) {
          bool jpg = opt.screenshot.size() > 4 && (opt.screenshot.substr(opt.screenshot.size() - 4) == ".jpg" ||
                                                   opt.screenshot.substr(opt.screenshot.size() - 5) == ".jpeg");
          if (!app->draw_and_save(tree, opt.screenshot, jpg, 0.9f)) vp.exit_code = 1;
        }
        vp.quit_requested = true;
      }
    };
    while (app->frame(tree, per_frame)) {
    }
    code = vp.exit_code;
    if (writer) {
      app->movie = nullptr;
      writer->close();
      std::cerr << "movie: " << writer->frames() << " frames to " << writer->path()
                << (writer->failed() ? " (incomplete: a write failed)" : "") << "\n";
      // The failure was reported when it happened; the status says it too.
      if (writer->failed() && code == 0) code = 1;
      writer.reset();
    }
    // The shell and the battle go before the GL context they drew with.
    for (auto& c : tree.root()->children()) c->queue_free();
    tree.flush_free_queue();
    app->close();
  } else {
    if (!opt.screenshot.empty()) std::cerr << "pathwarden: --screenshot needs a window; none was saved\n";
    code = run_headless(tree, opt.quit_after);
  }

  vp.writing_movie = had_movie;
  vp.keep_size = had_keep_size;

  // A clean exit keeps what was marked as changed.
  save.save_if_dirty();
  if (!files::file_exists(save.path())) save.save_now();
  return code;
}

}  // namespace pw
