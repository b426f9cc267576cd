/*
 * Sets up the scene once, reads the command line, then moves the game between menu, battle and
 * results. Starting a level or the menu clears the old battle with its view and builds a new pair,
 * so pause, time scale and camera are set again around that swap. Orders go into the battle as
 * submitted commands; events come back through the view, and the one for the end leads to the
 * results. With a replay file loaded, the per-step update watches the driver and starts the next
 * recorded battle when one is done.
 */
#include "game/shell/main.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/language.h"
#include "engine/platform/viewport.h"
#include "game/bot/autopilot.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/shell/preview.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/replay.h"
#include "game/sim/soldier.h"
#include "game/ui/ui.h"
#include "game/view/battle_view.h"
#include "game/view/terrain.h"

namespace pw {

static UI* default_ui() { return new UI(); }
static constexpr uint64_t MENU_SEED = 0x6d656e75;
UI* (*Main::make_ui)() = default_ui;

Main::Main(std::vector<std::string> args) : Node3D("Main"), _args(std::move(args)) {}

// The viewport outlives every shell (tests boot several): leave no listener behind.
Main::~Main() {
  // Writes a battle still open when the shell goes, if a record file was asked for; _clear_battle
  // does the same for a battle that is replaced.
  _record_battle();
  Viewport::main().size_changed.disconnect(_size_conn);
  Viewport::main().unhandled_input.disconnect(_tap_conn);
}

const std::vector<std::string>& Main::SOUNDS() {
  static const std::vector<std::string> s = {"arrow",   "boom",  "boss",  "build",  "coin", "hit",   "kill",
                                             "levelup", "lose",  "magic", "meteor", "sell", "shoot", "spark",
                                             "spell",   "sword", "wave",  "win",    "zap"};
  return s;
}

static bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The %n stores how many characters were read without adding to the returned 2. "1280x720" reads 8
// of 8 and passes; "1280x720p" reads 8 of 9 and fails. Use w and h after a true result only, as a
// refused text may leave numbers in them.
bool Main::parse_size(const std::string& v, int& w, int& h) {
  int used = 0;
  w = h = 0;
  return std::sscanf(v.c_str(), "%dx%d%n", &w, &h, &used) == 2 && used == (int)v.size() && w > 0 && h > 0 &&
         w <= 16384 && h <= 16384;
}

void Main::enter_tree() {
  // Entering the tree again must not build a second camera and interface or connect the listeners
  // twice.
  if (_started) return;
  _started = true;
  Kit& kit = Kit::get();
  // 1-2: toon look and daylight; the sun comes in low from the front left.
  kit.look->apply_toon(2.5f);
  _look = kit.look->setup_lighting(this, "day", json{{"amb_e", 0.5}, {"sun_e", 1.05}, {"shadow_dist", 70.0}});
  if (Node3D* sun = _look.sun.get()) {
    sun->use_quat = false;
    sun->rotation = Vec3((float)glm::radians(-58.0), (float)glm::radians(-30.0), 0.0f);
  }
  // 3: the one camera.
  cam = make_child<Camera3D>("Camera");
  cam->projection = Camera3D::Projection::ORTHOGONAL;
  cam->rotation = Vec3((float)-glm::radians(PITCH), 0.0f, 0.0f);
  cam->near = 1.0f;
  cam->far = 200.0f;
  cam->make_current();
  _fit_camera();
  _size_conn = Viewport::main().size_changed.connect([this](glm::ivec2) { _fit_camera(); });
  // 4-5.
  _load_sounds();
  // The interface has to exist before to_menu below, which shows the menu through it.
  ui = add_child(std::unique_ptr<UI>(make_ui()));
  ui->main = this;
  // 6-7: the first pass over the arguments.
  Viewport& vp = Viewport::main();
  // A movie has its size fixed here, so --capture-size is passed over while one is written.
  if (vp.writing_movie) vp.set_size({960, 540});
  for (const std::string& a : _args) {
    if (starts_with(a, "--capture-size=") && !vp.writing_movie) {
      std::string v = a.substr(15);
      int w = 0, h = 0;
      if (parse_size(v, w, h)) {
        capture_size = v;
        // The drawing size stays fixed; the window shows it scaled.
        vp.keep_size = true;
        vp.set_size({w, h});
        _fit_camera();
      } else {
        std::cerr << "pathwarden: ignoring --capture-size=" << v << ": expected WIDTHxHEIGHT, e.g. 1280x720\n";
      }
    } else if (a == "--media") {
      media = true;
    } else if (starts_with(a, "--level=")) {
      char* end = nullptr;
      long v = std::strtol(a.c_str() + 8, &end, 10);
      // The whole rest of the argument must be a number: "--level=3" gives 3, while "--level=",
      // "--level=3x" and "--level=0" leave level_id as it was. The upper bound keeps the cast to
      // int in range; start_level checks that the level exists.
      if (end && *end == '\0' && end != a.c_str() + 8 && v >= 1 && v <= 1000000) level_id = (int)v;
    } else if (starts_with(a, "--record=")) {
      record_path = a.substr(9);
      // One file per run: battles are appended to it as they end.
      std::ofstream(record_path, std::ios::trunc);
    } else if (starts_with(a, "--replay=")) {
      std::string why;
      if (!replay::read(a.substr(9), _replay, &why)) {
        std::cerr << "pathwarden: --replay: " << why << "\n";
        Viewport::main().exit_code = 2;
        Viewport::main().quit_requested = true;
        // With the list empty no replay starts below. The menu is still set up before the
        // requested quit, and exit code 2 tells an unreadable file from a failed replay, which
        // gives 1.
        _replay.clear();
      }
    }
  }
  _tap_conn = vp.unhandled_input.connect([this](const InputEvent& ev) { _on_input(ev); });
  if (SceneTree* t = tree()) t->app_paused.connect([this] { _on_app_paused(); });
  // 8-9.
  to_menu();
  if (!_replay.empty()) _replay_next();
  if (second_pass) second_pass(*this);
  Preview::start(*this);
  for (const std::string& a : _args)
    if (starts_with(a, "--autotest")) {
      // The first matching argument makes the one autopilot, which reads the full list itself. It
      // gets its shell and settings before it joins the tree.
      auto* ap = new Autopilot();
      ap->main = this;
      ap->configure(_args);
      add_child(std::unique_ptr<Autopilot>(ap));
      bot = Ref<Autopilot>(ap);
      break;
    }
}

void Main::_load_sounds() {
  SoundPlayer& sp = *Kit::get().sound;
  for (const std::string& n : SOUNDS()) {
    std::string res = "assets/sfx/" + n + ".ogg";
    // A sound without a file is left unregistered, and start-up goes on.
    if (files::exists(res)) sp.register_sound(n, files::resolve(res));
  }
}

// Wide windows keep the height of the view, so extra width shows more at the sides. Below an
// aspect of 1.3 the width is kept at 19 units and the view centres on the mean position of the
// build spots. 1280x720 is about 1.78 and takes the first way, 720x1280 about 0.56 and takes the
// second. With no battle yet, the fixed centre is used.
void Main::_fit_camera() {
  if (!cam) return;
  glm::ivec2 s = Viewport::main().size();
  _fit_vp = Vec2((float)s.x, (float)s.y);
  double aspect = (double)s.x / std::max((double)s.y, 1.0);
  Vec3 look(0.0f, 0.0f, 0.6f);
  if (aspect >= 1.3) {
    cam->keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
    cam->size = (float)VIEW_H;
  } else {
    cam->keep_aspect = Camera3D::KeepAspect::KEEP_WIDTH;
    cam->size = 19.0f;
    if (Battle* b = battle.get()) {
      Vec3 sum(0.0f);
      int n = 0;
      for (auto& h : b->holders)
        if (h) {
          sum += h->global_position();
          n++;
        }
      if (n > 0) look = sum / (float)n;
    }
  }
  double p = glm::radians(PITCH);
  // Backs away from the centre along the camera's own line of sight, about 42.0 up and 42.8 back,
  // so the centre stays in the middle of the picture. This angle must match the rotation set in
  // enter_tree. The projection is orthogonal, so the 60 changes no sizes; it has to suit the near
  // and far planes.
  cam->position = look + 60.0f * Vec3(0.0f, (float)std::sin(p), (float)std::cos(p));
}

namespace {
// A steady clock, so a change of the system time cannot distort a measured start.
double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}  // namespace

// Each step comes after the frame before it was drawn and shown: the first after a start tells when the level's
// first frame was shown, a later one when its full ground was (after a coarse one).
void Main::_report_start() {
  const std::string ms = std::to_string((int)std::lround((now_s() - _started_at) * 1000.0));
  const std::string lv = "level " + std::to_string(level_id);
  if (!_start_shown) {
    log::info(lv + " shown after " + ms + " ms" + (_coarse_ground ? " with a coarse ground" : ""));
    _start_shown = true;
    if (!_coarse_ground) _started_at = 0.0;
    return;
  }
  const BattleView* v = view.get();
  // A full key of zero is taken as the full ground being in place. A missing view or terrain ends
  // the wait too, without a log line.
  if (!v || !v->terrain || !v->terrain->_full_key) {
    if (v && v->terrain) log::info(lv + " ground in full after " + ms + " ms");
    _started_at = 0.0;
  }
}

void Main::process(double) {
  if (_started_at > 0.0) _report_start();
  if (ReplayDriver* d = _driver.get())
    if (d->done) _replay_next();
  glm::ivec2 s = Viewport::main().size();
  // Catches a size that differs from the last fit even if the size signal did not bring it here.
  if ((float)s.x != _fit_vp.x || (float)s.y != _fit_vp.y) _fit_camera();
}

void Main::_record_battle() {
  Battle* b = battle.get();
  if (record_path.empty() || !b || !b->hero.valid() || b->has_tag("recorded")) return;
  // Tagged before the write, so a failed append is reported once and not tried again when the
  // battle is cleared or the shell goes.
  b->add_tag("recorded");
  std::string why;
  if (!replay::append(record_path, *b, &why)) std::cerr << "pathwarden: --record: " << why << "\n";
}

void Main::_clear_battle() {
  _started_at = 0.0;  // a start not yet shown is not reported for what replaces it
  // Must come before the battle is freed and its reference dropped, since the record is taken from
  // it.
  _record_battle();
  if (Battle* b = battle.get()) b->queue_free();
  battle.reset();
  if (BattleView* v = view.get()) v->queue_free();
  view.reset();
  if (SceneTree* t = tree()) {
    // The next battle or menu would otherwise inherit the pause and speed of the one just left.
    t->paused = false;
    t->time_scale = 1.0;
  }
}

void Main::to_menu() {
  _clear_battle();
  state = State::MENU;
  _new_battle(MENU_LEVEL, false);
  // Fitted after the new battle exists, because a narrow window centres on that battle's build
  // spots.
  _fit_camera();
  _menu_showcase();
  if (ui) ui->show_menu();
}

void Main::_menu_showcase() {
  Battle* b = battle.get();
  if (!b) return;
  static const char* towers[] = {"archer_3", "mage_2", "artillery_2", "barracks_2", "archer_1", "mage_1"};
  size_t n = std::min<size_t>(6, b->holders.size());
  for (size_t i = 0; i < n; i++)
    if (Holder* h = b->holders[i].get()) {
      BattleCommand c{BattleCommand::Kind::STAGE, 0, h->uid, "tower", towers[i]};
      b->submit(c);
    }
  static const char* foes[] = {"goblin", "fat_orc", "goblin", "wolf_small", "fat_orc", "goblin", "ogre"};
  const Lane* l0 = b->lane_of(0, 1);
  double L = l0 ? l0->len : 0.0;
  for (int i = 0; i < 7; i++) {
    // A kind missing from the catalogue leaves a gap in the row; its place is not filled by the
    // next.
    if (!DB::get().enemies.contains(foes[i])) continue;
    const Lane* ln = b->lane_of(0, i % 3);
    if (!ln) continue;
    BattleCommand c{BattleCommand::Kind::STAGE, 0, (EntityId)(i % 3), "enemy", foes[i]};
    // Places are spread along the lane by index: with a length of 1000 the first stands at 180 and
    // the seventh at 384. The length of lane 1 serves for all three lanes.
    c.at.x = (float)(0.18 * L + 34.0 * i);
    b->submit(c);
    if (!b->enemies.empty())
      if (Enemy* e = b->enemies.back().get()) e->loop_anim("walk", 0.0);
  }
  if (BattleView* v = view.get()) v->present();
}

void Main::start_level(int id) {
  // A level without a file would leave an empty battle behind; stay where we are instead.
  if (!DB::get().has_level(id)) {
    std::cerr << "pathwarden: level " << id << " has no level file (levels 1 to " << DB::get().level_count() << ")\n";
    return;
  }
  // Taken before the old battle is cleared, so the reported time covers the whole change. It is
  // stored after that, because _clear_battle sets _started_at to zero.
  const double t0 = now_s();
  _clear_battle();
  level_id = id;
  revived = false;
  Battle* b = _new_battle(id, true);
  if (SceneTree::drawn) {
    _started_at = t0;
    _start_shown = false;
    _coarse_ground = view && view->terrain && view->terrain->_full_key;
  }
  _fit_camera();
  state = State::BATTLE;
  // The saved speed goes to two places, the tree's time scale and the battle itself. set_speed and
  // revive do the same; keep the three in step.
  int speed = jint(Meta::get().m(), "speed", 1);
  if (SceneTree* t = tree()) t->time_scale = speed;
  b->submit({BattleCommand::Kind::SET_SPEED, 0, 0, "", "", Vec3(0.0f), (double)speed});
  if (ui) ui->show_hud();
  Kit::get().analytics.event("level_start", json{{"level", id}, {"diff", Meta::get().difficulty()}});
}

void Main::set_speed(int s) {
  // Saved in any state. Outside a battle the new speed waits for the next start_level or revive.
  Meta::get().m()["speed"] = s;
  Kit::get().save().mark_changed();
  if (state == State::BATTLE) {
    if (SceneTree* t = tree()) t->time_scale = s;
    if (Battle* b = battle.get()) b->submit({BattleCommand::Kind::SET_SPEED, 0, 0, "", "", Vec3(0.0f), (double)s});
  }
}

void Main::pause() {
  SceneTree* t = tree();
  if (state != State::BATTLE || !t || t->paused) return;
  t->paused = true;
  if (ui) ui->show_pause();
}

void Main::resume() {
  if (SceneTree* t = tree()) t->paused = false;
  if (ui) ui->show_hud();
}

void Main::revive() {
  Battle* b = battle.get();
  if (!b || revived) return;
  // One revival for each started level; start_level clears the flag. _on_ended had set the result
  // state and normal speed, so both are put back below.
  revived = true;
  b->submit({BattleCommand::Kind::REVIVE});
  state = State::BATTLE;
  int speed = jint(Meta::get().m(), "speed", 1);
  if (SceneTree* t = tree()) t->time_scale = speed;
  b->submit({BattleCommand::Kind::SET_SPEED, 0, 0, "", "", Vec3(0.0f), (double)speed});
  if (ui) ui->show_hud();
}

void Main::expect_level(int id) {
  if (DB::get().has_level(id)) Terrain::paint_ahead(DB::get().level(id));
}

// The last level answers with itself: with 12 levels, 11 gives 12 and 12 gives 12.
int Main::next_level() const { return std::min(level_id + 1, DB::get().level_count()); }

void Main::_on_ended(bool win, int stars, const BattleEvent* end) {
  BattleEvent now;
  // Without an event, as in the previews, the figures come from the battle as it stands. "now"
  // lives at function level because "end" points to it until the return.
  if (!end) {
    if (Battle* b = battle.get()) {
      now.kills = b->kills;
      now.wave = b->next_group;
      now.lives = b->lives;
      now.secs = b->t_total;
    }
    end = &now;
  }
  const BattleEvent& ev = *end;
  state = State::RESULT;
  if (SceneTree* t = tree()) t->time_scale = 1.0;
  bool record = false;
  if (win) {
    record = Meta::get().record_level(level_id, stars);
    Kit::get().sound->play("win");
  } else {
    Kit::get().sound->play("lose");
  }
  json run = {{"level", level_id}, {"win", win},      {"stars", win ? stars : 0}, {"sec", (int)std::trunc(ev.secs)},
              {"kills", ev.kills}, {"wave", ev.wave}, {"lives", ev.lives},        {"diff", Meta::get().difficulty()}};
  Kit::get().analytics.event("run", run);
  // Saved after record_level, so a win is part of what is written.
  Kit::get().save().save_now();
  if (ui) ui->show_results(win, stars, record);
}

void Main::_replay_next() {
  if (ReplayDriver* d = _driver.get()) {
    _replay_result.ticks += d->result.ticks;
    _replay_result.hash = d->result.hash;
    // Ticks add up and the hash is that of the last battle: runs of 1000, 1200 and 900 ticks end
    // with 3100. A failed battle replaces the whole result with its own and ends the replay.
    if (!d->result.ok) _replay_result = d->result;
    d->queue_free();
    _driver.reset();
  }
  if (!_replay_result.ok || _replay_i >= _replay.size()) {
    const ReplayResult& r = _replay_result;
    replay::print_result(r);
    Viewport::main().exit_code = r.ok ? 0 : 1;
    Viewport::main().quit_requested = true;
    return;
  }
  // The index moves on before start_level, since _new_battle takes the seed and progress from
  // entry _replay_i - 1.
  const ReplayBattle& rb = _replay[_replay_i++];
  // The driver steps before the battle: it is made first.
  auto* d = make_child<ReplayDriver>(rb, nullptr);
  _driver = Ref<ReplayDriver>(d);
  start_level(rb.level);
  d->set_battle(battle.get());
  if (SceneTree* t = tree()) d->begin(*t);
}

Battle* Main::_new_battle(int id, bool play) {
  auto* b = new Battle();
  add_child(std::unique_ptr<Battle>(b));
  battle = Ref<Battle>(b);
  // The setup has to be complete before start. Callers clear the old battle first, because the
  // references are simply overwritten here.
  b->setup.progress = Progress(Meta::get().m());
  // A level takes its seed from the process seeder (so --seed reproduces a run); the menu's still backdrop
  // takes none, so visiting the menu never changes what a level rolls.
  b->setup.entity_seed = play ? Rng::random_seed() : MENU_SEED;
  if (play && _replay_i > 0 && _replay_i <= _replay.size()) {
    const ReplayBattle& rb = _replay[_replay_i - 1];
    b->setup.entity_seed = rb.seed;
    b->setup.progress = Progress(rb.progress);
  }
  b->start(id, play);
  auto* v = make_child<BattleView>();
  view = Ref<BattleView>(v);
  // Set before attach, so the view has its listener from the first event on.
  v->on_event = [this](const BattleEvent& ev) { _on_event(ev); };
  v->attach(b);
  return b;
}

void Main::_on_event(const BattleEvent& ev) {
  if (ui) ui->battle_event(ev);
  // For this event the flag carries the win and the amount the stars. The interface has already
  // had the event when the results are shown.
  if (ev.kind == BattleEvent::Kind::BATTLE_ENDED) _on_ended(ev.flag, (int)ev.amount, &ev);
}

BotHost::Phase Main::phase() const {
  switch (state) {
    case State::MENU:
      return Phase::MENU;
    case State::BATTLE:
      return Phase::BATTLE;
    default:
      return Phase::RESULT;
  }
}

Battle* Main::current_battle() const { return battle.get(); }

void Main::quit() { Viewport::main().quit_requested = true; }

void Main::hide_hud() {
  if (ui) ui->visible = false;
}

bool Main::save_screenshot(const std::string& path, bool jpg) {
  Viewport& vp = Viewport::main();
  // The hook may be unset; the answer is then false and no picture is attempted.
  return vp.save_screenshot && vp.save_screenshot(path, jpg, 0.9f);
}

bool Main::can_screenshot() const { return (bool)Viewport::main().save_screenshot; }

void Main::_on_app_paused() {
  SceneTree* t = tree();
  if (state == State::BATTLE && t && !t->paused) pause();
}

void Main::_on_input(const InputEvent& ev) {
  SceneTree* t = tree();
  // Presses reach the field during a running battle, not under the pause, menu or results.
  if (state != State::BATTLE || !battle || !t || t->paused) return;
  if (ev.type == InputEvent::Type::MOUSE_DOWN && ev.button == 1 && ui) ui->field_tap(ev.pos);
}

}  // namespace pw
