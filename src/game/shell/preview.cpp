#include "game/shell/preview.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/language.h"
#include "engine/platform/viewport.h"
#include "engine/render/canvas2d.h"
#include "engine/scene/camera3d.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/tower.h"
#include "game/ui/ui.h"
#include "game/ui/ui_encyclopedia.h"
#include "game/ui/ui_settings.h"
#include "game/view/battle_view.h"

namespace pw {

namespace {
bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// A timer that runs during a pause and follows the time scale.
void after(Node* n, double secs, std::function<void()> f) {
  SceneTree* t = n->tree() ? n->tree() : SceneTree::current();
  if (!t) {
    f();
    return;
  }
  t->create_timer(secs, std::move(f), true, false);
}
}  // namespace

const std::vector<std::string>& Preview::SCREENS() {
  static const std::vector<std::string> s = {
      "menu",       "map",        "level",        "upgrades",  "detail",       "settings",     "towers",
      "hud",        "ring",       "info",         "toast",     "advert",       "pause",        "win",
      "lose",       "sound",      "display",      "controls",  "credits",      "quit-confirm", "card-tower",
      "card-power", "card-enemy", "wave-preview", "spell-aim", "meteor-aim", "encyclopedia", "shop-detail"};
  return s;
}

Preview::Preview() : Node("Preview") { process_mode = ProcessMode::ALWAYS; }

Preview::~Preview() {
  *_alive = false;
  if (_draw_conn >= 0) ui_draw_signal().disconnect(_draw_conn);
}

Preview* Preview::start(Main& m) {
  std::string path;
  std::vector<std::string> screens;
  bool shot = false;
  for (const std::string& a : m.args()) {
    if (starts_with(a, "--menushot=")) {
      path = a.substr(11);
      shot = true;
    } else if (starts_with(a, "--screen=")) {
      screens.push_back(a.substr(9));
    }
  }
  if (!shot) return nullptr;
  if (path.empty()) {
    std::cerr << "pathwarden: --menushot= needs a file path; no preview\n";
    return nullptr;
  }
  auto p = std::make_unique<Preview>();
  p->path = path;
  p->screens = screens;
  p->_main = &m;
  Preview* raw = m.add_child(std::move(p));
  raw->_stage(0);
  return raw;
}

void Preview::_stage(size_t i) {
  if (i < screens.size()) {
    std::shared_ptr<bool> alive = _alive;
    _dev_screen(*_main, screens[i], [this, alive, i] {
      if (*alive) _stage(i + 1);
    });
    return;
  }
  phase = "waiting";
  std::shared_ptr<bool> alive = _alive;
  after(this, WAIT, [this, alive] {
    if (!*alive) return;
    phase = "drawing";
    _drawn = false;
    _draw_conn = ui_draw_signal().connect([this](Canvas2D&) { _drawn = true; });
  });
}

void Preview::process(double) {
  if (phase != "drawing") return;
  Viewport& vp = Viewport::main();
  if (!vp.save_screenshot || !vp.has_window) {
    std::cerr << "pathwarden: --menushot needs a window (no picture without a drawn frame); nothing saved\n";
    phase = "done";
    vp.exit_code = 1;
    vp.quit_requested = true;
    return;
  }
  // The frame that set the flag has been drawn in full by the time the next step runs.
  if (!_drawn) return;
  ui_draw_signal().disconnect(_draw_conn);
  _draw_conn = -1;
  phase = "done";
  if (!vp.save_screenshot(path, false, 0.9f)) vp.exit_code = 1;
  vp.quit_requested = true;
}

void Preview::_dev_screen(Main& m, const std::string& name, std::function<void()> done) {
  UI* ui = m.ui;
  auto in_battle = [&m, done](std::function<void(Main&)> then) {
    m.start_level(m.level_id);
    Main* mp = &m;
    after(&m, BATTLE_WAIT, [mp, then, done] {
      if (then) then(*mp);
      done();
    });
  };
  if (name == "menu") {
    if (ui) ui->show_menu();
  } else if (name == "map") {
    if (ui) ui->show_map();
  } else if (name == "encyclopedia") {
    // The enemies tab with a few kinds met (the preview's own copy: the save is not touched), its pictures all
    // drawn before the capture.
    if (ui) {
      std::set<std::string> met;
      int k = 0;
      for (auto it = DB::get().enemies.begin(); it != DB::get().enemies.end() && k < 14; ++it, ++k)
        if (k % 3 != 2) met.insert(it.key());
      ui->_ency_met = met;
      ui->show_map();
      ui->show_encyclopedia("enemies");
      if (auto* s = dynamic_cast<EncyScreen*>(ui->_ency.get())) {
        s->select("hex_shaman");
        s->finish_portraits();
      }
    }
  } else if (name == "level") {
    if (ui) ui->show_level(std::max(m.level_id, 1));
  } else if (name == "detail") {
    if (ui) ui->_up_detail("archer_far_shots");
  } else if (name == "shop-detail") {
    // The shop with one upgrade's effect card open, as the mouse over its tile shows it: the first that can
    // be bought now, else the first not yet owned.
    if (ui) {
      ui->show_upgrades();
      std::string pick, first_free;
      for (const json& cls : jget(DB::get().meta, "classes"))
        for (const json& it : jget(cls, "items")) {
          std::string id = jstr(it, "id");
          if (pick.empty() && Meta::get().can_buy(id)) pick = id;
          if (first_free.empty() && !Meta::get().has_up(id)) first_free = id;
        }
      if (pick.empty()) pick = first_free.empty() ? "archer_far_shots" : first_free;
      ui->_up_card(pick);
    }
  } else if (name == "upgrades") {
    if (ui) ui->show_upgrades();
  } else if (name == "settings") {
    if (ui) ui->show_settings();
  } else if (name == "towers") {
    tower_parade(m);
  } else if (name == "hud") {
    return in_battle(nullptr);
  } else if (name == "ring") {
    return in_battle([](Main& mm) {
      Battle* b = mm.battle.get();
      if (b && mm.ui && !b->holders.empty())
        if (Holder* h = b->holders[0].get()) mm.ui->open_ring(h);
    });
  } else if (name == "card-tower" || name == "card-power") {
    // An empty spot's ring with the archer option's card and its range disc; or a musketeer that has one level
    // of its first power, with that power's card (what it does now and at the next level).
    bool power = name == "card-power";
    return in_battle([power](Main& mm) {
      Battle* b = mm.battle.get();
      if (!b || !mm.ui || b->holders.empty()) return;
      Holder* h = b->holders[0].get();
      if (!h) return;
      if (power) {
        int spent = 0;
        for (const char* id : {"archer_1", "archer_2", "archer_3", "musketeer"}) spent += b->price_of(id);
        if (!h->tower)
          b->submit({BattleCommand::Kind::STAGE, 0, h->uid, "tower", "musketeer", Vec3(0.0f), (double)spent});
        if (Tower* t = h->tower.get()) {
          b->submit(
              {BattleCommand::Kind::STAGE, 0, 0, "gold", "", Vec3(0.0f), (double)(b->gold + t->power_price("sniper"))});
          b->submit({BattleCommand::Kind::BUY_POWER, 0, t->uid, "sniper"});
        }
      }
      mm.ui->open_ring(h);
      mm.ui->_show_ring_card(0, true);
    });
  } else if (name == "info") {
    // A finished barracks has the fullest ring: three powers, the rally and the sale.
    return in_battle([](Main& mm) {
      Battle* b = mm.battle.get();
      if (!b || !mm.ui || b->holders.empty()) return;
      Holder* h = b->holders[0].get();
      if (!h) return;
      int spent = 0;
      for (const char* id : {"barracks_1", "barracks_2", "barracks_3", "paladin"}) spent += b->price_of(id);
      if (!h->tower) b->submit({BattleCommand::Kind::STAGE, 0, h->uid, "tower", "paladin", Vec3(0.0f), (double)spent});
      mm.ui->open_ring(h);
    });
  } else if (name == "toast") {
    // A toast and a wave banner, shown a little after the battle starts so the picture catches them at full
    // strength.
    return in_battle([](Main& mm) {
      Main* mp = &mm;
      after(&mm, 0.9, [mp] {
        if (!mp->ui) return;
        mp->ui->toast(Language::get().tr("SPELL_TAP"));
        Battle* b = mp->battle.get();
        mp->ui->wave_banner(1, b ? b->group_count() : 1);
      });
    });
  } else if (name == "card-enemy") {
    // Enemies held on the road: one with its card pinned by a tap, a boss with its bar, a first meeting.
    return in_battle([](Main& mm) {
      Battle* b = mm.battle.get();
      const Lane* ln = b ? b->lane_of(0, 1) : nullptr;
      if (!ln || !mm.ui) return;
      const char* kinds[] = {"goblin", "hex_shaman", "boss_siege", "fat_orc"};
      Enemy* shown = nullptr;
      for (int i = 0; i < 4; i++) {
        BattleCommand c{BattleCommand::Kind::STAGE, 0, 1, "enemy", kinds[i]};
        c.at.x = (float)(ln->len * (0.3 + 0.12 * i));
        b->submit(c);
        if (i == 1 && !b->enemies.empty()) shown = b->enemies.back().get();
      }
      b->submit({BattleCommand::Kind::STAGE, 0, 0, "running", "", Vec3(0.0f), 0.0});
      // The boss's arrival banner would lie over the card in the picture.
      auto& evs = b->events;
      evs.erase(std::remove_if(evs.begin(), evs.end(),
                               [](const BattleEvent& ev) { return ev.kind == BattleEvent::Kind::BOSS_COMING; }),
                evs.end());
      if (BattleView* v = mm.view.get()) v->present();
      if (shown) mm.ui->_open_enemy_card(shown, true);
    });
  } else if (name == "wave-preview") {
    // The countdown to the level's first group with a flyer or a boss (the first group when none has), with
    // the pointer over the call of the road they come on.
    return in_battle([](Main& mm) {
      Battle* b = mm.battle.get();
      if (!b || !mm.ui) return;
      int roads = std::max<int>(1, (int)b->lanes.size()), pick = 0;
      for (int g = 0; g < b->group_count() && !pick; g++) {
        b->next_group = g;
        for (int p = 0; p < roads; p++)
          for (auto& e : b->next_wave_on(p))
            if (e.flying || e.boss) pick = g ? g : -1;
      }
      b->next_group = std::max(pick, 0);
      if (b->next_group > 0) {
        b->runners.clear();
        b->next_t = b->next_t_full = jnum(b->groups()[b->next_group], "interval", 10.0);
      }
      Main* mp = &mm;
      after(&mm, 0.2, [mp] {
        UI* u = mp->ui;
        Battle* bb = mp->battle.get();
        if (!u || !bb || u->_wave_btns.empty() || !bb->lv) return;
        size_t best = 0;
        const json& flags = jget(*bb->lv, "flags");
        for (size_t i = 0; i < u->_wave_btns.size(); i++) {
          int f = u->_wave_btns[i].flag;
          int path = f < (int)flags.size() ? jint(flags[f], "path", 1) - 1 : 0;
          for (auto& e : bb->next_wave_on(path))
            if (e.flying || e.boss) best = i;
        }
        Button* bt = u->_wave_btns[best].b.get();
        if (!bt) return;
        u->layout();
        InputEvent ev;
        ev.type = InputEvent::Type::MOUSE_MOVE;
        ev.pos = glm::vec2(bt->global_xf() * glm::vec3(bt->size * 0.5f, 1.0f)) * UILayer::screen_scale();
        Viewport::main().input.emit(ev);
      });
    });
  } else if (name == "spell-aim" || name == "meteor-aim") {
    // Reinforcements armed, the pointer over the road: the disc and where the two soldiers will stand; or the
    // meteor armed: one rock's blast and the square its rocks land in.
    const bool meteor = name == "meteor-aim";
    return in_battle([meteor](Main& mm) {
      Battle* b = mm.battle.get();
      const Lane* ln = b ? b->lane_of(0, 1) : nullptr;
      if (!ln || !mm.ui || !mm.cam) return;
      mm.ui->_spell(meteor ? "meteor" : "reinforce");
      Vec2 px = Enemy::sample(*ln, ln->len * (meteor ? 0.6 : 0.45));
      InputEvent ev;
      ev.type = InputEvent::Type::MOUSE_MOVE;
      ev.pos = mm.cam->unproject_position(DB::px_to_world(px.x, px.y));
      Viewport::main().input.emit(ev);
    });
  } else if (name == "advert") {
    return in_battle([](Main&) { Adverts::get().show("bonus_gold", nullptr); });
  } else if (name == "pause") {
    return in_battle([](Main& mm) { mm.pause(); });
  } else if (name == "win") {
    return in_battle([](Main& mm) { mm._on_ended(true, 3); });
  } else if (name == "lose") {
    return in_battle([](Main& mm) { mm._on_ended(false, 0); });
  } else if (settings_ui::stage_preview(m, name)) {
    // the settings pages and the quit confirmation
  }
  // An unknown name stages nothing (the command line said so, with the names it knows).
  done();
}

void Preview::tower_parade(Main& m) {
  m.start_level(m.level_id);
  Battle* b = m.battle.get();
  if (!b) return;
  std::vector<std::string> towers, enemies;
  for (auto it = DB::get().towers.begin(); it != DB::get().towers.end(); ++it) towers.push_back(it.key());
  for (auto it = DB::get().enemies.begin(); it != DB::get().enemies.end(); ++it) enemies.push_back(it.key());
  size_t T = towers.size(), S = b->holders.size();
  for (size_t i = 0; T > 0 && i < std::min(T, S); i++) {
    Holder* h = b->holders[i].get();
    // A prebuilt tower keeps its spot: two towers on one pad would overlap.
    if (!h || h->tower) continue;
    b->submit({BattleCommand::Kind::STAGE, 0, h->uid, "tower", towers[(i + (size_t)std::max(m.level_id, 0)) % T]});
  }
  int P = (int)b->lanes.size();
  for (int i = 0; i < 18 && P > 0 && !enemies.empty(); i++) {
    int path = i % P;
    const Lane* ln = b->lane_of(path, i % 3);
    if (!ln) continue;
    BattleCommand c{BattleCommand::Kind::STAGE, 0, (EntityId)(i % 3), "enemy", enemies[(size_t)i % enemies.size()]};
    c.amount = path;
    c.at.x = (float)(120.0 + 45.0 * i);
    b->submit(c);
  }
  b->submit({BattleCommand::Kind::STAGE, 0, 0, "running", "", Vec3(0.0f), 0.0});
  if (BattleView* v = m.view.get()) v->present();
  if (m.ui) m.ui->hud->visible = false;
}

}  // namespace pw
