// Figures of towers and powers from the catalogue and the upgrades, by the same rules the battle applies, and
// the cards that print them.
#include "game/ui/info_card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "engine/ui/containers.h"
#include "engine/ui/widgets.h"
#include "game/data/db.h"
#include "game/sim/progress.h"

namespace pw {

namespace {

// Works out what a tower, its soldiers and its powers do from catalogue records, bought upgrades
// and power levels, then builds the cards that print those numbers. tower_figures and
// power_figures fill plain structs and touch no controls; tower_card and power_card turn such a
// struct into a control tree the caller owns. The two sides share the number formatters, so equal
// figures read alike wherever they are printed. power_values goes back through soldier_figures and
// tower_figures for some powers, so a rule changed there also changes the power texts. place_card
// stands apart and only picks a position for a finished card.
const json& tower_rec(const std::string& tid) { return jget(DB::get().towers, tid.c_str()); }
const json& power_rec(const std::string& tid, const std::string& pid) {
  return jget(jget(tower_rec(tid), "powers"), pid.c_str());
}
// A power missing from the map counts as level 0, so callers may pass an empty map for a tower
// with nothing bought.
int level_in(const PowerLevels& p, const std::string& pid) {
  auto it = p.find(pid);
  return it == p.end() ? 0 : it->second;
}

double range_factor(const std::string& fam, const Progress& m) {
  if (fam == "archer")
    return m.up_param("archer_eagle_eye", "range_factor", 1.0) * m.up_param("archer_far_shots", "range_factor", 1.0);
  if (fam == "mage") return m.up_param("mage_spell_reach", "range_factor", 1.0);
  if (fam == "artillery") return m.up_param("engineer_range_finder", "range_factor", 1.0);
  return 1.0;
}

// Archers and barracks have no damage upgrade here and get 1.0.
double damage_factor(const std::string& fam, const Progress& m) {
  if (fam == "mage") return m.up_param("mage_empowered_magic", "damage_factor", 1.0);
  if (fam == "artillery") return m.up_param("engineer_concentrated_fire", "damage_factor", 1.0);
  return 1.0;
}

// Multipliers come first, then the flat additions from powers, then the armour cap. Changing that
// order changes the results: the golem's per-level health, for example, is added after the health
// factors and so is not scaled by them.
SoldierFigures soldier_figures(const std::string& sid, int count, const std::string& tid, const Progress& m,
                               const PowerLevels& powers) {
  SoldierFigures s;
  // The default result has count 0, which tower_figures and rows_of read as "no soldiers".
  if (sid.empty() || count <= 0) return s;
  const json& d = jget(DB::get().soldiers, sid.c_str());
  s.id = sid;
  s.count = count;
  s.hp = jnum(d, "hp", 50.0) * m.diff_factor("soldier_hp");
  s.armor = jnum(d, "armor", 0.0);
  s.dmg_min = jnum(d, "dmg_min", 1.0);
  s.dmg_max = jnum(d, "dmg_max", 3.0);
  s.cooldown = jnum(d, "cooldown", 1.0);
  s.respawn = jnum(d, "respawn", 10.0);
  // Garrison soldiers and the golem take the barracks upgrades.
  s.hp *= m.up_param("barrack_survival", "health_factor", 1.0) * m.up_param("barrack_survival_2", "health_factor", 1.0);
  s.armor += m.up_param("barrack_better_armor", "armor_increase", 0.0);
  s.respawn *= m.up_param("barrack_improved_deployment", "cooldown_factor", 1.0);
  // Being bought at all is what counts: higher shield levels add no more armour. The field and its
  // 0.15 fallback are the same ones power_values prints for "shield".
  if (sid == "paladin" && level_in(powers, "shield") > 0) s.armor += jnum(d, "armor_inc", 0.15);
  // Both ends move together, so the spread stays the same: level 2 turns 10–20 into 30–40. The 10
  // is repeated in power_values under "dual" and must match it.
  if (sid == "barbarian") {
    s.dmg_min += 10.0 * level_in(powers, "dual");
    s.dmg_max += 10.0 * level_in(powers, "dual");
  }
  if (sid == "elemental") {
    // The base record already describes level 1, so level 3 adds two increments. The floor of 1
    // keeps level 0 from subtracting one.
    int el = std::max(level_in(powers, "elemental"), 1) - 1;
    s.hp += jnum(d, "hp_inc", 0.0) * el;
    s.dmg_min += jnum(d, "dmg_inc", 0.0) * el;
    s.dmg_max += jnum(d, "dmg_inc", 0.0) * el;
    s.armor += jnum(d, "armor_inc", 0.0) * el;
  }
  // The cap comes after every addition: 0.7 from the record plus 0.3 from upgrades still ends at
  // 0.95.
  s.armor = std::min(s.armor, 0.95);
  (void)tid;
  return s;
}

// The upgrade that widens the rally range is the same one that scales the respawn time in
// soldier_figures, under another parameter.
double rally_px(const json& d, const Progress& m) {
  return jnum(d, "rally_range", 145.0) * m.up_param("barrack_improved_deployment", "rally_range_factor", 1.0);
}

}  // namespace

// Rounds to hundredths first, then chooses the form: 1.999 becomes "2", 2.5 goes through "2.50" to
// "2.5". Infinity and NaN print as "0", since they have no integer form to convert to.
std::string fmt_num(double v) {
  if (!std::isfinite(v)) return "0";
  double r = std::round(v * 100.0) / 100.0;
  // The tolerance absorbs floating-point residue. Going through an integer also makes -0.001 print
  // "0" rather than "-0".
  if (std::fabs(r - std::round(r)) < 1e-9) return std::to_string((long long)std::llround(r));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", r);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Compares the printed texts, not the numbers: 2.001 and 2.004 both print "2", so the result is
// "2" and not a range with equal ends.
std::string fmt_range(double lo, double hi) {
  std::string a = fmt_num(lo), b = fmt_num(hi);
  return a == b ? a : a + "\u2013" + b;
}

// Returns the number without a percent sign, so 0.125 gives "12.5"; rows_of adds the sign itself
// for armour.
std::string fmt_pct(double share) { return fmt_num(share * 100.0); }

// The family decides which upgrades and which attack type apply; the exceptions go by tower id.
// Figures that do not apply keep their zero or empty defaults, and rows_of uses those to leave
// rows out.
TowerFigures tower_figures(const std::string& tid, const Progress& m, const PowerLevels& powers) {
  TowerFigures f;
  const json& d = tower_rec(tid);
  f.id = tid;
  f.family = jstr(d, "family", "");
  double price = jnum(d, "price", 0.0);
  // The discount is applied before the single rounding below, so a price of 90 at a factor of 0.75
  // is 67.5 and becomes 68.
  if (f.family == "mage") price *= m.up_param("mage_hermetic_study", "cost_factor", 1.0);
  if (f.family == "artillery") price *= m.up_param("engineer_field_logistics", "cost_factor", 1.0);
  f.price = (int)std::round(price);
  f.range_px = jnum(d, "range", 0.0) * range_factor(f.family, m);
  const json& dm = jget(d, "dmg");
  // Barracks are skipped even if their record holds damage; their blows come from the soldier
  // figures instead.
  if (f.family != "barracks" && dm.is_object()) {
    double k = damage_factor(f.family, m);
    f.dmg_min = jnum(dm, "min", 0.0) * k;
    // A record with only a minimum deals fixed damage: both ends are equal and fmt_range prints
    // one number.
    f.dmg_max = jnum(dm, "max", jnum(dm, "min", 0.0)) * k;
    f.cooldown = jnum(d, "cooldown", 1.0);
  }
  if (f.family == "archer") {
    f.dmg_type = "physical";
  } else if (f.family == "mage") {
    f.dmg_type = "magic";
  } else if (f.family == "artillery") {
    if (tid == "tesla") {
      f.dmg_type = "electric";
      const json& bounces = jget(d, "bounces");
      int n = 0;
      // An empty array must not reach the clamp below, whose upper bound would then be -1, under
      // its lower bound of 0.
      if (bounces.is_array() && !bounces.empty()) {
        // The table is indexed by the level of "bolt", with entry 0 for a tower without it; levels
        // past the end use the last entry.
        int idx = std::clamp(level_in(powers, "bolt"), 0, (int)bounces.size() - 1);
        n = jtrunc(bounces[(size_t)idx]);
      }
      // The first enemy struck is not a bounce, so 3 bounces reach 4 enemies. Without a table the
      // strike reaches 1.
      f.chain = n + 1;
    } else {
      f.dmg_type = "explosion";
      f.splash_px = jnum(dm, "radius", 0.0);
      f.hits_flying = false;
    }
  }
  std::string sid = jstr(d, "soldier", "");
  int count = jint(d, "soldiers", 0);
  // The sorcerer's soldier depends on a power, so the catalogue's count is replaced: none before
  // "elemental" is bought, then one however high its level.
  if (tid == "sorcerer") count = level_in(powers, "elemental") >= 1 ? 1 : 0;
  f.soldier = soldier_figures(sid, count, tid, m, powers);
  // Runs after the soldier figures because it reads their count. A sorcerer without its golem
  // therefore keeps a rally range of 0 and shows no rally row.
  if (f.family == "barracks" || f.soldier.count > 0) f.rally_px = rally_px(d, m);
  return f;
}

// The order of the strings matters: power_text hands them to the language text as its arguments by
// position. An unknown power gives an empty list.
std::vector<std::string> power_values(const std::string& tid, const std::string& pid, int lvl, const Progress& m,
                                      const PowerLevels& powers) {
  const json& p = power_rec(tid, pid);
  // power_figures counts on this check: it asks for the current and the next level without testing
  // them, and an empty list then means not learned or already at the maximum.
  if (lvl < 1 || lvl > jint(p, "max", 0)) return {};
  auto n = [&](const char* k, double fb = 0.0) { return jnum(p, k, fb); };
  auto s = [](double v) { return fmt_num(v); };
  if (pid == "poison") return {s(n("dps_per_level") * lvl), s(n("duration"))};
  // The per-level count loses its fraction before the multiplication, so 2.5 at level 2 gives 4,
  // not 5.
  if (pid == "thorn")
    return {s(std::trunc(n("count_per_level")) * lvl), s(1.0 + n("secs_per_level") * lvl), s(n("dmg_per_sec")),
            s(n("cooldown", 1.0))};
  if (pid == "sniper") {
    // Damage grows from its base, so an increment of 0.2 at level 3 gives a factor of 1.6, while
    // the instakill chance starts from nothing and is just the increment times the level.
    double k = 1.0 + n("damage_factor_inc") * lvl;
    return {s(n("cooldown", 1.0)), fmt_pct(n("instakill_chance_inc") * lvl),
            fmt_range(n("dmg_min") * k, n("dmg_max", n("dmg_min")) * k), s(n("range"))};
  }
  if (pid == "shrapnel")
    return {s(n("cooldown", 1.0)), s(jint(p, "shells", 0)), fmt_range(n("dmg_min_inc") * lvl, n("dmg_max_inc") * lvl),
            s(n("range"))};
  if (pid == "healing") return {s(n("cooldown", 1.0)), fmt_pct(n("below")), s(50.0 * lvl)};
  if (pid == "holystrike") return {fmt_pct(n("chance")), fmt_range(n("dmg_min_inc") * lvl, n("dmg_max_inc") * lvl)};
  // The value lives in the paladin's soldier record, not in the power's, and does not depend on
  // the level.
  if (pid == "shield") return {fmt_pct(jnum(jget(DB::get().soldiers, "paladin"), "armor_inc", 0.15))};
  if (pid == "twister") {
    // Here the base figures belong to level 1 and increments start at level 2. Other powers, such
    // as "overcharge" and "cluster", already add one increment at level 1, so the two forms are
    // not interchangeable.
    double inc = n("dmg_inc") * (lvl - 1);
    return {fmt_pct(n("chance") + n("chance_inc") * (lvl - 1)), fmt_range(n("dmg_min") + inc, n("dmg_max") + inc)};
  }
  if (pid == "throwing") {
    double inc = n("dmg_inc") * (lvl - 1);
    return {fmt_range(n("dmg_min") + inc, n("dmg_max") + inc), s(n("cooldown", 1.0)),
            s(n("range") + n("range_inc") * (lvl - 1))};
  }
  if (pid == "dual") return {s(10.0 * lvl)};
  if (pid == "disintegrate" || pid == "polymorph") {
    std::vector<std::string> v = {s(n("cooldown_base") + n("cooldown_inc") * (lvl - 1))};
    if (pid == "polymorph") v.push_back(fmt_pct(n("hp_factor")));
    return v;
  }
  // The total is truncated, not the increment: base 3 with 1.5 a level gives 4 at level 2 and 6 at
  // level 3.
  if (pid == "teleport")
    return {s(n("cooldown", 1.0)), s(std::trunc(n("max_count_base") + n("max_count_inc") * (lvl - 1)))};
  if (pid == "elemental") {
    // A copy of the levels with this one replaced lets the battle figures be worked out for a
    // level not yet bought, without touching the caller's map. "bolt" below does the same.
    PowerLevels at = powers;
    at["elemental"] = lvl;
    SoldierFigures g = soldier_figures("elemental", 1, tid, m, at);
    return {s(g.hp), fmt_range(g.dmg_min, g.dmg_max), fmt_pct(g.armor)};
  }
  if (pid == "bolt") {
    PowerLevels at = powers;
    at["bolt"] = lvl;
    return {s(tower_figures(tid, m, at).chain)};
  }
  if (pid == "overcharge") {
    double inc = n("dmg_inc") * lvl;
    return {fmt_range(n("dmg_min") + inc, n("dmg_max") + inc)};
  }
  if (pid == "missile") {
    double inc = n("damage_inc") * (lvl - 1);
    // Starts from the tower's range with its upgrades included: 200 pixels and a factor of 0.2
    // reach 280 at level 3.
    double reach = tower_figures(tid, m, powers).range_px * (1.0 + n("range_inc_factor") * (lvl - 1));
    return {s(n("cooldown", 1.0)), fmt_range(n("dmg_min") + inc, n("dmg_max") + inc), s(reach)};
  }
  if (pid == "cluster")
    return {s(n("cooldown", 1.0)), s(std::trunc(n("fragment_count_base") + n("fragment_count_inc") * lvl)),
            fmt_range(n("dmg_min"), n("dmg_max"))};
  return {};
}

// No values means no text, so a level out of range never prints a sentence with empty places.
std::string power_text(const std::string& pid, const std::vector<std::string>& values) {
  if (values.empty()) return "";
  return Language::get().trf("POW_" + pid, values);
}

PowerFigures power_figures(const std::string& tid, const std::string& pid, const Progress& m,
                           const PowerLevels& powers) {
  PowerFigures f;
  const json& p = power_rec(tid, pid);
  f.tower = tid;
  f.id = pid;
  f.level = level_in(powers, pid);
  f.max = jint(p, "max", 0);
  // At the highest level the price keeps its default of -1. Below it, the price grows with the
  // levels already owned: base 100 and increment 50 cost 100 for the first level and 200 for the
  // third.
  if (f.level < f.max) {
    double price = jnum(p, "price_base", 0.0) + jnum(p, "price_inc", 0.0) * f.level;
    if (jstr(tower_rec(tid), "family", "") == "artillery")
      price *= m.up_param("engineer_industrialization", "cost_factor", 1.0);
    f.price = (int)std::round(price);
  }
  f.now = power_values(tid, pid, f.level, m, powers);
  f.next = power_values(tid, pid, f.level + 1, m, powers);
  // The level whose reach is shown: the next one, or the highest once that is owned. The inner max
  // keeps the clamp's bounds in order when the record gives no maximum.
  int lvl = std::clamp(f.level + 1, 1, std::max(f.max, 1));
  auto n = [&](const char* k) { return jnum(p, k, 0.0); };
  if (pid == "sniper" || pid == "shrapnel") f.reach_px = n("range");
  if (pid == "thorn" || pid == "overcharge") f.reach_px = n("radius");
  // Repeats the reach formula of the "missile" case in power_values; the two must change together
  // or the disc and the text disagree.
  if (pid == "missile") f.reach_px = tower_figures(tid, m, powers).range_px * (1.0 + n("range_inc_factor") * (lvl - 1));
  return f;
}

// ---------------------------------------------------------------- cards

namespace {

// Text widths below are this less 36, the box's left and right margins of 18 each.
constexpr float CARD_W = 420.0f;
const glm::vec4 CAPTION = UIKit::hex("#8fd3ff"), BODY = UIKit::hex("#fff4d6"), HEAD = UIKit::hex("#ffd23f");

// The box and the containers and labels put in it ignore the mouse. Its minimum height is 0, so
// the content decides how tall the card grows.
std::unique_ptr<PanelContainer> card_box() {
  auto box = std::make_unique<PanelContainer>();
  box->set_name("InfoCard");
  box->mouse_filter = Control::MouseFilter::IGNORE;
  box->style->bg_color = {0.13f, 0.08f, 0.05f, 0.95f};
  box->style->corner_radius = 16;
  box->style->border_width = 3;
  box->style->border_color = {0.86f, 0.66f, 0.36f, 1.0f};
  box->style->shadow_color = {0.0f, 0.0f, 0.0f, 0.45f};
  box->style->shadow_size = 10;
  box->style->shadow_offset = {0.0f, 4.0f};
  box->style->set_margins(18, 12, 18, 14);
  box->custom_minimum_size = {CARD_W, 0.0f};
  return box;
}

// The parent takes ownership; the returned pointer is only for further styling and lasts as long
// as the parent keeps the label. A wrap of 0 leaves the text on one line.
Label* add_label(Control* parent, const std::string& text, float size, const glm::vec4& colour, float wrap = 0.0f) {
  auto l = UIKit::label(text, size, colour);
  l->mouse_filter = Control::MouseFilter::IGNORE;
  l->align = Label::Align::LEFT;
  if (wrap > 0.0f) {
    l->autowrap = true;
    l->custom_minimum_size = {wrap, 0.0f};
  }
  return parent->add_child(std::move(l));
}

// The picture: the option's icon with its badge over the corner, as on the ring.
void add_picture(Control* parent, std::shared_ptr<Texture2D> icon, std::shared_ptr<Texture2D> badge) {
  auto* pic = parent->make_child<Control>("Picture");
  pic->mouse_filter = Control::MouseFilter::IGNORE;
  // The space is kept even when both textures are null, so the text column starts at the same
  // place on every card.
  pic->custom_minimum_size = {72, 72};
  pic->size_flags_v = Control::SHRINK_CENTER;
  if (icon) {
    auto* t = pic->make_child<TextureRect>(icon);
    t->position = {0, 4};
    t->size = {64, 64};
  }
  if (badge) {
    auto* t = pic->make_child<TextureRect>(badge);
    t->position = {40, 0};
    t->size = {34, 34};
  }
}

void add_header(Control* v, const std::string& name, const std::string& sub, int price, std::shared_ptr<Texture2D> icon,
                std::shared_ptr<Texture2D> badge, std::shared_ptr<Texture2D> coin) {
  auto* h = v->make_child<HBoxContainer>();
  h->mouse_filter = Control::MouseFilter::IGNORE;
  h->separation = 12;
  add_picture(h, std::move(icon), std::move(badge));
  auto* col = h->make_child<VBoxContainer>();
  col->mouse_filter = Control::MouseFilter::IGNORE;
  col->separation = 2;
  col->size_flags_v = Control::SHRINK_CENTER;
  // The 84 is the picture's 72 plus the separation of 12, which leaves 300 for the name before it
  // wraps.
  Label* nl = add_label(col, name, 30, HEAD, CARD_W - 36 - 84);
  nl->outline_size = 4;
  if (!sub.empty()) add_label(col, sub, 22, CAPTION);
  // A price of 0 is still printed; only a negative one hides the line.
  if (price >= 0) {
    auto pr = UIKit::icon_text(coin, std::to_string(price), 24, BODY);
    pr->mouse_filter = Control::MouseFilter::IGNORE;
    col->add_child(std::move(pr));
  }
}

// One row: caption, value and, under it, what the tower standing there has now when that differs.
void add_row(Control* v, const std::string& caption_key, const std::string& value, const std::string& now = "") {
  auto* h = v->make_child<HBoxContainer>();
  h->set_name("Row");
  h->mouse_filter = Control::MouseFilter::IGNORE;
  h->separation = 10;
  Label* c = add_label(h, Language::get().tr(caption_key), 22, CAPTION);
  c->custom_minimum_size = {150, 0};
  c->size_flags_v = Control::SHRINK_CENTER;
  auto* col = h->make_child<VBoxContainer>();
  col->mouse_filter = Control::MouseFilter::IGNORE;
  col->separation = 0;
  // The 160 is the caption's minimum of 150 plus the separation of 10, so values wrap at 224.
  add_label(col, value, 24, BODY, CARD_W - 36 - 160);
  if (!now.empty())
    add_label(col, Language::get().trf("CARD_WAS", {now}), 20, {0.8f, 0.75f, 0.65f, 1.0f}, CARD_W - 36 - 160)
        ->set_name("Was");
}

// The rows a tower's figures print, caption key and value, in card order.
std::vector<std::pair<std::string, std::string>> rows_of(const TowerFigures& f) {
  Language& lang = Language::get();
  // Each caption key appears at most once, which tower_card needs to match the rows of two towers
  // by key.
  std::vector<std::pair<std::string, std::string>> r;
  // The attack type, not the damage, decides whether these two rows exist, so barracks print
  // neither.
  if (!f.dmg_type.empty()) {
    r.push_back(
        {"CARD_DAMAGE", lang.trf("CARD_DAMAGE_V", {fmt_range(f.dmg_min, f.dmg_max), lang.tr("DMG_" + f.dmg_type)})});
    r.push_back({"CARD_RATE", lang.trf("CARD_RATE_V", {fmt_num(f.cooldown)})});
  }
  if (f.range_px > 0.0 && f.family != "barracks") r.push_back({"CARD_RANGE", fmt_num(f.range_px)});
  if (f.splash_px > 0.0) r.push_back({"CARD_SPLASH", fmt_num(f.splash_px)});
  if (f.chain > 0) r.push_back({"CARD_CHAIN", lang.trf("CARD_CHAIN_V", {std::to_string(f.chain)})});
  const SoldierFigures& s = f.soldier;
  if (s.count > 0) {
    r.push_back({"CARD_SOLDIERS", std::to_string(s.count)});
    r.push_back({"CARD_HEALTH", fmt_num(s.hp)});
    r.push_back({"CARD_ARMOR", fmt_pct(s.armor) + "%"});
    r.push_back({"CARD_BLOW", lang.trf("CARD_BLOW_V", {fmt_range(s.dmg_min, s.dmg_max), fmt_num(s.cooldown)})});
  }
  if (f.rally_px > 0.0) r.push_back({"CARD_RALLY", fmt_num(f.rally_px)});
  return r;
}

}  // namespace

std::unique_ptr<Control> tower_card(const TowerFigures& f, std::shared_ptr<Texture2D> icon,
                                    std::shared_ptr<Texture2D> badge, std::shared_ptr<Texture2D> coin,
                                    const std::string& note, const TowerFigures* now) {
  Language& lang = Language::get();
  auto box = card_box();
  auto* v = box->make_child<VBoxContainer>();
  v->mouse_filter = Control::MouseFilter::IGNORE;
  v->separation = 6;
  add_header(v, DB::get().tower_name(f.id), "", f.price, std::move(icon), std::move(badge), std::move(coin));
  // Old values by caption key, as printed text. A row only the old tower has is not shown at all.
  std::map<std::string, std::string> was;
  if (now)
    for (auto& [key, value] : rows_of(*now)) was[key] = value;
  for (auto& [key, value] : rows_of(f)) {
    auto it = was.find(key);
    // The old value appears only when both towers have the row and the texts differ, so a change
    // too small for two decimals goes unmentioned.
    add_row(v, key, value, it != was.end() && it->second != value ? it->second : "");
  }
  // The type's own line where it has one, else its family's.
  std::string good = lang.tr("GOOD_" + f.id);
  // A key that comes back unchanged is taken to mean there is no such text.
  if (good == "GOOD_" + f.id) good = lang.tr("GOOD_" + f.family);
  Label* g = add_label(v, good, 22, BODY, CARD_W - 36);
  g->set_name("GoodAgainst");
  g->color = {0.75f, 0.95f, 0.6f, 1.0f};
  if (!note.empty()) add_label(v, note, 22, {1.0f, 0.6f, 0.6f, 1.0f}, CARD_W - 36)->set_name("Note");
  return box;
}

std::unique_ptr<Control> power_card(const PowerFigures& f, std::shared_ptr<Texture2D> icon,
                                    std::shared_ptr<Texture2D> badge, std::shared_ptr<Texture2D> coin) {
  Language& lang = Language::get();
  auto box = card_box();
  auto* v = box->make_child<VBoxContainer>();
  v->mouse_filter = Control::MouseFilter::IGNORE;
  v->separation = 6;
  const json& p = power_rec(f.tower, f.id);
  std::string lv = lang.trf("CARD_LEVEL", {std::to_string(f.level), std::to_string(f.max)});
  // The header gets no price because it belongs under the next level's text. The coin is copied,
  // not moved, since it is used again there.
  add_header(v, DB::get().name_of(p), lv, -1, std::move(icon), std::move(badge), coin);
  add_label(v, lang.tr("CARD_NOW"), 22, CAPTION);
  add_label(v, f.now.empty() ? lang.tr("CARD_UNLEARNED") : power_text(f.id, f.now), 24, BODY, CARD_W - 36)
      ->set_name("Now");
  // An empty list is how power_figures reports that there is no further level.
  if (!f.next.empty()) {
    add_label(v, lang.trf("CARD_NEXT", {std::to_string(f.level + 1)}), 22, CAPTION);
    add_label(v, power_text(f.id, f.next), 24, BODY, CARD_W - 36)->set_name("Next");
    if (f.price >= 0) {
      auto pr = UIKit::icon_text(coin, std::to_string(f.price), 24, BODY);
      pr->mouse_filter = Control::MouseFilter::IGNORE;
      v->add_child(std::move(pr));
    }
  } else {
    add_label(v, lang.tr("CARD_MAXED"), 22, HEAD);
  }
  return box;
}

glm::vec2 place_card(glm::vec2 card, const Rect2& opt, const Rect2& ring, glm::vec2 screen,
                     const std::vector<Rect2>& avoid, float margin) {
  const float gap = 12.0f;
  // The highest allowed corner is never below the lowest, which keeps the clamp valid when the
  // card is larger than the screen. For a width of 420 on a 1280 screen with margin 10, x runs
  // from 10 to 850.
  glm::vec2 lo(margin), hi = glm::max(screen - card - glm::vec2(margin), lo);
  auto hits = [&](glm::vec2 p, const Rect2& r) {
    // Strict comparisons: rectangles that only share an edge do not overlap.
    return p.x < r.x + r.w && r.x < p.x + card.x && p.y < r.y + r.h && r.y < p.y + card.y;
  };
  glm::vec2 oc(opt.x + opt.w * 0.5f, opt.y + opt.h * 0.5f);
  // Beside the whole ring first (it then covers no other option), then beside the option itself, at a few
  // heights; the best is clear of everything to avoid and near the option. It never covers the option.
  const float xs[] = {ring.x + ring.w + gap, ring.x - gap - card.x, opt.x + opt.w + gap, opt.x - gap - card.x,
                      oc.x - card.x * 0.5f};
  const float ys[] = {oc.y - card.y * 0.5f,
                      opt.y,
                      opt.y + opt.h - card.y,
                      ring.y,
                      ring.y + ring.h - card.y,
                      opt.y + opt.h + gap,
                      opt.y - gap - card.y,
                      lo.y,
                      hi.y};
  glm::vec2 best = lo;
  float best_score = 1e30f;
  for (float x : xs)
    for (float y : ys) {
      glm::vec2 p = glm::clamp(glm::vec2(x, y), lo, hi);
      // Tested after clamping, because the push back inside the screen can move a candidate onto
      // the option.
      if (hits(p, opt)) continue;
      // The lowest score wins, starting from the distance between centres. A spot 300 away that
      // covers one rectangle scores 2300 and loses to one 500 away pushed in from the side, at
      // 900. Only sideways pushes cost; vertical ones are free.
      float score = glm::length(p + card * 0.5f - oc);
      if (p.x != x) score += 400.0f;  // pushed by the screen's edge
      for (const Rect2& r : avoid)
        if (hits(p, r)) score += 2000.0f;
      // On a tie the earlier candidate stays, so the order of the two lists is also an order of
      // preference, starting right of the ring.
      if (score < best_score) best_score = score, best = p;
    }
  // An untouched score means every candidate covered the option.
  if (best_score < 1e30f) return best;
  // A screen too small for any of them: the corner farthest from the option.
  return {oc.x < screen.x * 0.5f ? hi.x : lo.x, oc.y < screen.y * 0.5f ? hi.y : lo.y};
}

}  // namespace pw
