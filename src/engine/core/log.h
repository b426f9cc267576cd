#pragma once
// The run log: one file per run under <state folder>/logs/, the newest ten kept. Everything the game writes to
// std::cerr goes there too (warnings, data errors), each line with the seconds since start-up; the standard
// output is never touched. The last lines are also held in memory for a crash report.
#include <string>
#include <vector>

namespace pw::log {

// Opens the run's file in dir (made when missing) and starts copying std::cerr into it. Older logs beyond the
// newest `keep` are removed. Returns the file's path, empty when it could not be opened (the game runs on).
std::string start(const std::string& dir, const std::string& header, int keep = 10);
// Stops copying std::cerr and closes the file (also at exit).
void stop();
const std::string& path();

// A line in the log only (not on stderr, unless echo is on).
void info(const std::string& line);
// --verbose: log-only lines are also printed on stderr, as "<program>: <line>".
void set_echo(const std::string& program);

// The last lines written, oldest first; at most `n`.
std::vector<std::string> tail(size_t n = 40);

// For the crash handler: copies the held lines into buf without allocating; returns the bytes written.
size_t copy_tail(char* buf, size_t size);

// "YYYYmmdd-HHMMSS" of now, local time: the start of every log and crash report name, so names sort oldest first.
std::string stamp_now();
// Removes the oldest files in dir named prefix...suffix until at most `keep` of them are left.
void prune_oldest(const std::string& dir, const std::string& prefix, const std::string& suffix, size_t keep);

}  // namespace pw::log
