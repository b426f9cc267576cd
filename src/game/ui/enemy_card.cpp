// Enemy cards and the record of the kinds the player has met.
#include "engine/core/save_store.h"
#include "engine/kit/kit.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/progress.h"
#include "game/ui/ui.h"

namespace pw {

void UI::_enemy_spawned(const BattleEvent& ev) {
  // The title menu's backdrop stages enemies too; only a battle in play counts as meeting them.
  if (!main || main->state != Main::State::BATTLE || ev.id.empty()) return;
  if (!Progress::meet_in(Meta::get().m(), ev.id)) return;
  Kit::get().save().mark_changed();
}

}  // namespace pw
