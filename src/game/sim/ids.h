#pragma once
// Ids by which commands, events and the view name the battle's spots, towers, enemies, soldiers and shots.
#include <cstdint>

namespace pw {

// Never reused within one battle, so a stale id finds nothing rather than another entity.
using EntityId = uint32_t;

}  // namespace pw
