// Enemy cards and the record of the kinds the player has met.
#include "game/ui/enemy_card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/save_store.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/progress.h"
#include "game/ui/ui.h"

namespace pw {

// The negated test sends NaN to NONE along with zero and negatives. Each bound belongs to the
// grade above it: 0.35 is MEDIUM, 0.7 is HIGH, and 1.0 or more is IMMUNE.
ArmorGrade armor_grade(double a) {
  if (!(a > 0.0)) return ArmorGrade::NONE;
  if (a < 0.35) return ArmorGrade::LOW;
  if (a < 0.7) return ArmorGrade::MEDIUM;
  if (a < 1.0) return ArmorGrade::HIGH;
  return ArmorGrade::IMMUNE;
}

const char* armor_grade_key(ArmorGrade g) {
  switch (g) {
    case ArmorGrade::NONE:
      return "ARMOR_NONE";
    case ArmorGrade::LOW:
      return "ARMOR_LOW";
    case ArmorGrade::MEDIUM:
      return "ARMOR_MEDIUM";
    case ArmorGrade::HIGH:
      return "ARMOR_HIGH";
    default:
      return "ARMOR_IMMUNE";
  }
}

// Bounds go to the faster word: exactly 30 reads as medium and exactly 50 as fast.
const char* speed_word_key(double speed) {
  if (speed < 30.0) return "SPEED_SLOW";
  if (speed < 50.0) return "SPEED_MEDIUM";
  return "SPEED_FAST";
}

// Values within 0.05 of a whole number lose their decimals: 12.04 gives "12" and 12.97 gives "13",
// while 12.3 stays "12.3". Infinity and NaN become "?".
std::string card_number(double v) {
  if (!std::isfinite(v)) return "?";
  char buf[32];
  double r = std::round(v);
  if (std::fabs(v - r) < 0.05)
    std::snprintf(buf, sizeof buf, "%.0f", r);
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

namespace {

// Takes a fraction, not a percentage: 0.35 gives "35%" and 0.125 gives "12.5%".
std::string pct(double f) { return card_number(f * 100.0) + "%"; }

// The abilities a record describes, each with the figures it acts with.
void add_abilities(EnemyFigures& f, const json& d) {
  auto& out = f.abilities;
  auto n = [&](const json& r, const char* k) { return card_number(jnum(r, k, 0.0)); };
  auto name = [&](const json& r, const char* k) { return DB::get().enemy_name(jstr(r, k, "")); };
  if (f.boss) out.push_back({"AB_BOSS", {}});
  if (f.flying) out.push_back({"AB_FLYING", {}});
  // From here on, a sub-record adds its line only if it is an object; a figure missing inside it
  // is shown as 0.
  if (const json& m = jget(d, "melee"); m.is_object()) out.push_back({"AB_MELEE", {n(m, "min"), n(m, "max")}});
  if (const json& r = jget(d, "ranged"); r.is_object()) out.push_back({"AB_RANGED", {n(r, "min"), n(r, "max")}});
  // Dodge and regen are plain numbers rather than objects, so being above zero is what makes them
  // show. Dodge is a fraction: 0.3 reads as 30%.
  if (double dm = jnum(d, "dodge_melee", 0.0); dm > 0.0) out.push_back({"AB_DODGE", {pct(dm)}});
  if (double rg = jnum(d, "regen", 0.0); rg > 0.0) out.push_back({"AB_REGEN", {card_number(rg)}});
  if (const json& s = jget(d, "heal"); s.is_object())
    out.push_back({"AB_HEAL", {n(s, "count"), n(s, "amount"), n(s, "cooldown")}});
  if (const json& s = jget(d, "rage"); s.is_object())
    out.push_back({"AB_RAGE", {n(s, "count"), n(s, "duration"), n(s, "cooldown")}});
  if (const json& s = jget(d, "shield"); s.is_object())
    out.push_back({"AB_SHIELD", {n(s, "count"), n(s, "hits"), n(s, "cooldown")}});
  if (const json& s = jget(d, "eggs"); s.is_object())
    out.push_back({"AB_EGGS", {n(s, "count"), name(s, "spawn"), n(s, "min_cd"), n(s, "max_cd")}});
  if (const json& s = jget(d, "summon"); s.is_object()) {
    std::string who = name(s, "spawn");
    // With a second spawn kind, both names are folded into one argument, so the summon line takes
    // three arguments either way.
    if (!jstr(s, "spawn_big", "").empty()) who = Language::get().trf("WAVE_OR", {who, name(s, "spawn_big")});
    out.push_back({"AB_SUMMON", {n(s, "count"), who, n(s, "cooldown")}});
  }
  if (const json& s = jget(d, "missile"); s.is_object())
    out.push_back({"AB_MISSILE", {n(s, "min"), n(s, "max"), n(s, "cooldown")}});
  if (const json& s = jget(d, "spawn_bomb"); s.is_object())
    out.push_back({"AB_SPAWN_BOMB", {name(s, "spawn"), n(s, "cooldown")}});
  if (const json& s = jget(d, "freeze_towers"); s.is_object())
    out.push_back({"AB_FREEZE", {n(s, "count"), n(s, "secs"), n(s, "cooldown")}});
  if (const json& s = jget(d, "death_blast"); s.is_object())
    out.push_back({"AB_DEATH_BLAST", {n(s, "min"), n(s, "max")}});
}

}  // namespace

// Figures for a kind that is not on the field, taken from the catalogue and the player's
// difficulty. An unknown id comes back early with `known` false and the id itself as its name.
EnemyFigures enemy_figures(const std::string& id, const Progress& pr) {
  EnemyFigures f;
  f.id = id;
  const json& cat = DB::get().enemies;
  // Static, so that `d` can refer to it without a copy. Being null, it also makes `known` false
  // below.
  static const json none;
  // `contains` has to come before the lookup, since indexing a const json object with a missing
  // key is undefined behaviour.
  const json& d = cat.is_object() && cat.contains(id) && cat[id].is_object() ? cat[id] : none;
  f.known = d.is_object();
  f.name = f.known ? DB::get().enemy_name(id) : id;
  if (!f.known) return f;
  // Health as a battle sets it: a factor of the difficulty, or the kind's own figure for it.
  f.hp_max = jnum(d, "hp", 1.0) * pr.diff_factor("enemy_hp");
  // An entry here replaces the scaled health entirely. With [100, 150, 200], "veteran" picks index
  // 2 and gets 200, whatever the `enemy_hp` factor is.
  const json& hbd = jget(d, "hp_by_difficulty");
  if (hbd.is_array() && !hbd.empty()) {
    const std::string diff = pr.difficulty();
    size_t i = diff == "normal" ? 1 : diff == "veteran" ? 2 : 0;
    // A list too short for the difficulty falls back to its first entry, not its last: two entries
    // on "veteran" use entry 0.
    if (i >= hbd.size()) i = 0;
    if (hbd[i].is_number()) f.hp_max = hbd[i].get<double>();
  }
  f.hp = f.hp_max;
  f.armor = jnum(d, "armor", 0.0);
  f.magic_armor = jnum(d, "magic_armor", 0.0);
  f.speed = jnum(d, "speed", 30.0) * jnum(DB::get().rules, "enemy_speed_factor", 1.0);
  f.lives = jint(d, "lives", 1);
  f.gold = jint(d, "gold", 0);
  f.flying = jbool(d, "flying", false);
  f.boss = jbool(d, "boss", false);
  add_abilities(f, d);
  return f;
}

// Figures for an enemy on the field: name, gold and abilities come from the catalogue, then the
// live values overwrite the rest. The progress passed on affects only the health maximum, which is
// overwritten too, so an enemy without a battle can use `Progress::none()`.
EnemyFigures enemy_figures(const Enemy& e) {
  EnemyFigures f = enemy_figures(e.id, e.b ? e.b->setup.progress : Progress::none());
  // Overkill can't show as negative health.
  f.hp = std::max(0.0, e.hp);
  f.hp_max = e.hp_max;
  f.armor = e.armor;
  f.magic_armor = e.marmor;
  f.speed = e.speed;
  f.lives = e.lives;
  return f;
}

// Keys turn into text at this call, whereas spawn names inside the arguments were already resolved
// when the figures were built.
std::vector<std::string> ability_lines(const EnemyFigures& f) {
  std::vector<std::string> out;
  for (auto& [key, args] : f.abilities) out.push_back(Language::get().trf(key, args));
  return out;
}

namespace {

// Rounding up keeps a barely living enemy from reading as 0: 0.2 health shows as 1.
std::string hp_text(const EnemyFigures& f) {
  return card_number(std::ceil(f.hp)) + " / " + card_number(std::ceil(f.hp_max));
}

// The grade uses the raw value and only the percentage is clamped, so armour of 1.2 reads as
// immune with 100%.
std::string armor_text(double a) {
  return Language::get().tr(armor_grade_key(armor_grade(a))) + " (" + pct(std::clamp(a, 0.0, 1.0)) + ")";
}

// Cards read as lists: every text starts at the left.
void ignore_all(Control* c) {
  c->mouse_filter = Control::MouseFilter::IGNORE;
  if (auto* l = dynamic_cast<Label*>(c)) l->align = Label::Align::LEFT;
  // Children that are not controls are skipped together with everything beneath them.
  for (auto& ch : c->children())
    if (auto* cc = dynamic_cast<Control*>(ch.get())) ignore_all(cc);
}

}  // namespace

namespace {
PortraitSource& portraits() {
  // Created on first use, so a source can be set at any point, even during static initialisation.
  static PortraitSource s;
  return s;
}
}  // namespace

void set_enemy_portraits(PortraitSource source) { portraits() = std::move(source); }

// The fallback is returned both when no source is set and when the source has no picture for this
// id.
std::shared_ptr<Texture2D> enemy_portrait(const std::string& id, std::shared_ptr<Texture2D> fallback) {
  if (portraits())
    if (auto t = portraits()(id)) return t;
  return fallback;
}

// Builds the whole card and hands ownership to the caller. The names "Hp" and "HpText" are how
// `update_enemy_card` finds its parts later, so they must match there.
std::unique_ptr<PanelContainer> make_enemy_card(const EnemyFigures& f, std::shared_ptr<Texture2D> portrait,
                                                const std::string& heading, float width) {
  Language& lang = Language::get();
  const glm::vec4 cream = UIKit::hex("#fff4d6"), gold = UIKit::hex("#ffd23f"), sky = UIKit::hex("#8fd3ff");
  auto card = std::make_unique<PanelContainer>();
  card->set_name("EnemyCard");
  auto st = std::make_shared<StyleBoxFlat>();
  st->bg_color = {0.16f, 0.11f, 0.07f, 0.93f};
  st->corner_radius = 16;
  st->border_width = 4;
  st->border_color = f.boss ? UIKit::hex("#e5533d") : UIKit::hex("#dba85c");
  st->shadow_color = {0.0f, 0.0f, 0.0f, 0.4f};
  st->shadow_size = 10;
  st->shadow_offset = {0, 4};
  st->set_margins(18, 14, 18, 16);
  card->style = st;
  card->custom_minimum_size = {width, 0};
  auto* box = card->make_child<VBoxContainer>();
  box->separation = 6;
  // Width left between the two side margins of 18: a card 420 wide has 384 inside.
  float inner = width - 36.0f;
  if (!heading.empty()) {
    auto h = UIKit::label(heading, 30, gold);
    h->set_name("Heading");
    h->display = true;
    box->add_child(std::move(h));
  }
  auto* top = box->make_child<HBoxContainer>();
  top->separation = 14;
  std::shared_ptr<Texture2D> own = enemy_portrait(f.id, nullptr);
  auto pic = std::make_unique<TextureRect>(own ? own : std::move(portrait));
  pic->set_name("Portrait");
  pic->custom_minimum_size = {84, 84};
  // The stand-in picture takes the kind's colour; a real portrait keeps its own.
  if (!own) pic->modulate = f.boss ? UIKit::hex("#ff9a8a") : f.flying ? sky : glm::vec4(1.0f);
  top->add_child(std::move(pic));
  auto* head = top->make_child<VBoxContainer>();
  head->separation = 4;
  head->size_flags_h = Control::FILL | Control::EXPAND;
  auto nm = UIKit::label(f.name, 32, f.boss ? UIKit::hex("#ff8a78") : cream);
  nm->set_name("Name");
  nm->autowrap = true;
  // 98 is the 84 wide picture plus the gap of 14 beside it; an inner width of 384 leaves 286 for
  // the name and the health bar.
  nm->custom_minimum_size = {inner - 98.0f, 0};
  head->add_child(std::move(nm));
  auto bar = std::make_unique<ProgressBar>();
  bar->set_name("Hp");
  bar->custom_minimum_size = {inner - 98.0f, 22};
  bar->background->bg_color = {0.0f, 0.0f, 0.0f, 0.55f};
  bar->background->corner_radius = 6;
  bar->fill->bg_color = UIKit::hex("#5ad04a");
  bar->fill->corner_radius = 6;
  head->add_child(std::move(bar));
  auto hpl = UIKit::label(lang.tr("ENEMY_HP") + " " + hp_text(f), 24, cream);
  hpl->set_name("HpText");
  head->add_child(std::move(hpl));

  // Giving every key half the inner width lines the values up in one column, however long the
  // words are.
  auto row = [&](const std::string& key, const std::string& value, const char* name) {
    auto* r = box->make_child<HBoxContainer>();
    r->separation = 10;
    auto k = UIKit::label(lang.tr(key), 24, UIKit::hex("#e8cfa0"));
    k->custom_minimum_size = {inner * 0.5f, 0};
    r->add_child(std::move(k));
    auto v = UIKit::label(value, 24, cream);
    v->set_name(name);
    r->add_child(std::move(v));
  };
  row("ENEMY_ARMOR", armor_text(f.armor), "Armor");
  row("ENEMY_MAGIC_ARMOR", armor_text(f.magic_armor), "MagicArmor");
  row("ENEMY_SPEED", lang.tr(speed_word_key(f.speed)) + " (" + card_number(f.speed) + ")", "Speed");
  row("ENEMY_LIVES", std::to_string(f.lives), "Lives");
  int i = 0;
  for (const std::string& line : ability_lines(f)) {
    auto l = UIKit::label("- " + line, 22, i == 0 && f.boss ? UIKit::hex("#ff8a78") : UIKit::hex("#d8f0c0"));
    l->set_name("Ability");
    l->autowrap = true;
    l->custom_minimum_size = {inner, 0};
    box->add_child(std::move(l));
    i++;
  }
  // Has to follow the last added child, as it reaches only what is already attached.
  ignore_all(card.get());
  // The bar was built without a value; this gives it its fill and colour.
  update_enemy_card(card.get(), f);
  return card;
}

// Refreshes only the health bar and its text, so an open card can follow a fight without being
// rebuilt; the other rows keep the figures they were built with. A null card or a part that isn't
// found is skipped.
void update_enemy_card(Control* card, const EnemyFigures& f) {
  if (!card) return;
  if (auto* bar = dynamic_cast<ProgressBar*>(card->find_child("Hp", true))) {
    // A maximum of zero gives an empty bar instead of a division by zero.
    double frac = f.hp_max > 0.0 ? std::clamp(f.hp / f.hp_max, 0.0, 1.0) : 0.0;
    bar->value = 100.0 * frac;
    // Both limits fall to the lower colour: 60 of 120 is exactly 0.5 and turns yellow, 30 of 120
    // is 0.25 and turns red.
    bar->fill->bg_color = UIKit::hex(frac > 0.5 ? "#5ad04a" : frac > 0.25 ? "#f2c94c" : "#e5533d");
  }
  if (auto* l = dynamic_cast<Label*>(card->find_child("HpText", true)))
    l->text = Language::get().tr("ENEMY_HP") + " " + hp_text(f);
}

void UI::_enemy_spawned(const BattleEvent& ev) {
  // The title menu's backdrop stages enemies too; only a battle in play counts as meeting them.
  if (!main || main->state != Main::State::BATTLE || ev.id.empty()) return;
  // Only when `meet_in` returns true is the save marked as changed and the kind queued in
  // `_new_kinds`.
  if (!Progress::meet_in(Meta::get().m(), ev.id)) return;
  Kit::get().save().mark_changed();
  _new_kinds.push_back(ev.id);
}

}  // namespace pw
