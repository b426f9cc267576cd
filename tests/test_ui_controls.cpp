// Interface controls: box layout, logical canvas scaling, hit testing, buttons, pass-through to the field.
#include <gtest/gtest.h>

#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_layer.h"
#include "engine/ui/widgets.h"

using namespace pw;

// The column's least height is 40 + 20 + 30 plus two gaps of 10, which makes 110, and its width is
// that of the widest child. At 200 high the spare 90 goes to the one expanding child: 20 + 90 =
// 110. The last child then starts at 40 + 10 + 110 + 10 = 170 and is centred at (200 - 50) / 2 =
// 75.
TEST(UiControls, BoxesStackChildrenWithSeparationAndExpand) {
  VBoxContainer box;
  box.separation = 10;
  auto* a = box.make_child<Control>();
  a->custom_minimum_size = {100, 40};
  auto* b = box.make_child<Control>();
  b->custom_minimum_size = {60, 20};
  b->size_flags_v = Control::FILL | Control::EXPAND;
  auto* c = box.make_child<Control>();
  c->custom_minimum_size = {50, 30};
  c->size_flags_h = Control::SHRINK_CENTER;
  EXPECT_EQ(box.get_combined_minimum_size(), glm::vec2(100, 110));
  box.set_size({200, 200});
  box._layout();
  EXPECT_EQ(a->position, glm::vec2(0, 0));
  EXPECT_EQ(a->size, glm::vec2(200, 40));
  EXPECT_EQ(b->position.y, 50);
  EXPECT_EQ(b->size.y, 110);  // takes the spare 90
  EXPECT_EQ(c->position, glm::vec2(75, 170));
  EXPECT_EQ(c->size, glm::vec2(50, 30));
}

TEST(UiControls, CanvasKeepsTheShortSideAndGrowsTheLongOne) {
  Viewport::main().set_size({1280, 720});
  EXPECT_NEAR(UILayer::screen_scale(), 1280.0 / 1920.0, 1e-6);
  EXPECT_NEAR(UILayer::logical_size().x, 1920, 1e-3);
  // This window is wider than 16:9, so the height stays at 1080 and the extra width becomes extra
  // canvas.
  Viewport::main().set_size({2560, 1080});
  EXPECT_NEAR(UILayer::logical_size().x, 2560, 1e-3);
  EXPECT_NEAR(UILayer::logical_size().y, 1080, 1e-3);
  // The main viewport is shared by all tests, so its size is put back.
  Viewport::main().set_size({1920, 1080});
}

TEST(UiControls, PressesGoToTheTopmostStoppingControlElseToTheField) {
  Viewport::main().set_size({960, 540});  // half scale: logical = 2 x viewport pixels
  UILayer layer;
  auto* pass = layer.root->make_child<Control>();
  pass->full_rect = true;
  pass->mouse_filter = Control::MouseFilter::PASS;
  auto* btn = pass->make_child<Button>("OK");
  btn->position = {100, 100};
  btn->size = {200, 80};
  btn->scale = {2, 2};  // scaled about its pivot (0, 0): covers 100..500 x 100..260
  int pressed = 0, field = 0;
  btn->pressed.connect([&] { pressed++; });
  int conn = Viewport::main().unhandled_input.connect([&](const InputEvent&) { field++; });
  // Offers the event to the interface first and to the field only if nothing consumed it. Both
  // must get the same object, because the consumed flag travels in it.
  auto send = [&](InputEvent::Type t, glm::vec2 p) {
    InputEvent ev;
    ev.type = t;
    ev.pos = p;
    Viewport::main().input.emit(ev);
    if (!ev.consumed) Viewport::main().unhandled_input.emit(ev);
  };
  layer.layout();
  send(InputEvent::Type::MOUSE_DOWN, {200, 100});  // logical (400, 200): on the button
  send(InputEvent::Type::MOUSE_UP, {200, 100});
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(field, 0);
  // Logical (400, 20) is above the button and hits only the full-screen parent, whose PASS filter
  // lets the press through.
  send(InputEvent::Type::MOUSE_DOWN, {200, 10});  // above it: the field
  EXPECT_EQ(field, 1);
  send(InputEvent::Type::MOUSE_DOWN, {200, 100});  // released elsewhere: no press
  send(InputEvent::Type::MOUSE_UP, {400, 400});
  EXPECT_EQ(pressed, 1);
  btn->disabled = true;  // a disabled button still keeps the press off the field
  send(InputEvent::Type::MOUSE_DOWN, {200, 100});
  send(InputEvent::Type::MOUSE_UP, {200, 100});
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(field, 1);
  // The handler refers to this test's local counters, so it must not stay connected to the shared
  // viewport.
  Viewport::main().unhandled_input.disconnect(conn);
  Viewport::main().set_size({1920, 1080});
}

TEST(UiControls, TextMeasuresAndWraps) {
  Font& f = Font::get();
  ASSERT_TRUE(f.ok()) << "no font found";
  EXPECT_GT(f.measure("Pathwarden", 40), f.measure("Pathwarden", 20) * 1.9f);
  // Counts code points and not bytes: the two accented vowels take three bytes each, so the text
  // is 14 bytes but 10 characters.
  EXPECT_EQ(Font::decode_utf8("Tiếng Việt").size(), 10u);
  // The width fits exactly three words plus one unit of slack, which forces the break before
  // "four".
  auto lines = f.wrap("one two three four five six", 30, f.measure("one two three", 30) + 1);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "one two three");
  Label l("Hello\nworld", 30);
  EXPECT_NEAR(l.get_combined_minimum_size().y, 2 * f.line_height(30), 1e-3);
}
