// The upgrade shop with its six class columns and the upgrade detail.
#include <algorithm>
#include <cmath>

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
    for (const json& it : jget(cls, "items")) {
      std::string id = jstr(it, "id");
      bool owned = meta.has_up(id);
      std::string colour = owned ? "green" : meta.can_buy(id) ? "yellow" : "grey";
      auto b = UIKit::button(
          "", [this, id] { _up_detail(id); }, (float)bw, colour);
      b->set_name("Up_" + id);
      b->custom_minimum_size = {(float)bw, item_h};
      // The button draws one line; the name and price go into a wrapped label over it.
      auto* txt = b->make_child<VBoxContainer>();
      txt->full_rect = true;
      txt->alignment = BoxContainer::Align::CENTER;
      txt->separation = 0;
      txt->mouse_filter = Control::MouseFilter::IGNORE;
      auto nl = UIKit::label(DB::get().name_of(it), item_font, glm::vec4(1.0f, 0.98f, 0.92f, 1.0f));
      nl->set_name("Text");
      nl->autowrap = true;
      nl->align = Label::Align::CENTER;
      nl->outline_size = 7;
      nl->outline_color = glm::vec4(glm::vec3(UIKit::darken(UIKit::button_fill(colour), 0.72f)), 0.95f);
      nl->custom_minimum_size = {(float)bw - 20, 0};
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
        Meta::get().reset_ups();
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
  fit_button_texts(panel);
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
          if (Meta::get().buy(id)) Kit::get().sound->play("levelup");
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
