// The upgrade shop with its six class columns and the upgrade detail.
#include <algorithm>
#include <cmath>

#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/ui_kit.h"
#include "engine/ui/font.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/ui/ui.h"
#include "game/ui/ui_fit.h"

namespace pw {

namespace {
const glm::vec4 OWNED_GREEN = UIKit::hex("#7be07b");

// A text in the current language from a record by language code, else English.
std::string localised(const json& rec) {
  if (rec.is_string()) return rec.get<std::string>();
  const std::string& code = Language::get().current();
  std::string t = jstr(rec, code.c_str());
  return t.empty() ? jstr(rec, "en") : t;
}

// Where an upgrade stands in its class: the class's items, its index among them (-1 when no class has it).
struct Tier {
  const json* items = nullptr;
  int index = -1;
};
Tier tier_of(const std::string& id) {
  for (const json& cls : jget(DB::get().meta, "classes")) {
    const json& items = jget(cls, "items");
    for (int i = 0; i < (int)items.size(); i++)
      if (jstr(items[i], "id") == id) return {&items, i};
  }
  return {};
}

// A control by name under `n` that is not on its way out (a rebuilt screen leaves the old one queued).
Control* live_control(Node* n, const std::string& name) {
  for (auto& c : n->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (c->name() == name)
      if (auto* ctl = dynamic_cast<Control*>(c.get())) return ctl;
    if (Control* f = live_control(c.get(), name)) return f;
  }
  return nullptr;
}

// A tile's name fitted to `room` pixels: the size shrinks by up to 15 % for its longest word, and a word that
// still does not fit is broken with a hyphen at the longest start that does.
std::string fit_words(const std::string& text, float& size, float room) {
  Font& f = Font::get();
  std::vector<std::string> words;
  std::string w;
  for (size_t k = 0; k <= text.size(); k++) {
    if (k == text.size() || text[k] == ' ') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += text[k];
    }
  }
  float longest = 0.0f;
  for (const std::string& x : words) longest = std::max(longest, f.measure(x, size));
  if (longest <= room || words.empty()) return text;
  size = std::max(std::floor(size * 0.85f), std::floor(size * room / longest));
  std::string out;
  for (std::string x : words) {
    while (f.measure(x, size) > room) {
      size_t cut = 0;
      // At least four letters on each side of the break.
      for (size_t k = 1; k + 4 <= x.size(); k++) {
        if (((unsigned char)x[k] & 0xc0) == 0x80) continue;  // inside a UTF-8 letter
        if (f.measure(x.substr(0, k) + "-", size) > room) break;
        cut = k;
      }
      if (cut < 4) break;
      out += (out.empty() || out.back() == '\n' ? "" : " ") + x.substr(0, cut) + "-\n";
      x = x.substr(cut);
    }
    out += (out.empty() || out.back() == '\n' ? "" : " ") + x;
  }
  return out;
}

// Runs with the shop: opens the effect card of the tile under the mouse and counts the undo offer down.
class ShopWatch : public Control {
 public:
  explicit ShopWatch(UI* ui) : Control("ShopWatch"), _ui(ui) {
    mouse_filter = MouseFilter::IGNORE;
    process_mode = ProcessMode::ALWAYS;
  }
  void process(double) override {
    if (!_ui || is_queued_for_deletion()) return;
    std::string over;
    for (Control* c = _ui->hovered(); c; c = c->parent_control())
      if (c->name().rfind("Up_", 0) == 0) {
        over = c->name().substr(3);
        break;
      }
    if (!over.empty() && over != _ui->_up_card_for)
      _ui->_up_card(over, false);
    else if (over.empty() && !_ui->_up_card_for.empty() && !_ui->_up_card_pinned)
      _ui->_up_card("");
    if (Button* b = _ui->_undo_b.get()) {
      double left = _ui->undo_left();
      if (left <= 0.0)
        b->queue_free();
      else
        b->text = Language::get().trf("UNDO_RESET", {std::to_string((int)std::ceil(left))});
    }
  }

 private:
  UI* _ui;
};
}  // namespace

void UI::show_upgrades() {
  _clear();
  screen = "upgrades";
  hud->visible = false;
  _dim(0.7f);
  glm::vec2 vp = _vp();
  Language& l = Language::get();
  Meta& meta = Meta::get();

  auto* head = panel->make_child<HBoxContainer>();
  head->set_name("ShopHead");
  head->separation = 20;
  head->position = {60, 24};
  head->size = {vp.x - 120, 100};
  auto home = _icon_button(
      _home, [this] { show_menu(); }, "blue", 92);
  home->set_name("Home");
  home->size_flags_v = Control::SHRINK_CENTER;
  head->add_child(std::move(home));
  auto title = UIKit::label(l.tr("UPGRADES"), 58, GOLD);
  title->display = true;
  title->align = Label::Align::CENTER;
  title->outline_size = 14;
  title->size_flags_h = Control::FILL | Control::EXPAND;
  head->add_child(std::move(title));
  auto free = UIKit::icon_text(_star, std::to_string(meta.free_stars()), 52, GOLD);
  free->set_name("FreeStars");
  free->size_flags_v = Control::SHRINK_CENTER;
  head->add_child(std::move(free));

  auto* cols = panel->make_child<HBoxContainer>();
  cols->set_name("Columns");
  cols->alignment = BoxContainer::Align::CENTER;
  cols->separation = 14;
  cols->position = {30, 140};
  cols->size = {vp.x - 60, vp.y - 300};
  float colw = std::min((vp.x - 60 - 14 * 5) / 6.0f, 290.0f);
  int bw = (int)colw;
  // A taller screen (4:3 and narrower) leaves room under the grid: bigger buttons and texts use it, which
  // keeps the names readable on a small window there.
  bool tall = vp.y >= 1260.0f;
  float item_font = tall ? 29.0f : 25.0f, item_h = tall ? 150.0f : 118.0f, head_font = tall ? 34.0f : 30.0f;

  for (const json& cls : jget(DB::get().meta, "classes")) {
    auto* col = cols->make_child<VBoxContainer>();
    col->set_name("Class_" + jstr(cls, "id"));
    col->separation = 10;
    col->custom_minimum_size = {colw, 0};
    col->size_flags_v = Control::SHRINK_CENTER;
    auto name = UIKit::label(DB::get().name_of(cls), head_font, GOLD);
    name->autowrap = true;
    name->align = Label::Align::CENTER;
    name->valign = Label::VAlign::BOTTOM;
    name->outline_size = 10;
    // Room for two lines in every column, so the rows of buttons line up whichever names wrap.
    name->custom_minimum_size = {colw, std::max(80.0f, std::ceil(2.0f * Font::get().line_height(head_font) + 10.0f))};
    col->add_child(std::move(name));
    bool first_in_class = true;
    std::string prev_id;
    for (const json& it : jget(cls, "items")) {
      std::string id = jstr(it, "id");
      bool owned = meta.has_up(id);
      std::string colour = owned ? "green" : meta.can_buy(id) ? "yellow" : "grey";
      auto b = UIKit::button(
          "", [this, id] { _up_detail(id); }, (float)bw, colour);
      b->set_name("Up_" + id);
      b->custom_minimum_size = {(float)bw, item_h};
      // The upgrade's own picture on the left, with a mark of its state on its corner: the colours alone
      // do not tell everyone which is which.
      float icon = std::min(60.0f, std::round(item_h * 0.5f)), ix = 9.0f, iy = std::round((item_h - icon) * 0.5f);
      if (!first_in_class) {
        // Joins the tile to the one before: the order of buying, gold once the one before is owned.
        bool walked = meta.has_up(prev_id);
        float h = iy * 2.0f + 10.0f;
        auto* rim = b->make_child<ColorRect>(glm::vec4(0.16f, 0.09f, 0.04f, 0.95f));
        rim->set_name("Link");
        rim->mouse_filter = Control::MouseFilter::IGNORE;
        rim->position = {ix + icon * 0.5f - 8.0f, -h + iy};
        rim->size = {16.0f, h};
        auto* core = rim->make_child<ColorRect>(walked ? GOLD : glm::vec4(0.72f, 0.68f, 0.6f, 1.0f));
        core->mouse_filter = Control::MouseFilter::IGNORE;
        core->position = {4.0f, -2.0f};
        core->size = {8.0f, h + 4.0f};
      }
      auto* pic = b->make_child<TextureRect>(_tex("up_" + id));
      pic->set_name("Icon");
      pic->position = {ix, iy};
      pic->size = {icon, icon};
      const char* mark = owned ? "up_mark_owned" : colour == "yellow" ? "up_mark_buy" : "up_mark_locked";
      auto* mk = b->make_child<TextureRect>(_tex(mark));
      mk->set_name(owned ? "MarkOwned" : colour == "yellow" ? "MarkBuy" : "MarkLocked");
      float ms = std::round(icon * 0.52f);
      mk->position = {ix + icon - ms * 0.62f, iy + icon - ms * 0.62f};
      mk->size = {ms, ms};
      first_in_class = false;
      prev_id = id;
      // The button draws one line; the name and price go into a wrapped label over it, right of the picture.
      float text_x = ix + icon + 4.0f;
      auto* txt = b->make_child<VBoxContainer>();
      txt->position = {text_x, 0.0f};
      txt->size = {(float)bw - text_x - 4.0f, item_h};
      txt->alignment = BoxContainer::Align::CENTER;
      txt->separation = 0;
      txt->mouse_filter = Control::MouseFilter::IGNORE;
      auto nl = UIKit::label(DB::get().name_of(it), item_font, glm::vec4(1.0f, 0.98f, 0.92f, 1.0f));
      nl->set_name("Text");
      nl->autowrap = true;
      nl->align = Label::Align::CENTER;
      nl->outline_size = 7;
      nl->outline_color = glm::vec4(glm::vec3(UIKit::darken(UIKit::button_fill(colour), 0.72f)), 0.95f);
      nl->custom_minimum_size = {(float)bw - text_x - 8.0f, 0};
      // A word longer than the room beside the picture would run over it: a little smaller, and if that is
      // not enough, broken with a hyphen as print does.
      nl->text = fit_words(nl->text, nl->font_size, (float)bw - text_x - 8.0f - nl->outline_size);
      nl->size_flags_h = Control::SHRINK_CENTER;
      txt->add_child(std::move(nl));
      auto* line = txt->make_child<HBoxContainer>();
      line->alignment = BoxContainer::Align::CENTER;
      line->separation = 6;
      line->mouse_filter = Control::MouseFilter::IGNORE;
      // Gold reads on grey but not on the yellow of an upgrade that can be bought: white there.
      auto pl = UIKit::label(owned ? l.tr("OWNED") : std::to_string(jint(it, "price")), item_font,
                             owned || colour == "yellow" ? glm::vec4(1.0f) : GOLD);
      pl->set_name("Price");
      pl->outline_size = 7;
      pl->outline_color = glm::vec4(0.1f, 0.06f, 0.03f, 0.95f);
      line->add_child(std::move(pl));
      if (!owned) {
        auto* ic = line->make_child<TextureRect>(_star);
        ic->custom_minimum_size = glm::vec2(std::round(item_font * 1.36f));
        ic->size_flags_v = Control::SHRINK_CENTER;
      }
      b->text.clear();
      col->add_child(std::move(b));
    }
  }

  auto* bottom = panel->make_child<HBoxContainer>();
  bottom->set_name("ShopBottom");
  bottom->alignment = BoxContainer::Align::CENTER;
  bottom->separation = 30;
  bottom->position = {0, vp.y - 128};
  bottom->size = {vp.x, 110};
  auto reset = UIKit::button(
      l.tr("RESET_UPS"),
      [this] {
        Meta& mt = Meta::get();
        const json& ups = jget(mt.m(), "ups");
        // Nothing owned: nothing to bring back.
        bool any = ups.is_array() && !ups.empty();
        std::string before = mt.m().contains("ups") ? mt.m()["ups"].dump() : std::string();
        mt.reset_ups();
        SceneTree* t = tree();
        _undo_ups = any ? before : std::string();
        _undo_until = any && t ? t->real_time() + UNDO_SECONDS : -1.0;
        show_upgrades();
      },
      380, "red");
  reset->set_name("Reset");
  reset->size_flags_v = Control::SHRINK_CENTER;
  bottom->add_child(std::move(reset));
  auto map = UIKit::button(
      l.tr("MAP"), [this] { show_map(); }, 380, "green");
  map->set_name("Map");
  map->size_flags_v = Control::SHRINK_CENTER;
  bottom->add_child(std::move(map));
  _undo_b = Ref<Button>();
  if (undo_left() > 0.0) {
    // Beside the row rather than in it, so "Reset" and "Map" stay where the player knows them.
    auto undo = UIKit::button(
        l.trf("UNDO_RESET", {std::to_string((int)std::ceil(undo_left()))}),
        [this] {
          undo_reset();
          show_upgrades();
        },
        300, "blue");
    undo->set_name("Undo");
    Button* ub = panel->add_child(std::move(undo));
    layout();
    Control* m = live_control(panel, "Map");
    glm::vec2 at = m ? glm::vec2(m->global_xf() * glm::vec3(0.0f, 0.0f, 1.0f)) -
                           glm::vec2(panel->global_xf() * glm::vec3(0.0f, 0.0f, 1.0f))
                     : glm::vec2(std::floor(vp.x * 0.5f) + 15.0f, vp.y - 118.0f);
    float h = m ? m->size.y : 90.0f;
    ub->position = {at.x + (m ? m->size.x : 380.0f) + 30.0f, at.y};
    ub->size = {300.0f, h};
    ub->custom_minimum_size = {300.0f, h};
    _undo_b = Ref<Button>(ub);
  }
  panel->add_child(std::make_unique<ShopWatch>(this));
  _up_card_for.clear();
  _up_card_pinned = false;
  _up_card_box = Ref<Control>();
  fit_button_texts(panel);
}

double UI::undo_left() const {
  if (_undo_ups.empty() || _undo_until < 0.0) return 0.0;
  SceneTree* t = tree();
  double now = t ? t->real_time() : 0.0;
  return std::max(0.0, _undo_until - now);
}

bool UI::undo_reset() {
  if (undo_left() <= 0.0) {
    _undo_ups.clear();
    return false;
  }
  json ups = json::parse(_undo_ups, nullptr, false);
  _undo_ups.clear();
  _undo_until = -1.0;
  if (ups.is_discarded()) return false;
  Meta& mt = Meta::get();
  mt.m()["ups"] = std::move(ups);
  Kit::get().save().mark_changed();
  mt.changed.emit();
  return true;
}

void UI::_up_card(const std::string& id, bool pinned) {
  if (Control* old = _up_card_box.get()) old->queue_free();
  _up_card_box = Ref<Control>();
  _up_card_for.clear();
  _up_card_pinned = false;
  Control* tile = id.empty() ? nullptr : live_control(panel, "Up_" + id);
  if (!tile) return;
  Meta& meta = Meta::get();
  const json& it = meta.up_item(id);
  Language& l = Language::get();
  _up_card_for = id;
  _up_card_pinned = pinned;

  auto* card = panel->make_child<PanelContainer>();
  card->set_name("UpCard");
  card->mouse_filter = Control::MouseFilter::IGNORE;
  card->style = _wood_box(0.97f);
  card->style->set_margins(24, 18, 24, 18);
  card->style->corner_radius = 18;
  auto* box = card->make_child<VBoxContainer>();
  box->separation = 8;
  box->mouse_filter = Control::MouseFilter::IGNORE;
  auto* top = box->make_child<HBoxContainer>();
  top->separation = 14;
  top->mouse_filter = Control::MouseFilter::IGNORE;
  auto* pic = top->make_child<TextureRect>(_tex("up_" + id));
  pic->custom_minimum_size = {72, 72};
  pic->size_flags_v = Control::SHRINK_CENTER;
  auto name = UIKit::label(DB::get().name_of(it), 36, GOLD);
  name->set_name("CardName");
  name->outline_size = 10;
  name->autowrap = true;
  name->custom_minimum_size = {360, 0};
  name->size_flags_v = Control::SHRINK_CENTER;
  top->add_child(std::move(name));
  Tier tier = tier_of(id);
  int tiers = tier.items ? (int)tier.items->size() : 0;
  auto t = UIKit::label(l.trf("UP_TIER", {std::to_string(tier.index + 1), std::to_string(tiers)}), 24,
                        glm::vec4(glm::vec3(CREAM), 0.8f));
  t->set_name("CardTier");
  t->outline_size = 4;
  box->add_child(std::move(t));
  auto desc = UIKit::label(localised(jget(it, "desc")), 30, CREAM);
  desc->set_name("CardDesc");
  desc->outline_size = 4;
  desc->autowrap = true;
  desc->custom_minimum_size = {446, 0};
  box->add_child(std::move(desc));
  // What stands between the player and this upgrade, in words as well as the tile's colour and mark.
  std::string state;
  glm::vec4 sc = CREAM;
  int price = jint(it, "price");
  if (meta.has_up(id)) {
    state = l.tr("OWNED"), sc = OWNED_GREEN;
  } else if (meta.can_buy(id)) {
    state = l.trf("UP_BUYABLE", {std::to_string(price)}), sc = UIKit::hex("#ffe27a");
  } else if (tier.index > 0 && !meta.has_up(jstr((*tier.items)[tier.index - 1], "id"))) {
    state = l.tr("NEED_PREV"), sc = UIKit::hex("#ff9b8a");
  } else {
    state = l.trf("UP_NEED_STARS", {std::to_string(std::max(1, price - meta.free_stars()))}),
    sc = UIKit::hex("#ff9b8a");
  }
  auto st = UIKit::label(state, 28, sc);
  st->set_name("CardState");
  st->outline_size = 8;
  box->add_child(std::move(st));

  // Beside its tile, never over it: to the right where it fits, else to the left; kept on the screen.
  layout();
  glm::vec2 vp = _vp();
  glm::vec2 sz = card->get_combined_minimum_size();
  card->size = sz;
  glm::vec2 at = glm::vec2(tile->global_xf() * glm::vec3(0.0f, 0.0f, 1.0f));
  glm::vec2 pan = glm::vec2(panel->global_xf() * glm::vec3(0.0f, 0.0f, 1.0f));
  at -= pan;
  const float gap = 12.0f, edge = 10.0f;
  float x = at.x + tile->size.x + gap;
  if (x + sz.x > vp.x - edge) x = at.x - gap - sz.x;
  x = std::clamp(x, edge, std::max(edge, vp.x - edge - sz.x));
  float y = std::clamp(at.y, edge, std::max(edge, vp.y - edge - sz.y));
  card->position = {std::round(x), std::round(y)};
  // No pop: a growing card would brush the tile it stands beside.
  _up_card_box = Ref<Control>(card);
}

void UI::_up_detail(const std::string& id) {
  Meta& meta = Meta::get();
  const json& it = meta.up_item(id);
  _clear();
  screen = "detail";
  _detail_shown = id;
  hud->visible = false;
  _dim(0.7f);
  VBoxContainer* box = _center_panel(820);
  Language& l = Language::get();

  auto name = UIKit::label(DB::get().name_of(it), 52, GOLD);
  name->align = Label::Align::CENTER;
  name->outline_size = 12;
  box->add_child(std::move(name));
  auto desc = UIKit::label(localised(jget(it, "desc")), 36, CREAM);
  desc->set_name("Desc");
  desc->autowrap = true;
  desc->align = Label::Align::CENTER;
  desc->custom_minimum_size = {740, 0};
  box->add_child(std::move(desc));

  if (meta.has_up(id)) {
    auto owned = UIKit::label(l.tr("OWNED"), 40, OWNED_GREEN);
    owned->set_name("Owned");
    owned->align = Label::Align::CENTER;
    owned->outline_size = 10;
    box->add_child(std::move(owned));
  } else {
    bool can = meta.can_buy(id);
    auto buy = UIKit::button(
        l.trf("BUY_STARS", {std::to_string(jint(it, "price"))}),
        [this, id] {
          if (Meta::get().buy(id)) {
            Kit::get().sound->play("levelup");
            _undo_ups.clear();  // the plan moved on: bringing the old one back would drop this purchase
          }
          show_upgrades();
        },
        740, "green");
    buy->set_name("Buy");
    buy->disabled = !can;
    buy->size_flags_h = Control::SHRINK_CENTER;
    box->add_child(std::move(buy));
    if (!can) {
      auto need = UIKit::label(l.tr("NEED_PREV"), 28, glm::vec4(1.0f, 1.0f, 1.0f, 0.7f));
      need->set_name("NeedPrev");
      need->align = Label::Align::CENTER;
      box->add_child(std::move(need));
    }
  }
  auto back = UIKit::button(
      l.tr("BACK"), [this] { show_upgrades(); }, 740, "blue");
  back->set_name("Back");
  back->size_flags_h = Control::SHRINK_CENTER;
  box->add_child(std::move(back));
  fit_button_texts(panel);
}

}  // namespace pw
