// The battle HUD and the frame, pressed through the real controls: wave call buttons with their bonus, spell
// and hero states, speed, the bonus-gold advert, toasts and banners taking over, keyboard shortcuts.
#include <cmath>

#include "game/data/hud_zones.h"
#include "test_ui_support.h"

using namespace pw;
using namespace pwtest;

using UiHud = UiFixture;

namespace {
Label* cd_of(Button* b) { return static_cast<Label*>(b->find_child("Cd", false)); }
}  // namespace

TEST_F(UiHud, WaveCallsShowOnlyWhileACallIsPossibleWithTheBonus) {
  // Before the first group: one START button per flag of its paths; the two close flags stand side by side.
  ASSERT_EQ(ui->_wave_btns.size(), 2u);
  Button* a = ui->_wave_btns[0].b.get();
  Button* c = ui->_wave_btns[1].b.get();
  EXPECT_EQ(cd_of(a)->text, Language::get().tr("START"));
  glm::vec2 pa = a->position + glm::vec2(48), pc = c->position + glm::vec2(48);
  EXPECT_NEAR(pc.x - pa.x, 120.0f + (screen_of_map(160, 384).x - screen_of_map(150, 384).x) / UILayer::screen_scale(),
              1.0);

  click(a);
  EXPECT_EQ(b()->next_group, 1);
  EXPECT_TRUE(ui->_wave_btns.empty());
  steps(1);
  EXPECT_TRUE(ui->_wave_btns.empty());  // spawning: no call

  // The countdown to the second group runs: the buttons offer the bonus, falling with time.
  seconds(4.0);
  ASSERT_TRUE(b()->can_call_wave());
  steps(1);
  ASSERT_EQ(ui->_wave_btns.size(), 2u);
  double rate = jnum(DB::get().rules, "early_reward_per_sec", 0.0);
  int bonus = (int)std::ceil(b()->next_t * rate);
  EXPECT_EQ(cd_of(ui->_wave_btns[0].b.get())->text, "+" + std::to_string(bonus));
  seconds(5.0);
  int later = (int)std::ceil(b()->next_t * rate);
  EXPECT_LT(later, bonus);
  EXPECT_EQ(cd_of(ui->_wave_btns[0].b.get())->text, "+" + std::to_string(later));

  int gold = b()->gold;
  click(ui->_wave_btns[1].b.get());
  EXPECT_EQ(b()->next_group, 2);
  EXPECT_EQ(b()->gold, gold + later);
  EXPECT_EQ(ui->_toast_l->text, Language::get().trf("EARLY_BONUS", {std::to_string(later)}));
  steps(1);
  EXPECT_TRUE(ui->_wave_btns.empty());  // last group started: nothing left to call
}

TEST_F(UiHud, PlateSpellsHeroAndSpeedFollowTheBattle) {
  b()->gold = 321;
  b()->lives = 17;
  b()->spell_cd["meteor"] = 0.2;
  b()->spell_locked[1] = true;
  steps(1);
  EXPECT_EQ(ui->_gold_l->text, "321");
  EXPECT_EQ(ui->_lives_l->text, "17");
  EXPECT_EQ(ui->_wave_l->text, "0/2");
  // The plate keeps its width while the numbers change within their usual widths.
  Control* plate = hud_child<Control>("Plate");
  ui->layout();
  float plate_w = plate->size.x;
  b()->gold = 7;
  b()->lives = 3;
  steps(1);
  ui->layout();
  EXPECT_EQ(plate->size.x, plate_w);
  Button* me = ui->_spell_b.at("meteor");
  Button* re = ui->_spell_b.at("reinforce");
  EXPECT_TRUE(me->disabled);
  EXPECT_EQ(ui->_spell_cd.at("meteor")->text, "1");
  EXPECT_TRUE(re->disabled);
  EXPECT_EQ(ui->_spell_cd.at("reinforce")->text, "");
  EXPECT_EQ(re->modulate, glm::vec4(1, 1, 1, 0.45f));
  steps(13);
  EXPECT_FALSE(me->disabled);
  EXPECT_EQ(ui->_spell_cd.at("meteor")->text, "");
  click(re);  // locked: nothing armed
  EXPECT_EQ(ui->_mode, "");

  Soldier* h = b()->hero.get();
  h->hp = h->hp_max / 2;
  steps(1);
  EXPECT_NEAR(ui->_hero_bar->value, 50.0, 1e-6);
  EXPECT_EQ(ui->_hero_l->text, std::to_string(h->level));

  // Speed toggles x1 <-> x2 and reaches the engine at once.
  EXPECT_EQ(ui->_speed_b->text, "x1");
  click(ui->_speed_b);
  EXPECT_EQ(ui->_speed_b->text, "x2");
  EXPECT_EQ(tree->time_scale, 2.0);
  click(ui->_speed_b);
  EXPECT_EQ(ui->_speed_b->text, "x1");
  Meta::get().m()["speed"] = 3;
  click(ui->_speed_b);
  EXPECT_EQ(ui->_speed_b->text, "x1");

  // The pause button pauses; the HUD still refreshes under the pause screen.
  click(hud_child<Button>("Pause"));
  EXPECT_TRUE(tree->paused);
  EXPECT_EQ(ui->screen, "pause");
  b()->gold = 42;
  steps(1);
  EXPECT_EQ(ui->_gold_l->text, "42");
}

TEST_F(UiHud, BonusGoldAdvertPaysOncePerBattle) {
  ASSERT_TRUE(ui->_ad_gold_b);
  Button* ad = dynamic_cast<Button*>(ui->_ad_gold_b.get());
  ASSERT_TRUE(ad);
  EXPECT_EQ(ad->text, "+150");
  // Closed early: no gold, the toast says how long to watch.
  int gold = b()->gold;
  click(ad);
  ASSERT_TRUE(Adverts::get().showing());
  EXPECT_TRUE(tree->paused);  // the battle waits for the advert
  seconds(1.0);
  click(Adverts::get().close_button().get());
  steps(1);
  EXPECT_FALSE(Adverts::get().showing());
  EXPECT_EQ(b()->gold, gold);
  EXPECT_EQ(ui->last_text, Language::get().trf("AD_FAIL", {"15"}));
  EXPECT_FALSE(tree->paused);
  click(ad);
  key(27);  // Escape closes the card too
  EXPECT_FALSE(Adverts::get().showing());
  EXPECT_EQ(b()->gold, gold);
  // Watched to the end: the gold, the marker, and the HUD without the button, also after a rebuild.
  click(ad);
  seconds(Adverts::get().card_seconds() + 0.5);
  EXPECT_FALSE(Adverts::get().showing());
  EXPECT_EQ(b()->gold, gold + 150);
  EXPECT_TRUE(b()->ad_gold_taken);
  EXPECT_FALSE(ui->_ad_gold_b);
  Language::get().set_current("vi");
  EXPECT_FALSE(ui->_ad_gold_b);
  Language::get().set_current("en");
  // A new battle offers it again.
  main->start_level(1);
  EXPECT_TRUE(ui->_ad_gold_b);
}

TEST_F(UiHud, AdvertButtonFollowsTheRemoteConfiguration) {
  RemoteConfig::get().set(
      {{"ad_wait", {{"bonus_gold", 90}}}, {"ad_reward", {{"bonus_gold", 400}}}, {"min_away_sec", 30}});
  ui->_build_hud();
  Button* ad = dynamic_cast<Button*>(ui->_ad_gold_b.get());
  ASSERT_TRUE(ad);
  EXPECT_EQ(ad->text, "+400  1:30");
  EXPECT_TRUE(ad->disabled);
  RemoteConfig::get().set({{"ad_wait", -1}});
  ui->_build_hud();
  EXPECT_FALSE(ui->_ad_gold_b);  // not offered: no button at all
}

TEST_F(UiHud, ToastsAndBannersTakeOverFromTheOldAnimation) {
  ui->toast("first");
  seconds(1.0);
  ui->toast("second");
  // The first toast would have faded from 1.65 s on; the second stays up until 1.65 s after itself.
  seconds(1.2);
  EXPECT_EQ(ui->_toast_l->text, "second");
  EXPECT_NEAR(ui->_toast_l->modulate.a, 1.0f, 1e-6);
  seconds(1.0);
  EXPECT_NEAR(ui->_toast_l->modulate.a, 0.0f, 1e-6);
  EXPECT_EQ(ui->_toast_l->position.y, 0.2f * 1080);

  ui->wave_banner(2, 6);
  EXPECT_EQ(ui->_banner_l->text, Language::get().trf("WAVE_N", {"2", "6"}));
  seconds(1.0);
  ui->banner("Boss!");
  EXPECT_EQ(ui->_banner_l->scale, glm::vec2(0.6f));
  seconds(1.5);  // the first banner's fade would have run by now
  EXPECT_NEAR(ui->_banner_l->modulate.a, 1.0f, 1e-6);
  EXPECT_EQ(ui->_banner_l->scale, glm::vec2(1.0f));
  seconds(0.7);
  EXPECT_NEAR(ui->_banner_l->modulate.a, 0.0f, 1e-6);  // 2.05 s in all
}

TEST_F(UiHud, KeyboardShortcuts) {
  key(' ');
  EXPECT_EQ(b()->next_group, 1);
  key('2');
  EXPECT_EQ(tree->time_scale, 2.0);
  EXPECT_EQ(ui->_speed_b->text, "x2");
  key('1');
  EXPECT_EQ(tree->time_scale, 1.0);
  key('q');
  EXPECT_EQ(ui->_mode, "meteor");
  key('w');
  EXPECT_EQ(ui->_mode, "reinforce");
  key(27);  // Escape disarms first
  EXPECT_EQ(ui->_mode, "");
  key('h');
  EXPECT_EQ(ui->_mode, "hero");
  key('h');
  EXPECT_EQ(ui->_mode, "");
  tap_spot(0);
  ASSERT_TRUE(ui->_ring);
  key(27);  // then closes the ring
  EXPECT_FALSE(ui->_ring);
  EXPECT_FALSE(tree->paused);
  key(27);  // and then pauses
  EXPECT_TRUE(tree->paused);
  key('q');  // nothing arms under the pause
  EXPECT_EQ(ui->_mode, "");
  key('p');
  EXPECT_FALSE(tree->paused);
  key('p');
  EXPECT_TRUE(tree->paused);
  key('p');
  // Holding a key down repeats its press: it toggles only once.
  send(InputEvent::Type::KEY_DOWN, {0, 0}, 'h');
  send(InputEvent::Type::KEY_DOWN, {0, 0}, 'h');
  EXPECT_EQ(ui->_mode, "hero");
  send(InputEvent::Type::KEY_UP, {0, 0}, 'h');
  key('h');
  EXPECT_EQ(ui->_mode, "");

  // On the menu screens Escape goes one screen back; on the title menu it asks whether to quit, and a second
  // Escape answers no.
  main->to_menu();
  ui->show_level(1);
  const char* back[][2] = {{"level", "map"}, {"map", "menu"}, {"menu", "quit-confirm"}, {"quit-confirm", "menu"}};
  for (auto& [from, to] : back) {
    EXPECT_EQ(ui->screen, from);
    key(27);
    EXPECT_EQ(ui->screen, to);
  }
  ui->_up_detail(DB::get().meta["classes"][0]["items"][0]["id"]);
  key(27);
  EXPECT_EQ(ui->screen, "upgrades");
  key(27);
  EXPECT_EQ(ui->screen, "menu");
}

TEST_F(UiHud, ResizeRebuildsTheHudOnlyWhenNotPaused) {
  Viewport::main().set_size({1280, 720});
  steps(1);
  EXPECT_EQ(ui->_speed_b->position.x, UILayer::logical_size().x - 260);
  Viewport::main().set_size({2560, 1080});
  steps(1);
  EXPECT_EQ(ui->_speed_b->position.x, 2560 - 260);
  main->pause();
  Button* before = ui->_speed_b;
  Viewport::main().set_size({1920, 1080});
  steps(1);
  EXPECT_EQ(ui->_speed_b, before);
}

// The HUD groups keep their corners on every shipped level and screen shape, inside the rectangles that the
// level check keeps clear (whose field mapping agrees with the camera), and no build spot, gate or wave call of
// a shipped level lies under them.
TEST_F(UiHud, GroupsStayInTheirCornersOnEveryLevel) {
  // The shipped first level, not the fixture; the fixture's battle reads its level until it is freed, so it
  // goes first.
  main->start_level(2);
  steps(1);
  DB::get()._level_cache.erase(1);
  const auto& zones = hud::groups();
  for (const hud::Shape& shape : hud::shapes()) {
    glm::ivec2 vp(shape.px);
    Viewport::main().set_size(vp);
    for (int id = 1; id <= DB::get().level_count(); id++) {
      main->start_level(id);
      steps(2);
      ui->layout();
      std::string at = std::string(shape.name) + " level " + std::to_string(id);
      ASSERT_NEAR(UILayer::screen_scale(), hud::ui_scale(shape.px), 1e-6) << at;
      glm::vec2 lv = UILayer::logical_size();
      // Where each control stands in its corner, inside its group's rectangle.
      struct Want {
        Control* c;
        int group;
        glm::vec2 pos;
      } wants[] = {
          {ui->_plate, hud::PLATE, {22, 18}},
          {ui->_speed_b, hud::PAUSE_SPEED, {lv.x - 260, 18}},
          {ui->_pause_b, hud::PAUSE_SPEED, {lv.x - 124, 18}},
          {ui->_hero_b, hud::HERO_SPELLS, {26, lv.y - 158}},
          {ui->_hero_l, hud::HERO_SPELLS, {110, lv.y - 172}},
          {ui->_hero_bar, hud::HERO_SPELLS, {32, lv.y - 32}},
          {ui->_spell_b.at("meteor"), hud::HERO_SPELLS, {176, lv.y - 158}},
          {ui->_spell_b.at("reinforce"), hud::HERO_SPELLS, {326, lv.y - 158}},
          {ui->_ad_gold_b.get(), hud::BONUS_GOLD, {lv.x - 230, lv.y - 130}},
      };
      for (const Want& w : wants) {
        ASSERT_TRUE(w.c) << at;
        EXPECT_EQ(w.c->position, w.pos) << at << " " << w.c->name();
        hud::Box z = hud::on_canvas(zones[w.group], lv);
        glm::vec2 a = w.c->global_position(), e = a + glm::max(w.c->size, w.c->get_combined_minimum_size());
        EXPECT_TRUE(a.x >= z.x0 && a.y >= z.y0 && e.x <= z.x1 + 0.5f && e.y <= z.y1 + 0.5f)
            << at << " " << w.c->name() << " " << a.x << "," << a.y << " to " << e.x << "," << e.y << " outside "
            << zones[w.group].id;
      }
      // The field under a screen point, as the level check reckons it, is where the camera shows it.
      for (auto& h : b()->holders) {
        glm::vec2 m = hud::screen_to_map(screen_of(h->global_position()), shape.px);
        Vec2 want = DB::world_to_px(h->global_position());
        EXPECT_NEAR(m.x, want.x, 1.0) << at;
        EXPECT_NEAR(m.y, want.y, 1.0) << at;
      }
      std::vector<std::pair<std::string, Rect2>> parts;
      for (auto& c : ui->hud->children()) {
        auto* ctl = dynamic_cast<Control*>(c.get());
        if (!ctl || !ctl->visible || ctl->is_queued_for_deletion() || ctl->mouse_filter == Control::MouseFilter::IGNORE)
          continue;
        glm::vec2 p = ctl->global_position();
        parts.push_back({ctl->name(), {p.x, p.y, ctl->size.x, ctl->size.y}});
      }
      // Build spots (a stone ring of about 40 pixels round the centre) and gates; at 4:3 every gate shows.
      std::vector<glm::vec2> marks;
      for (auto& h : b()->holders) marks.push_back(UI::_to_logical(screen_of(h->global_position())));
      for (const Gate& g : b()->gates) {
        glm::vec2 s = UI::_to_logical(screen_of(g.position));
        marks.push_back(s);
        if (shape.px.x == 1024) {
          EXPECT_TRUE(s.x > 0 && s.x < lv.x && s.y > 0 && s.y < lv.y) << at << " gate at " << s.x << "," << s.y;
        }
      }
      for (glm::vec2 s : marks)
        for (auto& [name, r] : parts)
          EXPECT_FALSE(s.x > r.x - 40 && s.x < r.x + r.w + 40 && s.y > r.y - 40 && s.y < r.y + r.h + 40)
              << at << " mark at " << s.x << "," << s.y << " under " << name;
      // The wave calls at the road entries, with the label under them, stay clear of the HUD too.
      ASSERT_FALSE(ui->_wave_btns.empty());
      for (auto& w : ui->_wave_btns) {
        glm::vec2 p = w.b->global_position();
        Rect2 call{p.x - 42, p.y, 180, 132};
        for (auto& [name, r] : parts)
          EXPECT_TRUE(call.x + call.w <= r.x || r.x + r.w <= call.x || call.y + call.h <= r.y || r.y + r.h <= call.y)
              << at << " wave call under " << name;
        // Nor does the button sit on a build spot.
        for (auto& h : b()->holders) {
          glm::vec2 s = UI::_to_logical(screen_of(h->global_position()));
          EXPECT_FALSE(s.x > p.x - 40 && s.x < p.x + 96 + 40 && s.y > p.y - 40 && s.y < p.y + 96 + 40)
              << at << " wave call on the spot at " << s.x << "," << s.y;
        }
      }
    }
  }
}

// The interface never shrinks below the scale at which ring labels stand 16 pixels tall, whatever the player's
// choice, unless the window is too small to hold the smallest canvas at that scale.
TEST_F(UiHud, InterfaceScaleKeepsRingLabelsReadable) {
  float user = UILayer::user_scale;
  struct Case {
    glm::ivec2 vp;
    float user, want;
  } cases[] = {
      {{1920, 1080}, 1.0f, 1.0f}, {{1024, 768}, 1.0f, 2.0f / 3.0f}, {{1280, 720}, 0.9f, 2.0f / 3.0f},
      {{1024, 768}, 1.5f, 0.8f},  {{2560, 1080}, 0.9f, 0.9f},       {{800, 600}, 1.0f, 0.625f},
  };
  for (const Case& c : cases) {
    Viewport::main().set_size(c.vp);
    UILayer::user_scale = c.user;
    EXPECT_NEAR(UILayer::screen_scale(), c.want, 1e-5) << c.vp.x << "x" << c.vp.y << " at " << c.user;
  }
  // A ring's labels on a 4:3 window at the smallest choice.
  Viewport::main().set_size({1024, 768});
  UILayer::user_scale = 0.9f;
  steps(1);
  tap_spot(0);
  ASSERT_TRUE(ui->_ring);
  int labels = 0;
  std::function<void(Node*)> walk = [&](Node* n) {
    for (auto& ch : n->children()) {
      if (auto* l = dynamic_cast<Label*>(ch.get()); l && !l->text.empty()) {
        labels++;
        EXPECT_GE(l->font_size * UILayer::screen_scale(), 16.0f - 1e-4f) << l->text;
      }
      walk(ch.get());
    }
  };
  walk(ui->_ring.get());
  EXPECT_GT(labels, 0);
  UILayer::user_scale = user;
  Viewport::main().set_size({1920, 1080});
}
