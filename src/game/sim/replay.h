#pragma once
// Replays: a battle's start (level, difficulty, progress copy, entity seed), every command with its tick, each
// tick's time step where it changed, and the state hash every 60 ticks and at the end, as JSON lines. Writing one
// needs only the battle; playing one back drives a fresh battle with the same commands and checks every hash.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "game/sim/command.h"

namespace pw {

class Battle;
class SceneTree;

struct ReplayBattle {
  int level = 1;
  uint64_t seed = 0;
  uint64_t data = 0;  // hash of the catalogue and the level it was played with
  nlohmann::ordered_json progress = nlohmann::ordered_json::object();
  std::vector<BattleCommand> commands;
  std::vector<std::pair<int64_t, double>> steps_dt;
  std::vector<std::pair<int64_t, uint64_t>> checkpoints;
  int64_t end_tick = 0;
  uint64_t end_hash = 0;
};

struct ReplayResult {
  bool ok = true;
  int64_t ticks = 0;  // over all battles
  uint64_t hash = 0;  // the last battle's end
  int64_t bad_tick = 0;
  uint64_t expected = 0, got = 0;
};

namespace replay {
constexpr int FORMAT = 1;
// The catalogue and the battle's level, hashed: a replay only holds against the data it was recorded with.
uint64_t data_hash(int level);
// The lines of one battle (header, commands, steps, hashes, end), each ending in a newline.
std::string lines_of(const Battle& b);
// Appends the battle to the file (creating it); false with `why` when it cannot be written.
bool append(const std::string& path, const Battle& b, std::string* why);
// Reads a whole file; false with one line in `why` for a damaged file or one from another version.
bool read(const std::string& path, std::vector<ReplayBattle>& out, std::string* why);
std::string hex(uint64_t h);
// "REPLAY OK ticks=N hash=H" or "REPLAY MISMATCH tick=T expected=E got=G" on stdout.
void print_result(const ReplayResult& r);
}  // namespace replay

// Drives one battle through a replay: each step it hands the battle that tick's commands and the next step's
// time scale, and compares the battle's hashes. It must step before the battle in the tree.
class ReplayDriver : public Node {
 public:
  ReplayDriver(const ReplayBattle& rb, Battle* b);
  void set_battle(Battle* b);
  // Sets the first step's time scale; call after the battle has started, before stepping.
  void begin(SceneTree& tree);
  void process(double dt) override;
  bool done = false;
  ReplayResult result;

 private:
  void _check();
  void _finish();
  double _scale_for(int64_t tick) const;
  const ReplayBattle& _rb;
  Ref<Node> _battle;
  size_t _ci = 0, _hi = 0, _seen = 0;
};

// Plays every battle of a replay headless, back to back; the data must be loaded.
ReplayResult play_replay(const std::vector<ReplayBattle>& battles);
// Reads, checks against the loaded data and plays a replay file headless, printing "REPLAY OK ticks=N hash=H"
// or "REPLAY MISMATCH tick=T expected=E got=G" on stdout. Exit status 0, 1 for a mismatch, 2 for a file that
// is damaged, from another version or recorded with other data (one line on stderr).
int run_replay_file(const std::string& path);

}  // namespace pw
