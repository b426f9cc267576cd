#pragma once
// Crash reports: on SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT or an uncaught exception, a text file with the
// version, the command line, the signal (or the exception's message), a backtrace with function names and the
// last lines of the run log; stderr says where it is. The process then dies of the same signal.
#include <string>
#include <vector>

namespace pw::crash {

// Reports go to dir/crash-<time>-<pid>.txt (dir is made now); the newest ten reports are kept.
void install(const std::string& dir, const std::string& version, const std::vector<std::string>& args);
// The file a crash of this process would write, empty before install().
const std::string& report_path();

}  // namespace pw::crash
