#pragma once
// Checks of a loaded catalogue that the game itself trusts: ids that records and levels name, level summaries,
// walkable lanes, gates, build spots, rally points and flags. Used by --validate and the data test.
#include <string>
#include <vector>

namespace pw {

class DB;

// Every problem as "file: key.path: what"; empty when the data is sound.
std::vector<std::string> validate_data(DB& db);

}  // namespace pw
