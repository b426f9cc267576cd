#pragma once
// A figure whose model lacks a clip its look names falls back to idle or stands still; these say so once per
// model and clip (on stderr, which the run log copies), so a modder knows why.
#include <map>
#include <string>

namespace pw {

class AnimationPlayer;

// Prints the warning the first time this model and clip meet; true when it printed.
bool warn_missing_clip(const std::string& model, const std::string& clip);

// Warns for every clip of `anims` (action -> clip) that `player` lacks (every clip when there is no player).
void warn_missing_clips(const std::string& model, const AnimationPlayer* player,
                        const std::map<std::string, std::string>& anims);

}  // namespace pw
