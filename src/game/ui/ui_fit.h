#pragma once
// Buttons of a fixed width whose text would not fit (long translations) get a smaller font instead of
// growing past their neighbours.
#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/widgets.h"

#include <algorithm>

namespace pw {

// Buttons side by side in a row then share the smallest of their sizes, so one long text does not leave its
// neighbours looking louder.
inline void fit_button_texts(Node* under, float min_font = 22.0f) {
  float row_font = 1e9f;
  int fitted = 0, shrunk = 0;
  for (auto& ch : under->children()) {
    if (auto* b = dynamic_cast<Button*>(ch.get()); b && !b->text.empty() && b->custom_minimum_size.x > 0) {
      const glm::vec4& m = b->style_normal->margin;
      float room = b->custom_minimum_size.x - m.x - m.z - b->font_outline;
      float was = b->font_size;
      while (b->font_size > min_font && Font::get().measure(b->text, b->font_size) > room) b->font_size -= 2.0f;
      row_font = std::min(row_font, b->font_size);
      fitted++;
      if (b->font_size < was) shrunk++;
    }
    fit_button_texts(ch.get(), min_font);
  }
  if (shrunk == 0 || fitted < 2 || !dynamic_cast<HBoxContainer*>(under)) return;
  for (auto& ch : under->children())
    if (auto* b = dynamic_cast<Button*>(ch.get()); b && !b->text.empty() && b->custom_minimum_size.x > 0)
      b->font_size = std::min(b->font_size, row_font);
}

}  // namespace pw
