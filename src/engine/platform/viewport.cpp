/*
 * Holds the shared viewport and announces size changes, keeping both sides at least 1.
 */
#include "engine/platform/viewport.h"

namespace pw {

Viewport& Viewport::main() {
  static Viewport v;
  return v;
}

void Viewport::set_size(glm::ivec2 s) {
  if (s.x < 1) s.x = 1;
  if (s.y < 1) s.y = 1;
  if (s == _size) return;
  _size = s;
  size_changed.emit(s);
}

}  // namespace pw
