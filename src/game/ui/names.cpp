// Catalogue names in the player's language. The catalogue itself is language-free data that the simulation
// reads; which name a player sees is the interface's business, so these live with it.
#include "engine/kit/language.h"
#include "game/data/db.h"

namespace pw {

std::string DB::name_of(const json& d) const {
  const json& n = jget(d, "name");
  if (!n.is_object()) return "?";
  const std::string& code = Language::get().current();
  auto it = n.find(code);
  if (it != n.end() && it->is_string()) return it->get<std::string>();
  it = n.find("en");
  if (it != n.end() && it->is_string()) return it->get<std::string>();
  return "?";
}

std::string DB::tower_name(const std::string& id) const { return name_of(jget(towers, id.c_str())); }
std::string DB::enemy_name(const std::string& id) const { return name_of(jget(enemies, id.c_str())); }

}  // namespace pw
