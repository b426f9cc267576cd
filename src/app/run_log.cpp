/*
 * Chooses one folder for the run's log and crash reports, then starts both there, the log under a
 * header naming the program, its version and its arguments.
 */
#include "app/run_log.h"

#include <cstdlib>

#include "engine/core/crash.h"
#include "engine/core/files.h"
#include "engine/core/log.h"

namespace pw {

std::string log_dir(const Options& opt) {
  if (!opt.save_dir.empty()) return opt.save_dir + "/logs";
  // A relative XDG_STATE_HOME counts as unset.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state).append("/pathwarden/logs");
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home).append("/.local/state/pathwarden/logs");
  return files::save_dir() + "/logs";  // a private temporary folder then
}

void start_run_log(const std::string& program, const Options& opt, const std::vector<std::string>& args) {
  std::string header = program;
  header += " " PW_VERSION ":";
  for (const std::string& a : args) {
    header += ' ';
    header += shown_value(a);
  }
  const std::string logs = log_dir(opt);
  log::start(logs, header);
  // Comes after log::start because install() copies log::path() into the report header once.
  crash::install(logs, PW_VERSION, args);
}

}  // namespace pw
