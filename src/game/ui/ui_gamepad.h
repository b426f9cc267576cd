#pragma once
// The game's side of a gamepad: the pad's pointer drawn over everything, the places it snaps to (buttons,
// build spots), and what its buttons do: B goes back or cancels (as Escape), Start pauses, X calls the next
// wave, the shoulder buttons step through the hero and the spells, the triggers set the speed. Everything goes
// through the same keys the keyboard uses, so rebinding a key keeps the pad working.
#include <string>

namespace pw {

class UI;

namespace pad_ui {

// Puts the pad's pointer into the layer (once). In a window the controller subsystem is started too.
void attach(UI& ui);
// The pad's button for an action ("Start" for "pause"), or "" when the pad has none for it.
std::string pad_button(const std::string& action);
// The hint for an action ("pause", "call_wave", ...): the pad's button while a pad is in use, else the key.
std::string hint(const std::string& action);

}  // namespace pad_ui
}  // namespace pw
