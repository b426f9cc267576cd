#pragma once
// Buttons of a fixed width whose text would not fit (long translations) get a smaller font instead of
// growing past their neighbours.
#include "engine/ui/font.h"
#include "engine/ui/widgets.h"

namespace pw {

inline void fit_button_texts(Node* under, float min_font = 22.0f) {
  for (auto& ch : under->children()) {
    if (auto* b = dynamic_cast<Button*>(ch.get()); b && !b->text.empty() && b->custom_minimum_size.x > 0) {
      const glm::vec4& m = b->style_normal->margin;
      float room = b->custom_minimum_size.x - m.x - m.z - b->font_outline;
      while (b->font_size > min_font && Font::get().measure(b->text, b->font_size) > room) b->font_size -= 2.0f;
    }
    fit_button_texts(ch.get(), min_font);
  }
}

}  // namespace pw
