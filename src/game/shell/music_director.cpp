/*
 * Chooses the music from the shell's state at each step and drives the shared music stream with
 * it. In the menu and in battle it compares the wanted track with the stream's current one and
 * starts it when they differ. In the results a timer takes over: the old music fades, then one
 * stinger plays. The stream's own update comes last, after the step's requests.
 */
#include "game/shell/music_director.h"

#include "engine/core/files.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/music_stream.h"
#include "game/shell/main.h"
#include "game/shell/settings.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"

namespace pw {

namespace {
const char* const TITLE = "assets/music/title.ogg";
const char* const BOSS = "assets/music/boss.ogg";
const char* const WIN = "assets/music/sting_victory.ogg";
const char* const LOSE = "assets/music/sting_defeat.ogg";

bool boss_on_field(const Battle* b) {
  if (!b) return false;
  // Dead bosses do not count, so the ground's theme returns once no living boss is left, even if a
  // body is still in the list.
  for (const auto& e : b->enemies)
    if (const Enemy* en = e.get(); en && en->boss && !en->dead) return true;
  return false;
}
}  // namespace

MusicDirector::MusicDirector(Main* shell) : Node("MusicDirector"), _main(shell) {
  // The music goes on over a paused game unless the player asked otherwise.
  process_mode = ProcessMode::ALWAYS;
}

const char* MusicDirector::battle_track(const std::string& theme) {
  static const char* const themes[][2] = {{"grass", "assets/music/battle_grass.ogg"},
                                          {"snow", "assets/music/battle_snow.ogg"},
                                          {"ash", "assets/music/battle_ash.ogg"}};
  for (const auto& t : themes)
    if (theme == t[0]) return t[1];
  return themes[0][1];
}

const char* MusicDirector::wanted() const {
  if (!_main) return "";
  switch (_main->state) {
    case Main::State::MENU:
      return TITLE;
    case Main::State::BATTLE: {
      const Battle* b = _main->battle.get();
      if (boss_on_field(b)) return BOSS;
      if (b && b->lv && b->lv->is_object()) {
        auto it = b->lv->find("theme");
        if (it != b->lv->end() && it->is_string()) return battle_track(it->get_ref<const std::string&>());
      }
      return battle_track("grass");
    }
    case Main::State::RESULT:
      // An empty text during the delay keeps process from starting the stinger early.
      if (_result_t < STINGER_DELAY) return "";
      return _win ? WIN : LOSE;
  }
  return "";
}

void MusicDirector::process(double dt) {
  (void)dt;
  // Fades follow the clock on the wall, not the battle's speed.
  const double real = SceneTree::STEP;
  MusicStream& m = MusicStream::get();
  if (!_main) return;
  int st = (int)_main->state;
  // _last_state starts at -1, which is no state, so the first step counts as an entry too.
  bool entered = st != _last_state;
  _last_state = st;
  SceneTree* t = tree();
  m.set_paused(t && t->paused && Settings::get().music_pauses && _main->state == Main::State::BATTLE);

  if (_main->state == Main::State::RESULT) {
    if (entered) {
      const Battle* b = _main->battle.get();
      // The outcome is read once on entry, from the lives left; a missing battle counts as lost.
      _win = b && b->lives > 0;
      _result_t = 0.0;
      _stinger_started = false;
      // Under the results jingle, then gone before the stinger.
      m.duck(14.0, STINGER_DELAY);
      m.stop(STINGER_DELAY);
    }
    _result_t += real;
    const char* want = wanted();
    if (*want && !_stinger_started) {
      _stinger_started = true;
      // If the stinger cannot be played, whatever still sounds is faded out instead.
      if (!m.play(files::resolve(want), 0.05, false)) m.stop(0.2);
    } else if (_stinger_started && !m.current().empty() && m.finished()) {
      m.stop(0.2);
    }
  } else {
    const char* want = wanted();
    // Comparing pointers is enough, as wanted returns the same fixed text for the same track.
    if (want != _want) {
      _want = want;
      _path = files::resolve(want);
    }
    // After the results _want may be unchanged, but the stream's current file is not _path, so the
    // track starts again.
    if (m.current() != _path) {
      // Changes into or out of the boss theme take the shorter 1.0. The current track is a
      // resolved path, so it is known by its ending.
      bool boss = want == BOSS || m.current().find("/boss.ogg") != std::string::npos;
      m.play(_path, boss ? 1.0 : 1.5, true);
    }
  }
  m.update(real);
}

}  // namespace pw
