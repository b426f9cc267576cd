#pragma once
// The run's log and crash reports, the same for the game and the simulation program.
#include <string>
#include <vector>

#include "app/options.h"

namespace pw {

// Logs and crash reports: next to the save when --save-dir was given, else in the XDG state folder.
std::string log_dir(const Options& opt);
// Starts the run's log (it copies stderr from then on) and the crash reports, headed by the command line.
void start_run_log(const std::string& program, const Options& opt, const std::vector<std::string>& args);

}  // namespace pw
