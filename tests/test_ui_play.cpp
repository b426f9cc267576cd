// A whole level played through the interface only: from the title menu to the results screen and back in, once
// with the pointer alone and once calling the waves from the keyboard.
#include "test_ui_support.h"

using namespace pw;
using namespace pwtest;

namespace {

Button* live_button(Control* under, const std::string& name) {
  for (auto& c : under->children()) {
    if (c->is_queued_for_deletion()) continue;
    if (auto* b = dynamic_cast<Button*>(c.get()); b && c->name() == name) return b;
    if (auto* cc = dynamic_cast<Control*>(c.get()))
      if (Button* b = live_button(cc, name)) return b;
  }
  return nullptr;
}

struct UiPlay : UiFixture {
  void SetUp() override {
    UiFixture::SetUp();
    main->to_menu();
    steps(1);
  }
  // Title menu, world map, level dialog, battle: one press each.
  void enter_level_one() {
    EXPECT_EQ(ui->screen, "menu");
    for (const char* name : {"Play", "Level1", "Battle"}) {
      Button* bt = live_button(ui->panel, name);
      ASSERT_TRUE(bt) << name;
      seconds(0.4);  // the screen's pop-in
      click(bt);
      steps(1);
    }
    ASSERT_EQ(main->state, Main::State::BATTLE);
  }
  // Builds an archer on each of the first two spots through their rings.
  void build_archers() {
    for (int i : {0, 1}) {
      tap_spot(i);
      ASSERT_TRUE(ui->_ring);
      click(ring_button(0));
      ASSERT_TRUE(spot(i)->tower) << i;
    }
  }
  // Runs the battle until its results show, calling each group with `call` as soon as it may be called.
  void play_to_the_end(const std::function<void()>& call) {
    for (int s = 0; s < 600 && main->state == Main::State::BATTLE; s++) {
      if (b()->can_call_wave()) {
        steps(1);
        call();
      }
      seconds(0.5);
    }
    EXPECT_EQ(main->state, Main::State::RESULT);
    EXPECT_EQ(ui->screen, "results");
  }
};

}  // namespace

TEST_F(UiPlay, WithThePointerAlone) {
  enter_level_one();
  build_archers();
  play_to_the_end([&] {
    ASSERT_FALSE(ui->_wave_btns.empty());
    click(ui->_wave_btns[0].b.get());
  });
  steps(20);
  // From the results, straight into the next try.
  Button* again = live_button(ui->panel, "Retry");
  ASSERT_TRUE(again);
  click(again);
  EXPECT_EQ(main->state, Main::State::BATTLE);
  EXPECT_EQ(ui->screen, "hud");
}

TEST_F(UiPlay, CallingTheWavesFromTheKeyboard) {
  enter_level_one();
  build_archers();
  key('2');
  play_to_the_end([&] { key(' '); });
  EXPECT_EQ(b()->next_group, b()->group_count());
}
