// The simulation-only campaign runner.
#include "game/bot/campaign.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "engine/core/rng.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "game/bot/autopilot.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/sim/replay.h"
#include "game/sim/soldier.h"

namespace pw {

namespace {
// After the battle in the tree: hands the runner each step's events, as the game's view does.
class EventTap : public Node {
 public:
  // Keeps the runner as a plain pointer, so the Campaign must outlive the tap; start_level makes
  // the tap a child of the Campaign.
  EventTap(Campaign* c, Battle* b) : Node("EventTap"), _c(c), _b(b) {}
  void process(double) override {
    if (Battle* b = static_cast<Battle*>(_b.get()))
      for (const BattleEvent& ev : b->take_events()) _c->on_event(ev);
  }

 private:
  Campaign* _c;
  Ref<Node> _b;
};

bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
}  // namespace

Campaign::Campaign(std::vector<std::string> args) : Node("Campaign"), _args(std::move(args)) {}

Battle* Campaign::current_battle() const { return static_cast<Battle*>(_battle.get()); }

void Campaign::enter_tree() {
  for (const std::string& a : _args) {
    if (a == "--media") {
      _media = true;
    } else if (starts_with(a, "--level=")) {
      char* end = nullptr;
      long v = std::strtol(a.c_str() + 8, &end, 10);
      // Takes the number only if the whole text after the eight characters of "--level=" parses:
      // "--level=12" gives 12, while "--level=12x" or "--level=" leaves _level as it was. The
      // range test comes before the cast, so the value fits an int.
      if (end && *end == '\0' && end != a.c_str() + 8 && v >= 1 && v <= 1000000) _level = (int)v;
    } else if (starts_with(a, "--record=")) {
      record_path = a.substr(9);
      // Opening with trunc and closing at once empties the file, because _clear_battle later only
      // appends to it.
      std::ofstream(record_path, std::ios::trunc);
    }
  }
  // A second pass, so that media, level and record path are set before the autopilot exists,
  // whatever the order of the arguments. The break allows one autopilot even if several arguments
  // match.
  for (const std::string& a : _args)
    if (starts_with(a, "--autotest")) {
      auto* ap = new Autopilot();
      ap->main = this;
      ap->configure(_args);
      add_child(std::unique_ptr<Autopilot>(ap));
      break;
    }
}

// Appends the battle to the record file before queue_free, while it can still be read. Resetting
// both refs makes current_battle() null from here on, and the tree gets back normal speed for
// whatever follows.
void Campaign::_clear_battle() {
  if (Battle* b = current_battle()) {
    if (!record_path.empty()) {
      std::string why;
      if (!replay::append(record_path, *b, &why)) std::cerr << "pathwarden: --record: " << why << "\n";
    }
    b->queue_free();
  }
  if (Node* t = _tap.get()) t->queue_free();
  _battle.reset();
  _tap.reset();
  if (SceneTree* t = tree()) {
    t->paused = false;
    t->time_scale = 1.0;
  }
}

// An id without a level file returns before anything changes, so a running battle goes on.
// Otherwise the old battle is recorded and dropped first, and setup is filled before start() uses
// it.
void Campaign::start_level(int id) {
  if (!DB::get().has_level(id)) {
    std::cerr << "pathwarden: level " << id << " has no level file (levels 1 to " << DB::get().level_count() << ")\n";
    return;
  }
  _clear_battle();
  _level = id;
  auto* b = make_child<Battle>();
  _battle = Ref<Node>(b);
  b->setup.progress = Progress(Meta::get().m());
  b->setup.entity_seed = Rng::random_seed();
  b->start(id, true);
  _tap = Ref<Node>(make_child<EventTap>(this, b));
  _phase = Phase::BATTLE;
  int speed = jint(Meta::get().m(), "speed", 1);
  if (SceneTree* t = tree()) t->time_scale = speed;
  b->submit({BattleCommand::Kind::SET_SPEED, 0, 0, "", "", Vec3(0.0f), (double)speed});
}

// The speed is stored even outside a battle, since start_level reads it back from the same "speed"
// key.
void Campaign::set_speed(int s) {
  Meta::get().m()["speed"] = s;
  if (_phase == Phase::BATTLE) {
    if (SceneTree* t = tree()) t->time_scale = s;
    if (Battle* b = current_battle()) b->submit({BattleCommand::Kind::SET_SPEED, 0, 0, "", "", Vec3(0.0f), (double)s});
  }
}

// Stars are recorded only when ev.flag is set, but the save happens either way. The battle stays
// in place until _clear_battle records it.
void Campaign::on_event(const BattleEvent& ev) {
  if (ev.kind != BattleEvent::Kind::BATTLE_ENDED) return;
  _phase = Phase::RESULT;
  if (SceneTree* t = tree()) t->time_scale = 1.0;
  if (ev.flag) Meta::get().record_level(_level, (int)ev.amount);
  if (store) store->save_now();
}

void Campaign::finish() { _clear_battle(); }

}  // namespace pw
