// The encyclopedia screen, opened from the world map: a scrolled list of tiles on the left, the selected entry's
// card on the right.
#include "game/ui/ui_encyclopedia.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/core/files.h"
#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "engine/render/portrait.h"
#include "engine/ui/ui_layer.h"
#include "game/data/db.h"
#include "game/data/figures.h"
#include "game/data/meta.h"
#include "game/sim/progress.h"
#include "game/ui/enemy_card.h"
#include "game/ui/info_card.h"
#include "game/ui/ui.h"
#include "game/ui/ui_fit.h"
#include "game/view/looks.h"

namespace pw {

namespace {

// Tiles, the detail card and the battle's enemy pictures all ask for this one size. The cached
// lookup passes the size beside the key, so keep new requests on this constant if they are to
// share pictures.
constexpr int PORTRAIT_PX = 320;
// Multiplied into a picture, this near-black colour wipes out the detail while the picture's own
// transparency keeps the outline. The tile and the detail card both use it for locked entries.
const glm::vec4 SILHOUETTE(0.03f, 0.03f, 0.05f, 0.95f);
// BAR_W is a strip kept free at the right of the list. The layout, the bar's drawing, the press
// test and the column count all rely on it, so the content never lies under the bar.
constexpr float TILE_W = 176.0f, TILE_H = 250.0f, TILE_GAP = 16.0f, BAR_W = 22.0f;

std::string tr(const char* key) { return Language::get().tr(key); }
std::string trf(const char* key, const std::vector<std::string>& a) { return Language::get().trf(key, a); }

// Builds the text key of a family caption: "abc" becomes ENCY_FAM_ABC. The cast to unsigned char
// is needed because toupper is undefined for negative char values.
std::string family_key(const std::string& fam) {
  std::string k = "ENCY_FAM_";
  for (char c : fam) k += (char)std::toupper((unsigned char)c);
  return k;
}

// Each power: its name and the price of every level, then what it does at its highest level.
void power_lines(const std::string& tid, const json& powers, const Progress& pr, std::vector<std::string>& out) {
  // Anything but an object adds no lines, and ency_towers then leaves the caption empty as well.
  if (!powers.is_object()) return;
  for (auto it = powers.begin(); it != powers.end(); ++it) {
    const std::string& pid = it.key();
    // A power counts as having at least one level even if the data says 0, so the price list below
    // is never empty.
    int max = std::max(jint(it.value(), "max", 1), 1);
    std::string prices;
    for (int k = 0; k < max; k++) {
      // No-break spaces: the prices wrap as one piece.
      if (k) prices += "\u00a0/\u00a0";
      // The loop asks for the price at levels 0 to max - 1, so a power with three levels gives
      // three prices joined by slashes. A negative price is shown as 0.
      prices += std::to_string(std::max(power_figures(tid, pid, pr, {{pid, k}}).price, 0));
    }
    out.push_back(trf("ENCY_POWER_LINE", {DB::get().name_of(it.value()), std::to_string(max), prices}));
    std::string does = power_text(pid, power_values(tid, pid, max, pr));
    if (!does.empty()) out.push_back(trf("CARD_NEXT", {std::to_string(max)}) + ": " + does);
  }
}

}  // namespace

// Walks the whole tower table once for each family, so towers are grouped by family and keep the
// table's order inside a group. The screen relies on this grouping when it sets its captions.
std::vector<EncyEntry> ency_towers() {
  DB& db = DB::get();
  // The figures with the upgrades the player has bought, as the build ring's cards give them.
  Progress pr(Meta::get().m());
  std::vector<EncyEntry> out;
  std::vector<std::string> fams = tower_families();
  // A family the ring does not know still shows, after the known ones.
  for (auto it = db.towers.begin(); it != db.towers.end(); ++it) {
    std::string f = jstr(it.value(), "family");
    if (std::find(fams.begin(), fams.end(), f) == fams.end()) fams.push_back(f);
  }
  for (const std::string& fam : fams)
    for (auto it = db.towers.begin(); it != db.towers.end(); ++it) {
      const json& d = it.value();
      if (jstr(d, "family") != fam) continue;
      EncyEntry e;
      e.kind = "tower";
      e.id = it.key();
      e.family = fam;
      e.name = db.tower_name(e.id);
      e.subtitle = tr(family_key(fam).c_str());
      TowerFigures f = tower_figures(e.id, pr);
      e.lines.push_back(trf("ENCY_PRICE", {std::to_string(f.price)}));
      // An empty damage type means there is no attack to describe, so rate, blast and bounces are
      // nested here. The cooldown must be positive before the attack rate is asked for.
      if (!f.dmg_type.empty()) {
        e.lines.push_back(trf("ENCY_DAMAGE", {fmt_range(f.dmg_min, f.dmg_max), tr(("DMG_" + f.dmg_type).c_str())}));
        if (f.cooldown > 0.0) e.lines.push_back(trf("ENCY_RATE", {fmt_num(f.attacks_per_sec())}));
        if (f.splash_px > 0.0) e.lines.push_back(trf("ENCY_BLAST", {fmt_num(f.splash_px)}));
        if (f.chain > 0) e.lines.push_back(trf("ENCY_BOUNCES", {std::to_string(f.chain)}));
      }
      e.lines.push_back(trf("ENCY_RANGE", {fmt_num(f.range_px)}));
      if (const SoldierFigures& so = f.soldier; so.count > 0) {
        e.lines.push_back(trf("ENCY_SOLDIERS", {std::to_string(so.count), fmt_num(so.hp), fmt_pct(so.armor)}));
        e.lines.push_back(trf("ENCY_SOLDIER_HIT", {fmt_range(so.dmg_min, so.dmg_max)}));
      }
      if (f.rally_px > 0.0) e.lines.push_back(trf("ENCY_RALLY", {fmt_num(f.rally_px)}));
      // Two follow-up towers A and B read "A / B". Elements that are not strings are skipped, and
      // with none left the line is dropped.
      std::string next;
      for (const json& n : jget(d, "next"))
        if (n.is_string()) next += (next.empty() ? "" : " / ") + db.tower_name(n.get<std::string>());
      if (!next.empty()) e.lines.push_back(trf("ENCY_NEXT", {next}));
      power_lines(e.id, jget(d, "powers"), pr, e.extras);
      if (!e.extras.empty()) e.extras_caption = tr("ENCY_POWERS");
      // A tower without a figure here keeps an empty model. The portrait functions return null for
      // that, and its tile stays with the family icon.
      auto tm = Figures::TOWERS.find(e.id);
      if (tm != Figures::TOWERS.end()) {
        e.model = tm->second.model;
        e.height = tm->second.height;
      }
      out.push_back(std::move(e));
    }
  return out;
}

namespace {
// What the portrait of an enemy kind draws: its look's model, height, tint and idle pose.
EncyEntry enemy_look(const std::string& id, const json& d) {
  // Shared by the list and the battle's picture callback, so both build the same request key for
  // one enemy. It fills in no name and no figures, which lets ency_enemies use it for locked kinds
  // too.
  EncyEntry e;
  e.kind = "enemy";
  e.id = id;
  const Figures::Look& look = Figures::get_look(jstr(d, "look"));
  e.model = look.model;
  e.height = look.height;
  e.tint = look.tint;
  // A look without animations, or without an "idle" one, leaves the clip empty.
  if (look.anims)
    if (auto a = look.anims->find("idle"); a != look.anims->end()) e.clip = a->second;
  return e;
}

std::string armor_words(double a) {
  return tr(armor_grade_key(armor_grade(a))) + " (" + fmt_pct(std::clamp(a, 0.0, 1.0)) + "%)";
}
}  // namespace

std::vector<EncyEntry> ency_enemies(const std::set<std::string>& met) {
  DB& db = DB::get();
  // The figures at the player's difficulty, as the battle's cards give them.
  Progress pr(Meta::get().m());
  std::vector<EncyEntry> out;
  for (auto it = db.enemies.begin(); it != db.enemies.end(); ++it) {
    EncyEntry e = enemy_look(it.key(), it.value());
    // A locked entry stays in the result with just its id and look. The screen needs it for the
    // silhouette and for the total in the "met" caption, and puts its own texts where the name and
    // subtitle are empty.
    e.locked = !met.count(e.id);
    if (!e.locked) {
      EnemyFigures f = enemy_figures(e.id, pr);
      e.name = f.name;
      // Boss is tested before flying, so a flying boss is labelled as a boss.
      e.subtitle = f.boss ? tr("ENCY_BOSS") : f.flying ? tr("ENCY_FLYING") : tr("ENCY_GROUND");
      // Whole points, as the battle's card shows them.
      e.lines.push_back(trf("ENCY_HEALTH", {card_number(std::ceil(f.hp_max))}));
      e.lines.push_back(trf("ENCY_ARMOR", {armor_words(f.armor)}));
      e.lines.push_back(trf("ENCY_MAGIC_ARMOR", {armor_words(f.magic_armor)}));
      e.lines.push_back(trf("ENCY_SPEED", {tr(speed_word_key(f.speed)) + " (" + card_number(f.speed) + ")"}));
      e.lines.push_back(trf("ENCY_LIVES", {std::to_string(f.lives)}));
      e.lines.push_back(trf("ENCY_GOLD", {std::to_string(f.gold)}));
      e.extras = ability_lines(f);
      if (!e.extras.empty()) e.extras_caption = tr("ENCY_ABILITIES");
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::set<std::string> ency_met_enemies() { return Progress::met_in(Meta::get().m()); }

namespace {
// The key joins the model, height, tint and clip, which tell one picture from another. A new entry
// field that changes the drawing must join the key too, or two entries that look different would
// share one cached picture.
Portraits::Request ency_request(const EncyEntry& e, int size) {
  Portraits::Request r;
  char tint[64];
  // Tints are told apart to three decimals: 0.5001 and 0.5004 both become 0.500 and give the same
  // key.
  std::snprintf(tint, sizeof tint, "%.3f,%.3f,%.3f", e.tint.r, e.tint.g, e.tint.b);
  r.key = e.model + "|" + fmt_num(e.height) + "|" + tint + "|" + e.clip;
  r.file = files::resolve(Figures::path_of(e.model));
  r.size = size;
  r.clip = e.clip;
  r.yaw = e.kind == "tower" ? 0.6f : 0.45f;
  // The maker takes copies because it may run after the entry is gone; capturing e by reference
  // could leave it dangling.
  std::string model = e.model;
  double h = e.height;
  Color c = e.tint;
  r.make = [model, h, c] { return Looks::make(model, h, c); };
  return r;
}
}  // namespace

// Null means that no picture can be had, and EncyScreen::process then settles the tile with its
// icon and does not ask again.
std::shared_ptr<Texture2D> ency_portrait(const EncyEntry& e, int size) {
  if (e.model.empty() || !Portraits::available()) return nullptr;
  return Portraits::get().get(ency_request(e, size));
}

// Builds the whole request just for its key, so this lookup and ency_portrait cannot drift apart
// when the key changes.
std::shared_ptr<Texture2D> ency_cached_portrait(const EncyEntry& e, int size) {
  if (e.model.empty()) return nullptr;
  return Portraits::get().cached(ency_request(e, size).key, size);
}

void ency_attach_portraits() {
  // The battle's enemy cards and wave preview take the same pictures. A missing one is drawn at most every
  // quarter second, so a wave of new kinds costs no more than one drawing in a frame.
  set_enemy_portraits([](const std::string& id) -> std::shared_ptr<Texture2D> {
    // Headless runs show no pictures.
    if (!Portraits::available()) return nullptr;
    const json& d = jget(DB::get().enemies, id.c_str());
    if (!d.is_object()) return nullptr;
    Portraits::Request r = ency_request(enemy_look(id, d), PORTRAIT_PX);
    // The first try has drawing switched off. A picture that is already there comes back at once
    // and does not use up the quarter-second allowance.
    r.draw = false;
    if (auto t = Portraits::get().get(r)) return t;
    // Being static, the time is shared by all enemy kinds, so the limit holds for them together.
    // If missing kinds are asked for at 0, 100 and 300 ms, the first and third may draw and the
    // second gets null.
    static auto last = std::chrono::steady_clock::time_point{};
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(250)) return nullptr;
    last = now;
    r.draw = true;
    return Portraits::get().get(r);
  });
}

// --- tile ---

void EncyTile::_draw(Canvas2D& c, const glm::vec4& mod) {
  // A locked tile is lighter, so the dark shape on it reads.
  glm::vec4 fill = entry.locked ? glm::vec4(0.36f, 0.37f, 0.42f, 0.9f) : glm::vec4(0.20f, 0.13f, 0.08f, 0.85f);
  if (_hover) fill = UIKit::lighten(fill, 0.08f);
  glm::vec4 border = selected ? UI::GOLD : glm::vec4(0.86f, 0.66f, 0.36f, 0.55f);
  c.rounded_rect({0, 0, size.x, size.y}, fill * mod, 16, selected ? 5.0f : 2.0f, border * mod);
  // The frame is drawn before this test, so a tile without a texture still shows its box and its
  // selection border.
  if (!tex) return;
  float side = size.x - 16.0f;
  Rect2 at{8, 8, side, side};
  // The fallback icon takes half the tile's width. On a tile 176 wide the portrait would be 160
  // square, while the icon is 88 square and starts at 44, 48.
  if (!portrait) at = {size.x * 0.25f, 8 + side * 0.25f, size.x * 0.5f, size.x * 0.5f};
  // A locked enemy is its own shape drawn dark.
  glm::vec4 tint = entry.locked ? SILHOUETTE : glm::vec4(1.0f);
  c.image(tex, at, {0, 0, 1, 1}, tint * mod);
}

// A tile handles the events that land on it, so it has to pass the wheel and drags on to the list
// around it. Whether a press was a click or a drag is decided at release.
bool EncyTile::_gui_input(const InputEvent& ev, glm::vec2 local) {
  (void)local;
  using T = InputEvent::Type;
  EncyScroll* sc = nullptr;
  // The tile sits in a row inside the content column, so the list is a few parents up. Outside a
  // list sc stays null and the tile still works as a plain button.
  for (Control* p = parent_control(); p && !sc; p = p->parent_control()) sc = dynamic_cast<EncyScroll*>(p);
  glm::vec2 at = UI::_to_logical(ev.pos);
  switch (ev.type) {
    case T::WHEEL:
      if (sc) sc->scroll_by(ev.button == 4 ? -120.0f : 120.0f);
      return true;
    case T::MOUSE_DOWN:
      // The scissor limits drawing only, so a tile scrolled partly out of the list still has its
      // rectangle there. A press on that hidden part, or with another button, is swallowed without
      // starting anything.
      if (ev.button != 1 || (sc && !sc->shows(at))) return true;
      _down = true;
      _down_at = at;
      _down_scroll = sc ? sc->scroll : 0.0f;
      return true;
    case T::MOUSE_MOVE:
    case T::TOUCH_MOVE:
      // Measured from where the press began, so clamping on the way adds no drift. A press at y
      // 400 with scroll 100, moved to y 340, gives scroll 160.
      if (_down && sc) sc->scroll = std::clamp(_down_scroll - (at.y - _down_at.y), 0.0f, sc->max_scroll());
      return true;
    case T::MOUSE_UP: {
      // The flag is cleared before on_press runs, so the press is over whatever the callback does.
      // The distance test compares the release point with the press point, not the path between
      // them.
      bool was = _down;
      _down = false;
      // A drag scrolled the list; only a press that stayed put selects.
      if (was && glm::length(at - _down_at) < 14.0f && (!sc || sc->shows(at)) && on_press) on_press();
      return true;
    }
    default:
      return false;
  }
}

// --- scrolled list ---

namespace {
// Closes the list's clip after its content and draws the bar over it.
class EncyClipEnd : public Control {
 public:
  // It is stretched over the whole list, so it must ignore the mouse or it would stand in front of
  // the tiles.
  EncyClipEnd() : Control("ClipEnd") { mouse_filter = MouseFilter::IGNORE; }
  void _draw(Canvas2D& c, const glm::vec4& mod) override {
    // Ends the scissor that EncyScroll::_draw pushed. It has to come before the early return
    // below, since a list that needs no bar has pushed its scissor all the same.
    c.pop_scissor();
    auto* sc = dynamic_cast<EncyScroll*>(parent_control());
    if (!sc || sc->max_scroll() <= 0.0f || !sc->content) return;
    float h = sc->size.y - 16.0f, total = sc->content->size.y;
    // The bar's length is the visible share of the content, but at least 60 so that it can be
    // seen. With a list 600 high and content of 2000 the track is 584 and the bar about 175.
    float bar = std::max(60.0f, h * sc->size.y / std::max(total, 1.0f));
    // The bar travels over the track less its own length, so it touches the bottom exactly at full
    // scroll. The return above guarantees that max_scroll() is not zero here.
    float y = 8.0f + (h - bar) * (sc->scroll / sc->max_scroll());
    float x = sc->size.x - BAR_W + 4.0f;
    c.rounded_rect({x, 8.0f, BAR_W - 10.0f, h}, glm::vec4(0, 0, 0, 0.35f) * mod, 6);
    c.rounded_rect({x, y, BAR_W - 10.0f, bar}, glm::vec4(0.86f, 0.66f, 0.36f, 0.95f) * mod, 6);
  }
};
}  // namespace

EncyScroll::EncyScroll() : Control("EncyList") { mouse_filter = MouseFilter::STOP; }

// Content that fits gives 0, never a negative value, so the clamps from 0 to this limit keep their
// bounds in order. The height is the one set by the last _layout.
float EncyScroll::max_scroll() const {
  if (!content) return 0.0f;
  return std::max(0.0f, content->size.y - size.y);
}

void EncyScroll::scroll_by(float dy) { scroll = std::clamp(scroll + dy, 0.0f, max_scroll()); }

void EncyScroll::reveal(const Control* c) {
  float top = 0.0f;
  // Adds up positions until the content is reached but leaves out the content's own, which already
  // holds the negative scroll and would count it a second time.
  for (const Control* p = c; p && p != content; p = p->parent_control()) top += p->position.y;
  float bottom = top + c->size.y;
  if (top < scroll) scroll = std::max(0.0f, top - 12.0f);
  // A tile from 700 to 950 in a window 600 high at scroll 0 gives 950 - 600 + 12 = 362, which
  // shows it whole with a small margin.
  if (bottom > scroll + size.y) scroll = std::min(max_scroll(), bottom - size.y + 12.0f);
}

void EncyScroll::_layout() {
  if (!content) return;
  // The order matters: max_scroll() reads the content's height, so the size is set before the
  // scroll is clamped, and the position follows last. Input handlers merely change scroll; the
  // content moves here.
  glm::vec2 m = content->get_combined_minimum_size();
  content->size = {size.x - BAR_W, std::max(m.y, 0.0f)};
  scroll = std::clamp(scroll, 0.0f, max_scroll());
  content->position = {0.0f, -std::floor(scroll)};
  for (auto& ch : children())
    if (auto* e = dynamic_cast<EncyClipEnd*>(ch.get())) e->size = size;
}

// Opens the clip before the children are drawn. EncyClipEnd must close it, so a list built without
// that child would leave the scissor on the stack.
void EncyScroll::_draw(Canvas2D& c, const glm::vec4& mod) {
  (void)mod;
  c.push_scissor({0, 0, size.x, size.y});
}

bool EncyScroll::_gui_input(const InputEvent& ev, glm::vec2 local) {
  using T = InputEvent::Type;
  glm::vec2 at = UI::_to_logical(ev.pos);
  switch (ev.type) {
    case T::WHEEL:
      scroll_by(ev.button == 4 ? -120.0f : 120.0f);
      return true;
    case T::MOUSE_DOWN:
      _dragging = true;
      _drag_y = at.y;
      _drag_scroll = scroll;
      // A press on the bar puts the list there.
      if (local.x >= size.x - BAR_W && max_scroll() > 0.0f) {
        // Puts the pressed point of the content in the middle of the window. With a list 600 high
        // and content of 2000, a press at 300 gives 0.5 * 2000 - 300 = 700, half of the 1400 that
        // can be scrolled.
        scroll = std::clamp((local.y / std::max(size.y, 1.0f)) * (max_scroll() + size.y) - size.y * 0.5f, 0.0f,
                            max_scroll());
        // A move that follows must count from the new place, or the list would jump back to where
        // it was before the press.
        _drag_scroll = scroll;
      }
      return true;
    case T::MOUSE_MOVE:
    case T::TOUCH_MOVE:
      if (_dragging) scroll = std::clamp(_drag_scroll - (at.y - _drag_y), 0.0f, max_scroll());
      return true;
    case T::MOUSE_UP:
      _dragging = false;
      return true;
    default:
      return false;
  }
}

bool EncyScroll::shows(glm::vec2 p) const {
  glm::vec2 l = to_local(p);
  return l.x >= 0 && l.y >= 0 && l.x < size.x && l.y < size.y;
}

// --- screen ---

void EncyScreen::process(double) {
  // The flag waits for this call because select() first runs while the screen is being built and
  // the tiles have no positions yet. It is cleared first, as a select() further down may set it
  // again for the next pass.
  if (_reveal && list) {
    _reveal = false;
    for (EncyTile* t : tiles)
      if (t->selected) list->reveal(t);
  }
  // Portraits a few at a time: the screen stays responsive while the models load.
  auto t0 = std::chrono::steady_clock::now();
  for (EncyTile* t : tiles) {
    if (t->portrait) continue;
    if (auto tex = ency_portrait(t->entry, PORTRAIT_PX)) {
      t->tex = tex;
      t->portrait = true;
      // The card holds the texture it was built with, so it is built again when the shown entry's
      // real picture arrives.
      if (t->entry.id == selected) select(selected);
    } else {
      t->portrait = true;  // nothing can draw it: the icon stays
    }
    // The time is checked after the work, so each pass settles at least one missing tile however
    // slow it is. At 10 ms a picture, three are done before the 25 ms are exceeded.
    if (std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(25)) break;
  }
}

// Has no time limit, unlike process(). The card is rebuilt once at the end and not after each
// picture.
void EncyScreen::finish_portraits() {
  for (EncyTile* t : tiles)
    if (!t->portrait) {
      if (auto tex = ency_portrait(t->entry, PORTRAIT_PX)) t->tex = tex;
      t->portrait = true;
    }
  select(selected);
}

bool EncyScreen::key(int key) {
  constexpr int RIGHT = 0x4000004F, LEFT = 0x40000050, DOWN = 0x40000051, UP = 0x40000052;
  if (key != RIGHT && key != LEFT && key != DOWN && key != UP) return false;
  EncyTile* cur = nullptr;
  for (EncyTile* t : tiles)
    if (t->selected) cur = t;
  // With nothing selected the key is left unhandled. Once there is a selection an arrow counts as
  // handled, even at the edge where no tile lies further on.
  if (!cur) return false;
  // Tiles sit in different rows and family groups, so only their global centres can be compared.
  auto centre = [](const EncyTile* t) { return t->global_position() + t->size * 0.5f; };
  glm::vec2 c = centre(cur);
  EncyTile* best = nullptr;
  float best_d = 1e30f;
  // The nearest tile on that side: along the row for left and right, the nearest column in the next row else.
  for (EncyTile* t : tiles) {
    glm::vec2 d = centre(t) - c;
    bool row = std::abs(d.y) < 10.0f;
    float cost = -1.0f;
    if (key == RIGHT && row && d.x > 10.0f) cost = d.x;
    if (key == LEFT && row && d.x < -10.0f) cost = -d.x;
    // The factor 1000 makes the row decide before the column. A tile 262 down and 192 aside costs
    // 262192, still less than one straight below at 524, which costs 524000.
    if (key == DOWN && d.y > 10.0f) cost = d.y * 1000.0f + std::abs(d.x);
    if (key == UP && d.y < -10.0f) cost = -d.y * 1000.0f + std::abs(d.x);
    if (cost >= 0.0f && cost < best_d) best_d = cost, best = t;
  }
  if (best) select(best->entry.id);
  return true;
}

// Moves the mark to the tile and rebuilds the card. It is also called with the id already
// selected, to refresh the card after a portrait has come in.
void EncyScreen::select(const std::string& id) {
  EncyTile* tile = nullptr;
  for (EncyTile* t : tiles)
    if (t->entry.id == id) tile = t;
  // An id the list does not hold keeps the selection as it was.
  if (!tile) return;
  selected = id;
  for (EncyTile* t : tiles) t->selected = t == tile;
  if (!detail) return;
  _reveal = true;
  const EncyEntry& e = tile->entry;
  float w = detail->custom_minimum_size.x;
  // A long card gives up picture first, then text size, before it would leave its panel.
  const float full = std::min(DETAIL_PX * 1.0f, w);
  // If the card is 80 too high at full text size, a 320 picture shrinks to 240. The picture stops
  // at 100; if that is not enough, the next smaller text size starts again with the full picture.
  // A card still too long at 0.8 stays as it is.
  for (float k : {1.0f, 0.9f, 0.8f}) {
    _build_detail(e, tile->tex, full, k);
    float over = detail->get_combined_minimum_size().y - detail_room;
    if (over <= 0.0f) break;
    _build_detail(e, tile->tex, std::max(100.0f, full - over), k);
    if (detail->get_combined_minimum_size().y <= detail_room) break;
  }
}

// Empties the card and builds it anew, up to six times in one select(), which measures the result
// each time. Text and outline sizes are scaled by k, while the picture takes its side as given.
void EncyScreen::_build_detail(const EncyEntry& e, const std::shared_ptr<Texture2D>& tex, float side, float k) {
  while (detail->child_count() > 0) detail->remove_child(detail->children().back().get());
  float w = detail->custom_minimum_size.x;
  auto* pic = detail->make_child<TextureRect>(tex);
  pic->set_name("EncyPicture");
  pic->custom_minimum_size = {side, side};
  pic->size_flags_h = Control::SHRINK_CENTER;
  if (e.locked) pic->modulate = SILHOUETTE;

  auto name = UIKit::label(e.locked ? tr("ENCY_LOCKED") : e.name, 48 * k, UI::GOLD);
  name->set_name("EncyName");
  name->display = true;
  name->align = Label::Align::CENTER;
  name->outline_size = 12 * k;
  name->autowrap = true;
  name->custom_minimum_size = {w, 0};
  detail->add_child(std::move(name));

  auto sub = UIKit::label(e.locked ? tr("ENCY_LOCKED_HINT") : e.subtitle, 28 * k, UI::SKY);
  sub->align = Label::Align::CENTER;
  sub->autowrap = true;
  sub->custom_minimum_size = {w, 0};
  detail->add_child(std::move(sub));

  // The fixed width with wrapping makes a long line grow downwards, and that height is what
  // select() measures against the room.
  auto add_lines = [&](const std::vector<std::string>& lines, float size, const glm::vec4& col, const char* tag) {
    for (const std::string& s : lines) {
      auto l = UIKit::label(s, size * k, col);
      l->set_name(tag);
      l->autowrap = true;
      l->custom_minimum_size = {w, 0};
      detail->add_child(std::move(l));
    }
  };
  add_lines(e.lines, 29, UI::CREAM, "EncyLine");
  if (!e.extras_caption.empty()) {
    auto cap = UIKit::label(e.extras_caption, 31 * k, UI::GOLD);
    cap->outline_size = 8 * k;
    detail->add_child(std::move(cap));
    add_lines(e.extras, 26, UI::CREAM, "EncyExtra");
  }
}

// Builds the whole screen afresh, and the tab buttons call it again to switch. The tiles, the
// detail box and its room must all exist before select() fills the card at the end.
void UI::show_encyclopedia(const std::string& tab) {
  _clear();
  screen = "encyclopedia";
  // Any name other than "enemies" opens the towers.
  _ency_tab = tab == "enemies" ? "enemies" : "towers";
  hud->visible = false;
  _dim(0.7f);
  glm::vec2 vp = _vp();
  Language& l = Language::get();

  auto* scr = panel->make_child<EncyScreen>();
  scr->ui = this;
  scr->tab = _ency_tab;
  _ency = Ref<Control>(scr);

  auto* top = scr->make_child<HBoxContainer>();
  top->set_name("EncyTop");
  top->separation = 20;
  top->position = {60, 24};
  top->size = {vp.x - 120, 96};
  auto back = UIKit::button(
      l.tr("BACK"), [this] { show_map(); }, 240, "blue");
  back->set_name("EncyBack");
  back->size_flags_v = Control::SHRINK_CENTER;
  top->add_child(std::move(back));
  auto head = UIKit::label(l.tr("ENCY_TITLE"), 56, GOLD);
  head->display = true;
  head->align = Label::Align::CENTER;
  head->outline_size = 14;
  head->size_flags_h = Control::FILL | Control::EXPAND;
  top->add_child(std::move(head));
  for (const char* t : {"towers", "enemies"}) {
    std::string id = t;
    auto b = UIKit::button(
        l.tr(id == "towers" ? "ENCY_TOWERS" : "ENCY_ENEMIES"), [this, id] { show_encyclopedia(id); }, 250,
        id == _ency_tab ? "green" : "blue");
    b->set_name("EncyTab_" + id);
    b->size_flags_v = Control::SHRINK_CENTER;
    top->add_child(std::move(b));
  }

  // The list takes what the card leaves; the card keeps a readable width.
  float body_y = 140.0f, body_h = vp.y - body_y - 36.0f;
  // At 1920 wide, 39 percent is 748.8, cut to 740, which leaves 1030 for the list. At 1280 the
  // card is held at 560.
  float card_w = std::clamp(vp.x * 0.39f, 560.0f, 740.0f);
  float list_w = vp.x - 60.0f - 30.0f - card_w - 60.0f;

  auto* frame = scr->make_child<PanelContainer>();
  frame->set_name("EncyListFrame");
  frame->style = _wood_box(0.9f);
  frame->position = {60, body_y};
  frame->size = {list_w, body_h};
  frame->mouse_filter = Control::MouseFilter::IGNORE;
  auto* list = scr->make_child<EncyScroll>();
  float pad = 26.0f;
  list->position = {60 + pad, body_y + pad};
  list->size = {list_w - 2 * pad, body_h - 2 * pad};
  scr->list = list;
  auto* content = list->make_child<VBoxContainer>();
  content->set_name("EncyContent");
  content->separation = 12;
  list->content = content;
  list->make_child<EncyClipEnd>();

  // A row of n tiles has n - 1 gaps, so one gap is added before dividing. A list 978 wide gives
  // (978 - 22 + 16) / 192, or 5 columns. At least one is needed for the modulo below.
  int cols = std::max(1, (int)((list->size.x - BAR_W + TILE_GAP) / (TILE_W + TILE_GAP)));
  // When _ency_met is set, it takes the place of the progress record in deciding which enemies are
  // locked.
  std::vector<EncyEntry> entries =
      _ency_tab == "towers" ? ency_towers() : ency_enemies(_ency_met ? *_ency_met : ency_met_enemies());
  auto add_tiles = [&](const std::vector<const EncyEntry*>& group) {
    HBoxContainer* row = nullptr;
    for (size_t i = 0; i < group.size(); i++) {
      if (i % (size_t)cols == 0) {
        row = content->make_child<HBoxContainer>();
        row->separation = TILE_GAP;
        row->alignment = BoxContainer::Align::CENTER;
      }
      const EncyEntry& e = *group[i];
      auto* t = row->make_child<EncyTile>();
      t->set_name("Ency_" + e.id);
      t->entry = e;
      t->custom_minimum_size = {TILE_W, TILE_H};
      // The callback outlives this function and its entries, so it keeps its own copy of the id.
      // The screen pointer holds because the tile is a descendant of that screen.
      std::string id = e.id;
      EncyScreen* s = scr;
      t->on_press = [s, id] { s->select(id); };
      auto nm = UIKit::label(e.locked ? "?" : e.name, 22, e.locked ? glm::vec4(0.7f, 0.7f, 0.75f, 1.0f) : CREAM);
      nm->align = Label::Align::CENTER;
      nm->valign = Label::VAlign::CENTER;
      nm->autowrap = true;
      nm->outline_size = 6;
      nm->position = {6, TILE_W - 6};
      nm->size = {TILE_W - 12, TILE_H - TILE_W};
      nm->custom_minimum_size = {TILE_W - 12, 0};
      t->add_child(std::move(nm));
      scr->tiles.push_back(t);
    }
    // The last row of a grid keeps its columns.
    for (size_t i = group.size(); row && group.size() > (size_t)cols && i % (size_t)cols != 0; i++) {
      // With 5 columns, 7 tiles leave three empty places, at 7, 8 and 9. A group that fits in one
      // row gets no fillers and is simply centred.
      auto* gap = row->make_child<Control>();
      gap->mouse_filter = Control::MouseFilter::IGNORE;
      gap->custom_minimum_size = {TILE_W, TILE_H};
    }
  };
  if (_ency_tab == "towers") {
    // Taken from the entries, so the captions follow their order and a family without towers gets
    // none.
    std::vector<std::string> fams;
    for (const EncyEntry& e : entries)
      if (std::find(fams.begin(), fams.end(), e.family) == fams.end()) fams.push_back(e.family);
    for (const std::string& f : fams) {
      auto cap = UIKit::label(tr(family_key(f).c_str()), 34, GOLD);
      cap->outline_size = 10;
      content->add_child(std::move(cap));
      std::vector<const EncyEntry*> g;
      for (const EncyEntry& e : entries)
        if (e.family == f) g.push_back(&e);
      add_tiles(g);
    }
  } else {
    std::vector<const EncyEntry*> g;
    int met = 0;
    for (const EncyEntry& e : entries) g.push_back(&e), met += !e.locked;
    auto cap = UIKit::label(trf("ENCY_MET", {std::to_string(met), std::to_string(entries.size())}), 34, GOLD);
    cap->set_name("EncyMet");
    cap->align = Label::Align::CENTER;
    cap->outline_size = 10;
    content->add_child(std::move(cap));
    add_tiles(g);
  }
  // Pictures already drawn this session show at once; the icon stands in for the others until they are.
  for (EncyTile* t : scr->tiles) {
    t->tex = ency_cached_portrait(t->entry, PORTRAIT_PX);
    // A false value here is what makes process() pick the tile up and try to draw its portrait.
    t->portrait = t->tex != nullptr;
    if (!t->tex) t->tex = t->entry.kind == "tower" ? _tex("ic_" + t->entry.family) : _tex("ic_skull");
  }

  auto* card = scr->make_child<PanelContainer>();
  card->set_name("EncyCard");
  card->style = _wood_box(0.94f);
  card->position = {vp.x - 60.0f - card_w, body_y};
  card->size = {card_w, body_h};
  card->custom_minimum_size = {card_w, body_h};
  auto* det = card->make_child<VBoxContainer>();
  det->set_name("EncyDetail");
  det->separation = 10;
  det->custom_minimum_size = {card_w - 68.0f, 0};
  scr->detail = det;
  // Must be set before select(), which shrinks the card to this height. The default is so large
  // that any card would pass as fitting.
  scr->detail_room = body_h - card->style->margin.y - card->style->margin.w;

  // With no tiles select() finds no match and the card stays empty.
  std::string first = scr->tiles.empty() ? "" : scr->tiles.front()->entry.id;
  scr->select(first);
  UIKit::pop_in(scr);
  fit_button_texts(panel);
}

}  // namespace pw
