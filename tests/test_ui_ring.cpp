// Field taps and the build ring, pressed through the real controls: building with and without the gold,
// upgrades and powers re-opening the ring, rally points, spell aiming, hero moves, ring layouts and edge clamps.
#include <cmath>

#include "test_ui_support.h"

using namespace pw;
using namespace pwtest;

using UiRing = UiFixture;

TEST_F(UiRing, EmptySpotBuildsWithEnoughGoldOnly) {
  b()->gold = 60;  // under every price
  tap_spot(0);
  ASSERT_TRUE(ui->_ring);
  ASSERT_EQ(ui->_ring_cells.size(), 4u);
  // Archer, barracks, mage, artillery: up, right, down, left, 175 pixels out.
  glm::vec2 want[4] = {{0, -175}, {175, 0}, {0, 175}, {-175, 0}};
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(ring_offset(i).x, want[i].x, 1.0) << i;
    EXPECT_NEAR(ring_offset(i).y, want[i].y, 1.0) << i;
    EXPECT_TRUE(ring_button(i)->disabled) << i;
    EXPECT_EQ(ring_label(i)->color, glm::vec4(1.0f, 0.6f, 0.6f, 0.85f));
  }
  EXPECT_EQ(ring_label(0)->text, DB::get().tower_name("archer_1") + "\n70");

  // Pressing a disabled option builds nothing and keeps the ring.
  click(ring_button(0));
  EXPECT_FALSE(spot(0)->tower);
  EXPECT_TRUE(ui->_ring);

  // The gold arrives: the affordable options come alive at the next refresh; the locked family stays off.
  b()->gold = 100;
  steps(1);
  EXPECT_FALSE(ring_button(0)->disabled);
  EXPECT_FALSE(ring_button(1)->disabled);
  EXPECT_FALSE(ring_button(2)->disabled);
  EXPECT_TRUE(ring_button(3)->disabled);
  EXPECT_EQ(ring_label(0)->color, glm::vec4(1.0f));
  b()->gold = 5000;
  steps(1);
  EXPECT_TRUE(ring_button(3)->disabled);  // "family:artillery" is locked on this level

  click(ring_button(0));
  ASSERT_TRUE(spot(0)->tower);
  EXPECT_EQ(spot(0)->tower->id, "archer_1");
  EXPECT_EQ(b()->gold, 5000 - 70);
  EXPECT_FALSE(ui->_ring);
}

TEST_F(UiRing, UpgradeReopensTheRingInTheTwoOptionLayout) {
  b()->gold = 1000;
  ASSERT_TRUE(b()->build(spot(0), "archer_1"));
  tap_spot(0);
  ASSERT_EQ(ui->_ring_cells.size(), 2u);  // upgrade, sell
  ASSERT_TRUE(ui->_range_ring);
  EXPECT_NEAR(ui->_range_ring->scale.y, 0.05f, 1e-6);
  // Up-left and up-right, 0.8 radians either side of straight up.
  EXPECT_NEAR(ring_offset(0).x, -175 * std::sin(0.8), 1.0);
  EXPECT_NEAR(ring_offset(0).y, -175 * std::cos(0.8), 1.0);
  EXPECT_NEAR(ring_offset(1).x, 175 * std::sin(0.8), 1.0);
  EXPECT_NEAR(ring_offset(1).y, -175 * std::cos(0.8), 1.0);
  EXPECT_EQ(ring_label(1)->text, Language::get().tr("SELL") + " +" + std::to_string(spot(0)->tower->refund()));

  Ref<Node3D> old_range = ui->_range_ring;
  click(ring_button(0));
  settle();
  ASSERT_TRUE(spot(0)->tower);
  EXPECT_EQ(spot(0)->tower->id, "archer_2");
  EXPECT_EQ(b()->gold, 1000 - 70 - b()->price_of("archer_2"));
  // Open again on the same spot, for the new tower, with a fresh range ring.
  ASSERT_TRUE(ui->_ring);
  EXPECT_EQ(ui->_ring_holder.get(), spot(0));
  EXPECT_EQ(ring_label(0)->text, DB::get().tower_name("archer_3") + "\n" + std::to_string(b()->price_of("archer_3")));
  ASSERT_TRUE(ui->_range_ring);
  EXPECT_NE(ui->_range_ring.get(), old_range.get());

  // Selling closes the ring and takes the range ring away.
  click(ring_button(1));
  EXPECT_FALSE(spot(0)->tower);
  EXPECT_FALSE(ui->_ring);
  steps(1);
  EXPECT_FALSE(old_range);
}

TEST_F(UiRing, APowerAtItsMaximumShowsFullPipsNoPriceAndIsDisabled) {
  Tower* t = b()->_build(spot(0), "ranger", 0);
  b()->gold = 100000;
  tap_spot(0);
  ASSERT_EQ(ui->_ring_cells.size(), 3u);  // poison, thorn, sell: the three-option circle
  std::string poison = DB::get().name_of(jget(jget(t->d, "powers"), "poison"));
  EXPECT_EQ(ring_label(0)->text,
            poison + "\u00a0\u00a0\u00b7\u00b7\u00b7\n" + std::to_string(t->power_price("poison")));
  for (int i = 0; i < 3; i++) {
    click(ring_button(0));  // each purchase re-opens the ring
    settle();
    ASSERT_TRUE(ui->_ring);
  }
  EXPECT_EQ(t->level_of("poison"), 3);
  EXPECT_EQ(ring_label(0)->text, poison + "\u00a0\u00a0III");
  EXPECT_TRUE(ring_button(0)->disabled);
  EXPECT_FALSE(ring_button(1)->disabled);
  int gold = b()->gold;
  click(ring_button(0));
  EXPECT_EQ(b()->gold, gold);
}

TEST_F(UiRing, RallyIsRefusedFarAwayAndOffTheRoadAndSetOnTheRoadNearby) {
  b()->gold = 1000;
  ASSERT_TRUE(b()->build(spot(0), "barracks_1"));
  Tower* t = spot(0)->tower.get();
  struct Case {
    double x, y;
    bool ok;
  } cases[] = {{900, 384, false}, {600, 500, false}, {470, 384, true}};
  for (const Case& c : cases) {
    tap_spot(0);
    ASSERT_EQ(ui->_ring_cells.size(), 3u);  // upgrade, rally, sell
    click(ring_button(1));
    EXPECT_EQ(ui->_mode, "rally");
    EXPECT_TRUE(ui->_ring);  // stays open
    EXPECT_EQ(ui->last_text, Language::get().tr("RALLY_TAP"));
    Vec3 before = t->rally;
    tap_map(c.x, c.y);
    EXPECT_EQ(ui->_mode, "");
    EXPECT_FALSE(ui->_ring);
    if (c.ok) {
      EXPECT_NEAR(t->rally.x, DB::px_to_world(c.x, c.y).x, 0.05) << c.x;
    } else {
      EXPECT_EQ(ui->last_text, Language::get().tr("RALLY_FAR")) << c.x;
      EXPECT_EQ(t->rally, before);
    }
  }
}

TEST_F(UiRing, ReinforcementsOffTheRoadStayArmedAndMeteorsFallAnywhere) {
  Button* re = ui->_spell_b.at("reinforce");
  click(re);
  EXPECT_EQ(ui->_mode, "reinforce");
  EXPECT_EQ(ui->last_text, Language::get().tr("SPELL_TAP"));
  tap_map(600, 560);
  EXPECT_EQ(ui->_mode, "reinforce");
  EXPECT_EQ(ui->last_text, Language::get().tr("NEED_ROAD"));
  EXPECT_EQ(b()->spell_cd["reinforce"], 0.0);
  tap_map(700, 384);
  EXPECT_EQ(ui->_mode, "");
  EXPECT_GT(b()->spell_cd["reinforce"], 0.0);
  steps(1);
  EXPECT_TRUE(re->disabled);  // cooling down

  // Pressing an armed spell again disarms it; the other spell's button switches over.
  Button* me = ui->_spell_b.at("meteor");
  click(me);
  EXPECT_EQ(ui->_mode, "meteor");
  click(me);
  EXPECT_EQ(ui->_mode, "");
  click(me);
  tap_map(600, 600);  // off the road, over nothing: still cast
  EXPECT_EQ(ui->_mode, "");
  EXPECT_GT(b()->spell_cd["meteor"], 0.0);
}

TEST_F(UiRing, HeroSelectionMovesTheHeroAndASpotTapWins) {
  Soldier* h = b()->hero.get();
  ASSERT_TRUE(h);
  click(ui->_hero_b);
  EXPECT_EQ(ui->_mode, "hero");
  EXPECT_EQ(ui->last_text, Language::get().tr("HERO_TAP"));
  steps(1);
  EXPECT_EQ(ui->_hero_b->modulate, glm::vec4(1.3f, 1.3f, 1.3f, 1.0f));
  tap_map(700, 300);
  EXPECT_EQ(ui->_mode, "");
  EXPECT_NEAR(h->slot.x, DB::px_to_world(700, 300).x, 0.05);
  EXPECT_NEAR(h->slot.z, DB::px_to_world(700, 300).z, 0.05);

  // Selected again, a tap on a spot opens its ring and leaves the hero where it was going.
  Vec3 slot = h->slot;
  click(ui->_hero_b);
  tap_spot(0);
  EXPECT_EQ(ui->_mode, "");
  EXPECT_TRUE(ui->_ring);
  EXPECT_EQ(h->slot, slot);

  // A tap on the hero itself selects it (and closes the ring); again deselects.
  h->position = DB::px_to_world(300, 250);
  press_at(screen_of(h->global_position() + Vec3(0, 0.8f, 0)));
  EXPECT_EQ(ui->_mode, "hero");
  EXPECT_FALSE(ui->_ring);
  press_at(screen_of(h->global_position() + Vec3(0, 0.8f, 0)));
  EXPECT_EQ(ui->_mode, "");

  // A dead hero cannot be selected; its button stays enabled and greyed.
  h->dead = true;
  click(ui->_hero_b);
  EXPECT_EQ(ui->_mode, "");
  steps(1);
  EXPECT_FALSE(ui->_hero_b->disabled);
  EXPECT_EQ(ui->_hero_b->modulate, glm::vec4(0.6f, 0.6f, 0.6f, 1.0f));
}

TEST_F(UiRing, RingsStayOnScreenAtEverySize) {
  for (glm::ivec2 vp : {glm::ivec2(1920, 1080), glm::ivec2(1280, 720), glm::ivec2(2560, 1080)}) {
    Viewport::main().set_size(vp);
    steps(1);
    glm::vec2 lv = UILayer::logical_size();
    for (int i : {1, 2}) {  // off the top-left corner of the map; past its right edge near the bottom
      ui->open_ring(spot(i));
      steps(1);
      // Every button and name tag inside the screen, below the plate and the pause button, and clear of the
      // HUD controls, which would take its presses.
      for (auto& cell : ui->_ring->children()) {
        auto* c = dynamic_cast<Control*>(cell.get());
        ASSERT_TRUE(c);
        glm::vec2 p = c->global_position();
        EXPECT_GE(p.x, 0) << vp.x << " " << i;
        EXPECT_LE(p.x + c->size.x, lv.x) << vp.x << " " << i;
        EXPECT_GE(p.y, UI::RING_TOP) << vp.x << " " << i;
        EXPECT_LE(p.y + c->size.y, lv.y) << vp.x << " " << i;
        for (auto& h : ui->hud->children()) {
          auto* hc = dynamic_cast<Control*>(h.get());
          if (!hc || !hc->visible || hc->is_queued_for_deletion() || hc->mouse_filter == Control::MouseFilter::IGNORE)
            continue;
          glm::vec2 q = hc->global_position();
          bool apart =
              p.x + c->size.x <= q.x || q.x + hc->size.x <= p.x || p.y + c->size.y <= q.y || q.y + hc->size.y <= p.y;
          EXPECT_TRUE(apart) << vp.x << " " << i << " under " << hc->name();
        }
      }
    }
  }
}

TEST_F(UiRing, TapsReachTheFieldOnlyInARunningUnpausedBattle) {
  tap_spot(0);
  EXPECT_TRUE(ui->_ring);
  ui->close_ring();
  // A press on a HUD button is not a field tap.
  glm::vec2 speed_btn = centre_px(ui->_speed_b);
  send(InputEvent::Type::MOUSE_DOWN, speed_btn);
  EXPECT_FALSE(ui->_ring);
  send(InputEvent::Type::MOUSE_UP, speed_btn);
  // The right button is not a tap.
  InputEvent ev;
  ev.type = InputEvent::Type::MOUSE_DOWN;
  ev.button = 3;
  ev.pos = screen_of(spot(0)->global_position() + Vec3(0, 0.3f, 0));
  ui->close_ring();
  Viewport::main().input.emit(ev);
  if (!ev.consumed) Viewport::main().unhandled_input.emit(ev);
  EXPECT_FALSE(ui->_ring);
  // Paused: no taps.
  main->pause();
  tap_spot(0);
  EXPECT_FALSE(ui->_ring);
}
