#pragma once
// Checks of a loaded catalogue that the game itself trusts: ids that records and levels name, level summaries,
// walkable lanes, gates, build spots, rally points and flags, and the bounds of everything the game loops over.
// Used by --validate, the loader and the data test.
#include <string>
#include <vector>

namespace pw {

class DB;

// Every problem as "file: key.path: what"; empty when the data is sound. Problems of one kind are listed up to a
// fixed number, then one line says how many more there were.
std::vector<std::string> validate_data(DB& db);

// Only the bounds (counts, times, points and casts the game loops over or allocates for) of the loaded catalogue
// and cached levels; the loader refuses data that fails them.
std::vector<std::string> check_bounds(const DB& db);

// Prints the problems, one a line, then "data ok" or "N problem(s)"; the exit status --validate gives.
int print_problems(const std::vector<std::string>& problems);

}  // namespace pw
