#pragma once
// The check a data pack's models get before play: every look's model file must exist, load, and hold every
// clip that the look's animation map names.
#include <string>
#include <vector>

namespace pw {

// One line per fault, naming the look, the model file and (for a missing clip) the clip and its action;
// empty when every look is sound. Each file is read once, and not kept.
std::vector<std::string> check_look_models();

}  // namespace pw
