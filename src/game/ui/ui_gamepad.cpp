#include "game/ui/ui_gamepad.h"

#include <SDL.h>

#include "engine/core/scene_tree.h"
#include "engine/platform/gamepad.h"
#include "engine/platform/viewport.h"
#include "engine/ui/ui_layer.h"
#include "engine/ui/widgets.h"
#include "game/shell/main.h"
#include "game/shell/settings.h"
#include "game/sim/battle.h"
#include "game/sim/holder.h"
#include "game/ui/ui.h"

namespace pw {

namespace pad_ui {

namespace {
using B = Gamepad::Button;
constexpr int KEY_ESC = 27;
const char* const CYCLE[] = {"hero", "spell_meteor", "spell_reinforce"};

bool g_keying = false;

// A key press and release as the keyboard would send them.
void send_key(int key) {
  if (!key) return;
  Viewport& vp = Viewport::main();
  g_keying = true;
  for (auto t : {InputEvent::Type::KEY_DOWN, InputEvent::Type::KEY_UP}) {
    InputEvent ev;
    ev.type = t;
    ev.key = key;
    vp.input.emit(ev);
    if (!ev.consumed) vp.unhandled_input.emit(ev);
  }
  g_keying = false;
}

void collect(Control* c, float s, std::vector<glm::vec2>& out) {
  for (auto& ch : c->children()) {
    auto* cc = dynamic_cast<Control*>(ch.get());
    if (!cc || !cc->visible || cc->is_queued_for_deletion()) continue;
    if (auto* b = dynamic_cast<Button*>(cc); b && !b->disabled && b->size.x > 0 && b->modulate.a > 0.2f)
      out.push_back(glm::vec2(b->global_xf() * glm::vec3(b->size * 0.5f, 1.0f)) * s);
    collect(cc, s, out);
  }
}

// The pad's pointer: drawn over everything while the pad is in use; it also steps the pad every frame.
class PadPointer : public Control {
 public:
  explicit PadPointer(UI* ui) : Control("PadPointer"), _ui(ui) {
    mouse_filter = MouseFilter::IGNORE;
    process_mode = ProcessMode::ALWAYS;  // menus under a pause still need the pointer
    Gamepad& g = Gamepad::get();
    g.snap_points = [ui] {
      std::vector<glm::vec2> pts;
      float s = UILayer::screen_scale();
      ui->layout();
      collect(ui->root, s, pts);
      Main* m = ui->main;
      if (m && m->state == Main::State::BATTLE && m->battle && m->cam && !(m->tree() && m->tree()->paused))
        for (auto& h : m->battle->holders)
          if (Holder* hh = h.get())
            pts.push_back(m->cam->unproject_position(hh->global_position(), Viewport::main().size()));
      return pts;
    };
    _pad_conn = g.pressed.connect([this](B b) { _on_button(b); });
    // The mouse or the keyboard taking over puts the hints back on keys.
    _input_conn = Viewport::main().input.connect([](InputEvent& ev) {
      if (Gamepad::get().sending() || g_keying) return;
      if (ev.type == InputEvent::Type::MOUSE_MOVE || ev.type == InputEvent::Type::MOUSE_DOWN ||
          ev.type == InputEvent::Type::KEY_DOWN)
        Gamepad::get().pointer_used();
    });
  }
  ~PadPointer() override {
    Gamepad& g = Gamepad::get();
    g.pressed.disconnect(_pad_conn);
    Viewport::main().input.disconnect(_input_conn);
    g.snap_points = nullptr;
  }
  void process(double) override { Gamepad::get().update(SceneTree::STEP); }
  void _draw(Canvas2D& c, const glm::vec4& mod) override {
    Gamepad& g = Gamepad::get();
    if (!g.in_use() || g.cursor.x < 0.0f) return;
    glm::vec2 p = g.cursor / UILayer::screen_scale() - position;
    c.circle(p, 17.0f, Color(0.13f, 0.07f, 0.03f, 0.9f) * mod);
    c.circle(p, 13.0f, UI::GOLD * mod);
    c.circle(p, 6.0f, Color(0.13f, 0.07f, 0.03f, 0.9f) * mod);
  }

 private:
  void _on_button(B b) {
    Settings& s = Settings::get();
    switch (b) {
      case B::B:
      case B::BACK: {
        // Back or cancel: in a running battle with nothing to cancel it must not pause the game.
        Main* m = _ui->main;
        bool running = m && m->state == Main::State::BATTLE && !(m->tree() && m->tree()->paused);
        if (running && !_ui->_ring && _ui->_mode.empty()) break;
        send_key(KEY_ESC);
        break;
      }
      case B::START:
        send_key(s.key_of("pause"));
        break;
      case B::X:
        send_key(s.key_of("call_wave"));
        break;
      case B::LT:
        send_key(s.key_of("speed_1"));
        break;
      case B::RT:
        send_key(s.key_of("speed_2"));
        break;
      case B::LB:
      case B::RB: {
        // Steps through the hero and the two spells; each step arms what it lands on.
        _cycle = (_cycle + (b == B::RB ? 1 : 2)) % 3;
        send_key(s.key_of(CYCLE[_cycle]));
        break;
      }
      default:
        break;
    }
  }
  UI* _ui;
  int _pad_conn = -1, _input_conn = -1;
  int _cycle = 2;  // the first RB lands on the hero
};
}  // namespace

void attach(UI& ui) {
  for (auto& c : ui.root->children())
    if (dynamic_cast<PadPointer*>(c.get()) && !c->is_queued_for_deletion()) return;
  auto p = std::make_unique<PadPointer>(&ui);
  p->full_rect = true;
  ui.root->add_child(std::move(p));
  // Only a real window starts the controller subsystem: headless runs and tests leave SDL alone.
  if (Viewport::main().has_window) Gamepad::get().enable();
}

std::string pad_button(const std::string& action) {
  if (action == "pause") return "Start";
  if (action == "call_wave") return "X";
  if (action == "speed_1") return "LT";
  if (action == "speed_2") return "RT";
  if (action == "hero" || action == "spell_meteor" || action == "spell_reinforce") return "LB / RB";
  if (action == "back") return "B";
  return "";
}

std::string hint(const std::string& action) {
  if (Gamepad::get().in_use()) {
    std::string b = pad_button(action);
    if (!b.empty()) return b;
  }
  return Settings::key_name(action == "back" ? KEY_ESC : Settings::get().key_of(action));
}

}  // namespace pad_ui
}  // namespace pw
