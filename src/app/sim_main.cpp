// pathwarden-sim: the game's rules without a window, a view, an interface or sound, for the autopilot
// (--autotest), --validate, --replay and the designer tools. It links the simulation library alone.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run_log.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "game/bot/campaign.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/data/validate.h"
#include "game/sim/replay.h"

// Returns 2 for a refused command line, an unknown level or data that fails to load, and 0 after a
// campaign run. Validation and replay return the status of their own functions.
int main(int argc, char** argv) {
  using namespace pw;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options opt = parse_options(args);
  if (!opt.error.empty()) {
    std::cerr << "pathwarden-sim: " << opt.error << "\n";
    return 2;
  }
  if (opt.help) {
    std::cout << "pathwarden-sim: the game's rules alone (no window, no sound); the options are the game's:\n\n"
              << usage_text();
    return 0;
  }
  if (opt.version) {
    std::cout << "pathwarden-sim " << PW_VERSION << "\n";
    return 0;
  }
  for (auto& w : opt.warnings) std::cerr << "pathwarden-sim: " << w << "\n";
  // A negative quit_after means the option was not given, so --quit-after=0 is enough to start a
  // run.
  if (!opt.autotest && opt.quit_after < 0 && opt.replay.empty() && !opt.validate) {
    std::cerr << "pathwarden-sim: nothing to do: give --autotest, --quit-after, --replay or --validate (see --help)\n";
    return 2;
  }
  // The folders are set before the data load and before save_dir() is first asked, which would
  // otherwise settle on the default folder.
  if (!opt.data_dir.empty()) files::set_data_override(opt.data_dir);
  if (!opt.save_dir.empty()) files::set_save_dir(opt.save_dir);
  if (opt.seed) Rng::seed_process(*opt.seed);
  // The same run log and crash reports as the game's.
  start_run_log("pathwarden-sim", opt, args);
  // Stops the log on each return below. Declared ahead of the save and the tree, it is destroyed
  // after them, so their destructors still run with the log open.
  struct LogStop {
    ~LogStop() { log::stop(); }
  } log_stop;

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
    return print_problems(problems);
  }
  if (opt.level && !db.has_level(*opt.level)) {
    std::cerr << "pathwarden-sim: --level=" << *opt.level << ": no such level (levels 1 to " << db.level_count()
              << ")\n";
    return 2;
  }
  // A replay leaves here, before main loads the player's save or could write it.
  if (!opt.replay.empty()) return run_replay_file(opt.replay);

  const std::string& dir = files::save_dir();
  if (dir.empty() || !files::make_dirs(dir))
    std::cerr << "pathwarden-sim: cannot create the save folder " << dir << "; progress will not be kept\n";
  // Declared before the tree, so it outlives the campaign, which is given a pointer to it.
  SaveStore save;
  save.load(dir + "/save.json");
  Meta::get().setup(save);

  SceneTree tree;
  auto* run = tree.root()->make_child<Campaign>(opt.game_args);
  run->store = &save;
  while (!run->quit_requested) {
    tree.step();
    // Checked after the step, so a limit of 0 still runs one step.
    if (opt.quit_after >= 0.0 && tree.real_time() >= opt.quit_after) break;
  }
  // Both ways out of the loop pass here, and finish() comes before the save so that what it
  // changes in the store can still be written.
  run->finish();
  save.save_if_dirty();
  // With nothing dirty, the line above may leave no file on a first run; this writes one anyway.
  if (!files::file_exists(save.path())) save.save_now();
  return 0;
}
