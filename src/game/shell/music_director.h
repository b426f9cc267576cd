#pragma once
// Which music plays when: it watches the shell (its state, the battle's ground theme, whether a boss is on
// the field, the pause) and asks the music stream for the track, so no screen has to remember to.
//   title menu, map, shop, settings   -> the title theme
//   a battle                          -> the theme of its ground (grass, snow, ash); the boss theme while a
//                                        boss is on the field
//   the results                       -> the battle music ducks under the results jingle, then the victory
//                                        or defeat stinger plays once, then quiet
// With the "music pauses with the game" setting the music holds while a battle is paused.
#include <string>

#include "engine/core/node.h"

namespace pw {

class Main;

class MusicDirector : public Node {
 public:
  // Seconds after a battle ends before the stinger: the results jingle has its moment alone.
  static constexpr double STINGER_DELAY = 1.4;

  explicit MusicDirector(Main* shell);
  void process(double dt) override;

  // The music file (a resource path under assets/music/) the shell's state asks for now; "" for quiet.
  // Fixed texts: asked every step, it builds nothing.
  const char* wanted() const;
  // "assets/music/battle_<theme>.ogg" for a theme that has one, else the grass theme.
  static const char* battle_track(const std::string& theme);

 private:
  Main* _main = nullptr;
  int _last_state = -1;
  double _result_t = 0.0;
  bool _win = false;
  bool _stinger_started = false;
  // The last wanted track and its resolved file, so the path is looked up when the track changes.
  const char* _want = nullptr;
  std::string _path;
};

}  // namespace pw
