// The interface frame and the kit services: round buttons, named icons, advert buttons, outside changes,
// the remote configuration file, the clock text and the starting language.
#include <cstdlib>

#include "engine/kit/clock.h"
#include "engine/kit/ui_kit.h"
#include "test_ui_support.h"

using namespace pw;
using namespace pwtest;

using UiFrame = UiFixture;

// The expected icon widths are 77 percent of the button size, rounded: 128 gives 98.56, so 99, and
// 110 gives 84.7, so 85.
TEST_F(UiFrame, RoundButtonsFollowTheirSizeTable) {
  struct Case {
    int sz, border, icon;
  } cases[] = {{128, 7, 99}, {110, 6, 85}, {96, 5, 74}, {40, 4, 31}};
  for (const Case& c : cases) {
    auto b = ui->_round_button(ui->_tex("ic_hero"), nullptr, "green", c.sz);
    EXPECT_EQ(b->style_normal->border_width, c.border) << c.sz;
    EXPECT_EQ(b->icon_max_width, c.icon) << c.sz;
    EXPECT_EQ(b->style_normal->bg_color, UIKit::hex("#2fae5c"));
    EXPECT_TRUE(b->style_focus->empty);
  }
  // A button without icon or action must still be built.
  auto odd = ui->_round_button(nullptr, nullptr, "mauve", 110);
  EXPECT_EQ(odd->style_normal->bg_color, UIKit::hex("#2f8fd8"));  // unknown colours are blue
  EXPECT_EQ(odd->style_disabled->bg_color, glm::vec4(0.32f, 0.32f, 0.36f, 1.0f));

  // Pressing one plays its animation and runs the action on release. The press has its own scale, so a
  // pulsing button (a wave call) goes on pulsing underneath and settles back to the pulse alone.
  int runs = 0;
  Button* rb = ui->hud->add_child(ui->_round_button(
      ui->_tex("ic_flag"), [&] { runs++; }, "red", 110));
  rb->position = {800, 400};
  UIKit::pulse(rb);
  seconds(0.2);
  glm::vec2 p = centre_px(rb);
  float pulse_before = rb->scale.x;
  EXPECT_GT(pulse_before, 1.0f);
  send(InputEvent::Type::MOUSE_DOWN, p);
  seconds(0.1);
  EXPECT_NEAR(rb->press_scale.x, 0.9f, 1e-4);
  EXPECT_NE(rb->scale.x, pulse_before);  // the pulse still moves
  EXPECT_GT(rb->scale.x, 1.0f);
  // The pivot is half of 110, so both the press and the pulse scale about the button's centre.
  EXPECT_EQ(rb->pivot_offset, glm::vec2(55));
  send(InputEvent::Type::MOUSE_UP, p);
  // The action has run as soon as the release is sent, before any time passes for the animation.
  EXPECT_EQ(runs, 1);
  seconds(0.05);
  EXPECT_GT(rb->press_scale.x, 1.0f);  // the little overshoot
  seconds(0.3);
  EXPECT_NEAR(rb->press_scale.x, 1.0f, 1e-4);
  EXPECT_GE(rb->scale.x, 1.0f);
}

TEST_F(UiFrame, MissingIconsShowAsTheStar) {
  EXPECT_EQ(ui->_tex("ic_nothing_like_this"), ui->_tex("ic_power"));
  // Without this check the comparison above would also hold if both icons were missing.
  ASSERT_TRUE(ui->_tex("ic_power"));
  EXPECT_NE(ui->_tex("ic_heart"), ui->_tex("ic_power"));
}

TEST_F(UiFrame, RemoteUpdatesRebuildOnlyTheTitleMenu) {
  main->to_menu();
  ASSERT_TRUE(ui->panel_menu);
  // Kept to recognise the old menu. Deletion is deferred to the next step, so the queued flag can
  // still be read right after the update.
  Control* first = ui->panel->child_count() ? dynamic_cast<Control*>(ui->panel->child(0)) : nullptr;
  RemoteConfig::get().set({{"news", "hello"}});
  EXPECT_TRUE(first->is_queued_for_deletion());  // rebuilt
  steps(1);
  // Any other screen stays as it was.
  main->start_level(1);
  main->pause();
  // The newest panel is the last child, since children of an earlier screen may still be waiting
  // for deletion before it.
  Control* pause_panel = dynamic_cast<Control*>(ui->panel->child(ui->panel->child_count() - 1));
  RemoteConfig::get().set({{"news", "again"}});
  EXPECT_FALSE(pause_panel->is_queued_for_deletion());
  EXPECT_EQ(ui->screen, "pause");
}

TEST_F(UiFrame, CentredPanelsAndTheDimmer) {
  main->pause();
  // The panel's size and place come from layout, which needs frames to run.
  steps(2);
  ColorRect* dim = nullptr;
  PanelContainer* p = nullptr;
  for (auto& c : ui->panel->children()) {
    // Leftovers of the previous screen would otherwise be taken for the dimmer or the panel.
    if (c->is_queued_for_deletion()) continue;
    if (!dim) dim = dynamic_cast<ColorRect*>(c.get());
    if (!p) p = dynamic_cast<PanelContainer*>(c.get());
  }
  ASSERT_TRUE(dim && p);
  EXPECT_EQ(dim->color, glm::vec4(0.02f, 0.03f, 0.06f, 0.55f));
  EXPECT_EQ(dim->size, glm::vec2(1920, 1080));
  EXPECT_NEAR(p->position.x, (1920 - p->size.x) / 2, 1.0);
  EXPECT_NEAR(p->position.y, (1080 - p->size.y) / 2, 1.0);
  EXPECT_EQ(p->style->corner_radius, 26);
  EXPECT_EQ(p->style->margin, glm::vec4(34, 26, 34, 26));
  // The dimmer keeps presses from the field below.
  tap_spot(0);
  EXPECT_FALSE(ui->_ring);
}

TEST(UiKitServices, ClockText) {
  struct Case {
    double s;
    const char* text;
  } cases[] = {{-3, "0:00"}, {0, "0:00"},       {0.2, "0:01"},      {59, "0:59"},
               {90, "1:30"}, {3600, "1:00:00"}, {3725.5, "1:02:06"}};
  for (const Case& c : cases) EXPECT_EQ(Clock::format(c.s), c.text) << c.s;
}

TEST(UiKitServices, RemoteConfigIgnoresAMalformedFileAndKeepsWhatItHad) {
  TempDir dir("remote");
  std::string path = dir.str() + "/remote.json";
  RemoteConfig& rc = RemoteConfig::get();
  int changes = 0;
  int conn = rc.changed.connect([&] { changes++; });
  write_text(
      path, R"({"update_url": "https://example.org/get", "latest_version": "99.0", "news": "Hi", "min_away_sec": 20})");
  EXPECT_TRUE(rc.load(path));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(rc.news(), "Hi");
  EXPECT_TRUE(rc.update_available("0.1.0"));
  EXPECT_FALSE(rc.update_available("99.0.0"));
  write_text(path, "{ not json");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(rc.load(path));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("remote.json"), std::string::npos);
  // A bad file is reported in exactly one line that names it.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(changes, 1);
  // The 20 from the first file is still there; 15 is only the fallback for an absent number.
  EXPECT_EQ(rc.number("min_away_sec", 15), 20);
  // This is valid JSON, so it loads and replaces the earlier values, including the address and
  // version that are now left out.
  write_text(path, R"({"news": 5, "min_away_sec": "x"})");
  EXPECT_TRUE(rc.load(path));
  EXPECT_EQ(rc.news(), "");  // wrong types read as absent
  EXPECT_EQ(rc.number("min_away_sec", 15), 15);
  EXPECT_FALSE(rc.update_available("0.1.0"));  // no address, no update
  // Parts are compared as numbers, so 10 beats 9, where a text comparison would say the opposite.
  // The next line shows that missing parts count as zero.
  EXPECT_EQ(RemoteConfig::compare_versions("0.2.10", "0.2.9"), 1);
  EXPECT_EQ(RemoteConfig::compare_versions("1.0", "1.0.0"), 0);
  rc.changed.disconnect(conn);
  // The configuration is one shared object, so it is emptied for the tests that follow.
  rc.set(nlohmann::ordered_json::object());
}

// A non-empty LC_ALL overrides LANG, so "C" gives English even beside a Vietnamese LANG, while an
// empty one lets LANG decide. The language part must be exactly "vi"; "vie" does not count.
TEST(UiKitServices, StartingLanguageFollowsTheSystemLocale) {
  struct Case {
    const char *all, *lang, *want;
  } cases[] = {{"", "vi_VN.UTF-8", "vi"},
               {"", "en_US.UTF-8", "en"},
               {"vi_VN", "en_GB", "vi"},
               {"C", "vi_VN", "en"},
               {"", "", "en"},
               {"", "vie", "en"}};
  const char* old_all = std::getenv("LC_ALL");
  const char* old_lang = std::getenv("LANG");
  // The values are copied because setenv may invalidate what getenv returned. Afterwards the old
  // pointers serve only to tell an unset variable from an empty one.
  std::string keep_all = old_all ? old_all : "", keep_lang = old_lang ? old_lang : "";
  for (const Case& c : cases) {
    setenv("LC_ALL", c.all, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(Language::system_language(), c.want) << c.all << " / " << c.lang;
  }
  if (old_all)
    setenv("LC_ALL", keep_all.c_str(), 1);
  else
    unsetenv("LC_ALL");
  if (old_lang)
    setenv("LANG", keep_lang.c_str(), 1);
  else
    unsetenv("LANG");
}

TEST_F(UiFrame, RingButtonsShowTheirTextAsATooltipUnderTheMouse) {
  tap_spot(0);
  ASSERT_TRUE(ui->_ring);
  Button* archer = ring_button(0);
  send(InputEvent::Type::MOUSE_MOVE, centre_px(archer));
  // The tip is still hidden after 0.2 s and visible after 0.7 s in total, so its delay lies
  // between the two.
  seconds(0.2);
  EXPECT_FALSE(ui->_tip->visible);  // not at once
  seconds(0.5);
  EXPECT_TRUE(ui->_tip->visible);
  EXPECT_EQ(ui->_tip_l->text, DB::get().tower_name("archer_1"));
  send(InputEvent::Type::MOUSE_MOVE, {5, 1000});
  steps(1);
  EXPECT_FALSE(ui->_tip->visible);
}

TEST_F(UiFrame, AdvertWaitsRewardsAndCooldownsComeFromTheConfiguration) {
  Adverts& ad = Adverts::get();
  double clock = 1000.0;
  auto real_now = ad.now;
  // Waits are measured on this hand-moved clock. It is a local captured by reference, so the real
  // one has to be restored before the test ends.
  ad.now = [&] { return clock; };
  // Resetting after the clock is swapped makes the waits count from 1000.
  ad.reset();
  RemoteConfig::get().set({{"ad_wait", {{"revive", 30}}}, {"ad_cooldown", 45}, {"ad_seconds", 2}, {"ad_reward", 80}});
  EXPECT_EQ(ad.seconds_until_ready("bonus_gold"), 0);
  EXPECT_EQ(ad.seconds_until_ready("revive"), 30);
  EXPECT_EQ(ad.seconds_until_ready("banner"), -1);  // not a placement of ours
  EXPECT_EQ(ad.reward("revive"), 80);
  clock += 29.5;
  // Half a second is left, and it is rounded up so that a placement never reads 0 before it is
  // ready.
  EXPECT_EQ(ad.seconds_until_ready("revive"), 1);

  // A waiting placement does not show; a ready one runs its card and then waits out the cooldown.
  int ok = 0, failed = 0;
  // A refused advert answers at once through the same callback, with false.
  ad.show("revive", [&](bool r) { (r ? ok : failed)++; });
  EXPECT_EQ(failed, 1);
  ad.show("bonus_gold", [&](bool r) { (r ? ok : failed)++; });
  ASSERT_TRUE(ad.showing());
  ad.show("bonus_gold", [&](bool r) { (r ? ok : failed)++; });  // one at a time
  EXPECT_EQ(failed, 2);
  // Frame time carries the 2 s card to its end while the test clock stands still, so the full 45 s
  // cooldown is left below.
  seconds(2.2);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(ad.seconds_until_ready("bonus_gold"), 45);
  ad.now = real_now;
  ad.reset();
}

TEST(UiLayout, ScreensBuiltBeforeTheFirstLayoutUseTheBaseSize) {
  Viewport::main().set_size({2560, 1080});
  UI ui;
  // A shell that has not been laid out yet reports the base canvas whatever the window is.
  EXPECT_EQ(ui._vp(), glm::vec2(1920, 1080));
  ui.layout();
  EXPECT_EQ(ui._vp(), glm::vec2(2560, 1080));
  Viewport::main().set_size({1920, 1080});
}

// A shell that starts in a window of another shape builds its first screen for that window, not the base.
TEST_F(UiFrame, FirstScreenFitsAWideWindow) {
  // Destroys the fixture's shell before the window changes; main and ui are invalid from here
  // until they are set again below.
  tree.reset();
  Viewport::main().set_size({2560, 1080});
  tree = std::make_unique<SceneTree>();
  auto m = std::make_unique<Main>();
  // The raw pointer is taken before ownership moves into the tree.
  main = m.get();
  tree->root()->add_child(std::move(m));
  ui = main->ui;
  ASSERT_EQ(ui->screen, "menu");
  Control* gear = nullptr;
  for (auto& c : ui->panel->children())
    if (c->name() == "Gear" && !c->is_queued_for_deletion()) gear = dynamic_cast<Control*>(c.get());
  ASSERT_TRUE(gear);
  // The gear sits 140 from the right edge of the wide canvas, at 2420; a screen built for the base
  // width would put it at 1780.
  EXPECT_EQ(gear->position.x, 2560 - 140);
}
