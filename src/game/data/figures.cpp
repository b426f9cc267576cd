// The figure and tower-model tables, and which clips each model has (from the table the model build writes).
#include "game/data/figures.h"
#include "engine/core/files.h"
#include "engine/core/json_read.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

namespace pw {

// path_of puts this straight in front of the model name, so the trailing slash has to stay:
// "mon/Big_Orc" becomes "assets/q/mon/Big_Orc.gltf".
const std::string Figures::Q = "assets/q/";

// The keys on the left are the action names has_action looks up, and the values must match the
// clip table letter for letter. Of these maps, this one alone has a separate "run"; asking for
// "run" on any other gives false.
const AnimMap Figures::BIG = {{"walk", "Walk"},    {"run", "Run"},   {"idle", "Idle"},   {"attack", "Punch"},
                              {"shoot", "Weapon"}, {"die", "Death"}, {"hit", "HitReact"}};
// Melee and ranged attacks share one clip here. The spelling "HitRecieve" is compared exactly, and
// it differs from the "RecieveHit" of the character maps, so neither can be changed without the
// clip table agreeing.
const AnimMap Figures::BLOB = {{"walk", "Walk"},        {"idle", "Idle"}, {"attack", "Bite_Front"},
                               {"shoot", "Bite_Front"}, {"die", "Death"}, {"hit", "HitRecieve"}};
// "walk" maps to a flying clip, so code that asks for the walk action needs no special case for
// fliers.
const AnimMap Figures::FLY = {{"walk", "Fast_Flying"}, {"idle", "Flying_Idle"}, {"attack", "Punch"},
                              {"shoot", "Headbutt"},   {"die", "Death"},        {"hit", "HitReact"}};
// "walk" plays the Run clip, as in the other character maps below. "attack2" is a second swing,
// and "shoot" reuses the first one, so a ranged action still finds a clip.
const AnimMap Figures::WARRIOR = {
    {"walk", "Run"},           {"idle", "Idle_Weapon"}, {"attack", "Sword_Attack"}, {"attack2", "Sword_Attack2"},
    {"shoot", "Sword_Attack"}, {"die", "Death"},        {"hit", "RecieveHit"}};
const AnimMap Figures::ROGUE = {{"walk", "Run"},
                                {"idle", "Attacking_Idle"},
                                {"attack", "Dagger_Attack"},
                                {"attack2", "Dagger_Attack2"},
                                {"shoot", "Dagger_Attack"},
                                {"die", "Death"},
                                {"hit", "RecieveHit"}};
// "shoot" shares its clip with "attack2" here, where the two maps above share it with "attack".
const AnimMap Figures::MONK = {{"walk", "Run"},        {"idle", "Idle_Attacking"}, {"attack", "Attack"},
                               {"attack2", "Attack2"}, {"shoot", "Attack2"},       {"die", "Death"},
                               {"hit", "RecieveHit"}};
// There is no "attack2", so has_action answers false for it. "shoot" and "cast" name the same
// clip.
const AnimMap Figures::CLERIC = {{"walk", "Run"},      {"idle", "Idle_Weapon"}, {"attack", "Staff_Attack"},
                                 {"shoot", "Spell1"},  {"cast", "Spell1"},      {"die", "Death"},
                                 {"hit", "RecieveHit"}};
// "draw" exists in this map alone, so code that wants the bow drawn before the shot should ask
// has_action first.
const AnimMap Figures::RANGER = {{"walk", "Run"},        {"idle", "Idle_Weapon"}, {"attack", "Punch"},
                                 {"shoot", "Bow_Shoot"}, {"draw", "Bow_Draw"},    {"die", "Death"},
                                 {"hit", "RecieveHit"}};
// Unlike CLERIC, "shoot" and "cast" name two different clips here.
const AnimMap Figures::WIZARD = {{"walk", "Run"},      {"idle", "Idle_Weapon"}, {"attack", "Staff_Attack"},
                                 {"shoot", "Spell1"},  {"cast", "Spell2"},      {"die", "Death"},
                                 {"hit", "RecieveHit"}};

// Each row gives model, height, tint, action map and hover, in the order of Look's fields. The
// rows hold addresses of the maps above, which live as long as the program. Ids may share a model
// and differ in height and tint: "wisp" and "phantom" both use mon/Flying_Ghost, at 0.9 and 1.35.
// The rows with the FLY map are the ones with a hover above 0. Tint channels may exceed 1, as in
// "hero". Keep the "orc_grunt" row, because get_look falls back to it.
const std::map<std::string, Figures::Look> Figures::LOOKS = {
    {"mushling", {"mon/Blob_Mushnub", 0.85, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BLOB, 0.0}},
    {"orc_grunt", {"mon/Blob_Orc", 1.0, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BLOB, 0.0}},
    {"pup", {"mon/Blob_Dog", 0.8, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BLOB, 0.0}},
    {"prowler", {"mon/Big_Monkroose", 1.25, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"frost_prowler", {"mon/Big_Bunny", 1.3, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"hex_shaman", {"mon/Blob_Wizard", 1.05, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BLOB, 0.0}},
    {"ogre", {"mon/Big_Orc", 1.9, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"sneak", {"mon/Blob_Ninja", 0.95, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BLOB, 0.0}},
    {"shadow_blade", {"mon/Big_Ninja", 1.3, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"tiki", {"mon/Big_Tribal", 1.7, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"spikeling", {"mon/Blob_GreenSpikyBlob", 0.9, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BLOB, 0.0}},
    {"brood", {"mon/Blob_GreenBlob", 1.35, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BLOB, 0.0}},
    {"blobling", {"mon/Blob_PinkBlob", 0.5, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BLOB, 0.0}},
    {"thornback", {"mon/Big_Cactoro", 1.45, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"stingbee", {"mon/Flying_Armabee", 0.8, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::FLY, 2.2}},
    {"void_slinger", {"mon/Big_Alien", 1.35, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"swamp_troll", {"mon/Big_Dino", 1.45, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"bog_hurler", {"mon/Big_Frog", 1.7, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"toad_king", {"mon/Big_MushroomKing", 2.0, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"yeti", {"mon/Big_Yeti", 2.1, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"ironjaw", {"mon/Big_Fish", 1.9, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"whirlwing", {"mon/Flying_Hywirl", 1.1, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::FLY, 2.0}},
    {"fiend", {"mon/Big_Demon", 1.35, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"warlock", {"mon/Big_BlueDemon", 1.9, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"raptor", {"mon/Big_Birb", 1.3, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"imp", {"mon/Flying_Demon", 0.85, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::FLY, 2.2}},
    {"grave_caller", {"mon/Flying_Ghost_Skull", 1.6, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::FLY, 0.25}},
    {"wisp", {"mon/Flying_Ghost", 0.9, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::FLY, 0.2}},
    {"phantom", {"mon/Flying_Ghost", 1.35, Color(0.75f, 0.75f, 0.9f, 1.0f), &Figures::FLY, 0.25}},
    {"magma", {"mon/Flying_Goleling_Evolved", 2.2, Color(1.0f, 0.75f, 0.55f, 1.0f), &Figures::FLY, 0.2}},
    {"rubble", {"mon/Flying_Goleling", 0.9, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::FLY, 0.2}},
    {"chicken", {"mon/Blob_Chicken", 0.75, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BLOB, 0.0}},
    {"pigeon", {"mon/Flying_Pigeon", 0.8, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::FLY, 2.0}},
    {"boss_siege", {"mon/Big_Orc_Skull", 4.0, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"boss_frost", {"mon/Big_Yeti", 4.2, Color(0.75f, 0.88f, 1.0f, 1.0f), &Figures::BIG, 0.0}},
    {"boss_drake", {"mon/Flying_Dragon_Evolved", 3.8, Color(0.7f, 0.6f, 0.9f, 1.0f), &Figures::FLY, 0.6}},
    {"militia", {"chars/Rogue", 1.08, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::ROGUE, 0.0}},
    {"footmen", {"chars/Warrior", 1.1, Color(1.35f, 1.4f, 1.55f, 1.0f), &Figures::WARRIOR, 0.0}},
    {"knight", {"chars/Warrior", 1.15, Color(1.55f, 1.55f, 1.6f, 1.0f), &Figures::WARRIOR, 0.0}},
    {"paladin", {"chars/Cleric", 1.2, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::CLERIC, 0.0}},
    {"barbarian", {"chars/Monk", 1.2, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::MONK, 0.0}},
    {"elemental", {"mon/Flying_Goleling_Evolved", 1.9, Color(0.8f, 0.85f, 0.95f, 1.0f), &Figures::FLY, 0.2}},
    {"imperial_guard", {"chars/Warrior", 1.15, Color(1.5f, 1.35f, 1.1f, 1.0f), &Figures::WARRIOR, 0.0}},
    {"re_0", {"chars/Monk", 0.95, Color(0.95f, 0.9f, 0.8f, 1.0f), &Figures::MONK, 0.0}},
    {"re_1", {"chars/Monk", 1.0, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::MONK, 0.0}},
    {"re_2", {"chars/Rogue", 1.0, Color(0.9f, 0.95f, 0.85f, 1.0f), &Figures::ROGUE, 0.0}},
    {"re_3", {"chars/Rogue", 1.05, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::ROGUE, 0.0}},
    {"re_4", {"chars/Warrior", 1.05, Color(0.95f, 0.85f, 0.8f, 1.0f), &Figures::WARRIOR, 0.0}},
    {"re_5", {"chars/Ranger", 1.05, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::RANGER, 0.0}},
    {"hero", {"chars/Warrior", 1.55, Color(1.7f, 1.45f, 0.85f, 1.0f), &Figures::WARRIOR, 0.0}},
    {"crew_archer", {"chars/Ranger", 0.95, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::RANGER, 0.0}},
    {"crew_gunner", {"chars/Ranger", 1.0, Color(0.75f, 0.75f, 0.85f, 1.0f), &Figures::RANGER, 0.0}},
    {"crew_mage", {"chars/Wizard", 1.0, Color(1.0f, 1.0f, 1.0f, 1.0f), &Figures::WIZARD, 0.0}},
};

// Each row gives model, height, crew look, crew count and crew fraction. "archer_1" stands its
// crew at 2.3 * 0.98 = 2.254, while the mage rows have a crew but a fraction of 0. The crew names
// are keys of LOOKS; a misspelt one passed to get_look would quietly come back as "orc_grunt". An
// empty crew look goes with a count of 0.
const std::map<std::string, Figures::TowerModel> Figures::TOWERS = {
    {"archer_1", {"rts/WatchTower_FirstAge_Level1", 2.3, "crew_archer", 1, 0.98}},
    {"archer_2", {"rts/WatchTower_FirstAge_Level2", 3.0, "crew_archer", 1, 0.95}},
    {"archer_3", {"rts/WatchTower_FirstAge_Level3", 3.3, "crew_archer", 2, 0.96}},
    {"ranger", {"rts/WatchTower_FirstAge_Level3", 3.5, "crew_archer", 2, 0.96}},
    {"musketeer", {"rts/WatchTower_SecondAge_Level3", 3.4, "crew_gunner", 2, 0.9}},
    {"barracks_1", {"rts/Barracks_FirstAge_Level1", 1.6, "", 0, 0.0}},
    {"barracks_2", {"rts/Barracks_FirstAge_Level2", 1.75, "", 0, 0.0}},
    {"barracks_3", {"rts/Barracks_FirstAge_Level3", 2.1, "", 0, 0.0}},
    {"paladin", {"rts/Barracks_SecondAge_Level3", 2.7, "", 0, 0.0}},
    {"barbarian", {"rts/TowerHouse_FirstAge", 2.4, "", 0, 0.0}},
    {"mage_1", {"rts/Temple_SecondAge_Level1", 3.0, "crew_mage", 1, 0.0}},
    {"mage_2", {"rts/Temple_SecondAge_Level2", 3.6, "crew_mage", 1, 0.0}},
    {"mage_3", {"rts/Temple_SecondAge_Level3", 3.9, "crew_mage", 1, 0.0}},
    {"arcane", {"rts/Temple_SecondAge_Level3", 4.2, "crew_mage", 1, 0.0}},
    {"sorcerer", {"rts/Temple_FirstAge_Level3", 3.8, "crew_mage", 1, 0.0}},
    {"artillery_1", {"turret/Cannon_1", 1.6, "", 0, 0.0}},
    {"artillery_2", {"turret/Cannon_2", 1.9, "", 0, 0.0}},
    {"artillery_3", {"turret/Cannon_3", 2.1, "", 0, 0.0}},
    {"tesla", {"turret/Teleporter3", 2.0, "", 0, 0.0}},
    {"bertha", {"turret/Cannon_7", 2.0, "", 0, 0.0}},
};

// Each call asks the file system up to three times, so a caller that needs the path often should
// keep the result.
std::string Figures::path_of(const std::string& model) {
  // The order is the priority: a model present as both .gltf and .fbx is taken from the .gltf.
  for (const char* ext : {".gltf", ".fbx", ".glb"}) {
    std::string p = Q + model + ext;
    if (files::exists(p)) return p;
  }
  // Nothing was found, yet the result is still a normal-looking path. The caller learns of the
  // missing model when it tries to open the file, not from this return value.
  return Q + model + ".gltf";
}

// The reference points into LOOKS, which is constant, so it stays valid for the rest of the run
// and may be held.
const Figures::Look& Figures::get_look(const std::string& look) {
  auto it = LOOKS.find(look);
  // at() would throw if the "orc_grunt" row were gone; it is evaluated only for an unknown id.
  return it != LOOKS.end() ? it->second : LOOKS.at("orc_grunt");
}

namespace {
// model -> clip names, read once from assets/q/clips.json.
const std::map<std::string, std::set<std::string>>& clip_table() {
  // Built by the first call and kept until the program ends. A failed read is kept too, as an
  // empty table, so a clips.json written later is not noticed until a restart.
  static const std::map<std::string, std::set<std::string>> table = [] {
    std::map<std::string, std::set<std::string>> t;
    std::string why;
    auto read = jsonio::read_file(files::resolve(Figures::CLIP_TABLE), jsonio::SETTINGS, &why, "clips");
    // With no readable object the table stays empty: has_clip and has_action then answer false for
    // every model, and nothing throws.
    if (!read || !read->is_object()) return t;
    const nlohmann::ordered_json& j = *read;
    for (auto it = j.begin(); it != j.end(); ++it) {
      // A model whose value is not a list gets no entry, which has_clip treats the same as a model
      // with an empty list.
      if (!it.value().is_array()) continue;
      // The key is the model name as the LOOKS rows write it, such as "mon/Blob_Orc", without the
      // folder prefix or extension.
      auto& clips = t[it.key()];
      for (const auto& c : it.value())
        if (c.is_string()) clips.insert(c.get<std::string>());
    }
    return t;
  }();
  return table;
}
}  // namespace

// A plain pointer to a literal is set before any code runs, so clip_table can use it even when
// called during another file's static set-up.
const char* const Figures::CLIP_TABLE = "assets/q/clips.json";

// The first call pays for reading the table; later ones are two lookups. An unknown model and an
// unknown clip both give false.
bool Figures::has_clip(const std::string& model, const std::string& clip) {
  const auto& t = clip_table();
  auto it = t.find(model);
  return it != t.end() && it->second.count(clip) > 0;
}

// Works in two steps. For "hero", "attack" maps to "Sword_Attack", and then the table must list
// that clip for chars/Warrior. A mapping alone is not enough, as models sharing a map may differ
// in their clips.
bool Figures::has_action(const Look& look, const std::string& action) {
  // The rows of LOOKS all set a map, but a Look built by other code may leave it null.
  if (!look.anims) return false;
  auto it = look.anims->find(action);
  return it != look.anims->end() && has_clip(look.model, it->second);
}

}  // namespace pw
